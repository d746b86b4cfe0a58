/*
 * Parses what a unit sends the way the computer side does: whole-word name matching, the data port
 * and serial in info answers, failure detection and the knob rows of a stream datagram. Each
 * function works on a string_view by itself and keeps no state. The parsers return nullopt for any
 * input they reject, and number() is the strict numeric reader that the knob rows share.
 */
#include "ClientRules.h"

#include <cctype>
#include <cstdlib>
#include <string>

namespace simtest::client {
namespace {

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Accepts a field only when strtod consumes all of it. An empty field, "1x" and a trailing space
// are rejected, while a leading space is skipped by strtod and accepted.
std::optional<double> number(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    if (end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

}  // namespace

// Searching again from at + 1 lets a later or overlapping match be tried after a dirty one. For
// word "unit" in "unitX unit", the match at 0 fails because 'X' follows it, and the match at 6
// succeeds.
bool containsWholeWord(std::string_view text, std::string_view word) {
    for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) {
        const bool startsClean = at == 0 || !isWordCharacter(text[at - 1]);
        const auto after = at + word.size();
        const bool endsClean = after == text.size() || !isWordCharacter(text[after]);
        if (startsClean && endsClean) return true;
    }
    return false;
}

std::optional<int> dataPortFromInfoAnswer(std::string_view raw) {
    const auto at = raw.find("port");
    // The check needs at least one character at at + 7. For "port": 8080, at + 7 lands on the '8'
    // and the digits run to the end.
    if (at == std::string_view::npos || at + 7 >= raw.size()) return std::nullopt;
    std::size_t end = at + 7;
    while (end < raw.size() && std::isdigit(static_cast<unsigned char>(raw[end]))) ++end;
    // No digit at the start position means there is no port.
    if (end == at + 7) return std::nullopt;
    return std::stoi(std::string(raw.substr(at + 7, end - at - 7)));
}

std::optional<std::string> serialFromDeviceInfo(std::string_view raw) {
    const std::string_view marker = "SNR: \"";
    const auto at = raw.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    const auto start = at + marker.size();
    // Adjacent quotes yield an empty serial, not nullopt.
    const auto end = raw.find('"', start);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(raw.substr(start, end - start));
}

bool looksLikeFailure(std::string_view raw) {
    // "404" counts anywhere, body included, while a 500 counts only as the exact status-line text.
    return raw.find("404") != std::string_view::npos || raw.find("HTTP/1.1 500") != std::string_view::npos;
}

std::optional<std::vector<std::array<double, 5>>> knobRowsFromDatagram(std::string_view datagram) {
    const std::string_view prefix = "{\"knobs\": [";
    const auto split = datagram.find("]],");
    if (datagram.substr(0, prefix.size()) != prefix || split == std::string_view::npos) return std::nullopt;
    if (datagram.substr(split + 3, 5) != " \"com") return std::nullopt;  // one space, then "comp"

    // Rows look like [a,b,c,d,e] separated by commas, up to and including the first "]]".
    std::vector<std::array<double, 5>> rows;
    // Body runs from after the prefix through the first ']' of "]]". For {"knobs":
    // [[1,0,0,0,0],[2,0,0,0,1]], "comp..., it is [1,0,0,0,0],[2,0,0,0,1].
    std::string_view body = datagram.substr(prefix.size(), split + 1 - prefix.size());
    while (!body.empty()) {
        if (body.front() != '[') return std::nullopt;
        const auto close = body.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        std::string_view fields = body.substr(1, close - 1);
        std::array<double, 5> row{};
        for (std::size_t i = 0; i < row.size(); ++i) {
            const auto comma = fields.find(',');
            // A missing comma must coincide with the fifth field, so a row with four or six fields
            // fails.
            if ((comma == std::string_view::npos) != (i + 1 == row.size())) return std::nullopt;
            const auto value = number(fields.substr(0, comma));
            if (!value) return std::nullopt;
            row[i] = *value;
            // After the last field, fields is emptied so that nothing is left over.
            fields = comma == std::string_view::npos ? std::string_view() : fields.substr(comma + 1);
        }
        rows.push_back(row);
        body.remove_prefix(close + 1);
        // A single comma between rows is dropped, and anything else makes the next pass fail at
        // the '[' check.
        if (!body.empty() && body.front() == ',') body.remove_prefix(1);
    }
    return rows;
}

}  // namespace simtest::client
