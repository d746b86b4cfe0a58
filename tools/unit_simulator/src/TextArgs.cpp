/*
 * Parses the text commands of the control interface: whole-string integers with bounds, decimal
 * numbers using the same grammar as knob values, backslash escapes, and a Words cursor that hands
 * out blank-separated words while leaving the remainder available as free text. Each failure
 * throws std::invalid_argument with a message naming the offending input.
 */
#include "TextArgs.h"

#include "unit_simulator/RequestParsing.h"

#include <charconv>
#include <stdexcept>

namespace sim::text {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

long long parseInteger(std::string_view text, long long minimum, long long maximum, const char* what) {
    long long value = 0;
    const char* end = text.data() + text.size();
    // Base 10 with no leading blanks or '+'; a value too large for long long sets ec and is
    // rejected too.
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        throw std::invalid_argument(std::string(what) + " is not a whole number: '" + std::string(text) + "'");
    // Both bounds are inclusive: with 0 and 65535, text 70000 throws a message saying it must be
    // between 0 and 65535.
    if (value < minimum || value > maximum)
        throw std::invalid_argument(std::string(what) + " must be between " + std::to_string(minimum) + " and " +
                                    std::to_string(maximum));
    return value;
}

double parseNumber(std::string_view text, const char* what) {
    // Reuses the knob-value grammar, so a command accepts exactly what an HTTP knob request would:
    // plain finite decimals with no exponent.
    const auto value = parseKnobValue(text);
    if (!value) throw std::invalid_argument(std::string(what) + " is not a number: '" + std::string(text) + "'");
    return *value;
}

std::string unescape(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        // Advances past the backslash; a backslash as the final character has nothing to escape.
        if (++i == text.size()) throw std::invalid_argument("text ends in a lone backslash");
        switch (text[i]) {
            case 'r': bytes += '\r'; break;
            case 'n': bytes += '\n'; break;
            case 't': bytes += '\t'; break;
            case '0': bytes += '\0'; break;
            case 's': bytes += ' '; break;
            case '\\': bytes += '\\'; break;
            case 'x': {
                const int high = i + 1 < text.size() ? hexDigit(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? hexDigit(text[i + 2]) : -1;
                if (high < 0 || low < 0) throw std::invalid_argument("\\x needs two hex digits");
                bytes += static_cast<char>(high * 16 + low);
                // Skips the two hex digits, and the loop's own increment then moves past the
                // second; for example \x41 yields 'A'.
                i += 2;
                break;
            }
            default:
                throw std::invalid_argument(std::string("unknown escape \\") + text[i]);
        }
    }
    return bytes;
}

bool Words::empty() const { return rest().empty(); }

// Consumes up to the end of the word but not the blanks after it; "  set 3" returns set and leaves
// " 3".
std::string_view Words::next() {
    std::size_t start = 0;
    while (start < rest_.size() && isBlank(rest_[start])) ++start;
    std::size_t end = start;
    while (end < rest_.size() && !isBlank(rest_[end])) ++end;
    const std::string_view word = rest_.substr(start, end - start);
    rest_.remove_prefix(end);
    return word;
}

std::string_view Words::require(const char* what) {
    const std::string_view word = next();
    if (word.empty()) throw std::invalid_argument(std::string("missing ") + what);
    return word;
}

// Trims both ends without consuming anything, so empty() is true for text made only of blanks.
std::string_view Words::rest() const {
    std::size_t start = 0;
    while (start < rest_.size() && isBlank(rest_[start])) ++start;
    std::size_t end = rest_.size();
    while (end > start && isBlank(rest_[end - 1])) --end;
    return rest_.substr(start, end - start);
}

void Words::expectEnd() const {
    if (!empty()) throw std::invalid_argument("unexpected '" + std::string(rest()) + "'");
}

}  // namespace sim::text
