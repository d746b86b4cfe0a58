#pragma once

#include <string>
#include <string_view>

namespace sim::text {

// Whole-string integer in [minimum, maximum]; throws std::invalid_argument naming `what`.
long long parseInteger(std::string_view text, long long minimum, long long maximum, const char* what);

// Finite decimal number; throws std::invalid_argument naming `what`.
double parseNumber(std::string_view text, const char* what);

// Turns \r \n \t \0 \\ \s (space) and \xHH into bytes, so a one-line command can carry any
// datagram or answer. Throws std::invalid_argument on a broken escape.
std::string unescape(std::string_view text);

// Splits a command line word by word; the rest stays available verbatim for free text.
class Words {
public:
    explicit Words(std::string_view line) : rest_(line) {}

    bool empty() const;
    std::string_view next();         // empty when there is none
    std::string_view require(const char* what);  // throws std::invalid_argument when missing
    std::string_view rest() const;   // what follows, without leading blanks
    void expectEnd() const;          // throws std::invalid_argument on trailing words

private:
    std::string_view rest_;
};

}  // namespace sim::text
