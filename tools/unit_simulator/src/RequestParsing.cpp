/*
 * Parses the parts of an incoming HTTP request that the simulator needs: the request line, split
 * into method, target, path and query, and the knob query, a slash-separated list of id/value
 * pairs. Each parser rejects anything outside a narrow grammar, returning nullopt, or for the knob
 * query, setting a malformed flag while keeping whichever pairs were valid.
 */
#include "unit_simulator/RequestParsing.h"

#include <charconv>
#include <cmath>

namespace sim {
namespace {

bool isUpperWord(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < 'A' || c > 'Z') return false;
    return true;
}

// Rejects space, control bytes and DEL; bytes at or above 0x80 pass.
bool isPrintableTarget(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7f) return false;
    }
    return true;
}

}  // namespace

std::optional<RequestHead> parseRequestHead(std::string_view request) {
    // Only the first line counts; without a newline the whole input is the line, and a trailing CR
    // is dropped.
    const auto lineEnd = request.find('\n');
    std::string_view line = request.substr(0, lineEnd);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const auto firstSpace = line.find(' ');
    if (firstSpace == std::string_view::npos) return std::nullopt;
    const auto secondSpace = line.find(' ', firstSpace + 1);
    if (secondSpace == std::string_view::npos) return std::nullopt;

    const std::string_view method = line.substr(0, firstSpace);
    const std::string_view target = line.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    const std::string_view version = line.substr(secondSpace + 1);

    if (!isUpperWord(method)) return std::nullopt;
    if (target.empty() || target.front() != '/' || !isPrintableTarget(target)) return std::nullopt;
    // Exactly eight characters beginning HTTP/1., so HTTP/1.0 and HTTP/1.1 pass; a third space in
    // the line lands in version and fails the size test.
    if (version.substr(0, 7) != "HTTP/1." || version.size() != 8) return std::nullopt;

    RequestHead head;
    head.method = std::string(method);
    head.target = std::string(target);
    // Example: target /set?0/1.5 gives path /set and query 0/1.5; with no '?', substr(0, npos)
    // keeps the whole target as path and query is left at its default.
    const auto question = target.find('?');
    head.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) head.query = std::string(target.substr(question + 1));
    return head;
}

std::optional<int> parseKnobId(std::string_view text) {
    if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + kKnobCount) return std::nullopt;
    return text[0] - '0';
}

std::optional<double> parseKnobValue(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0.0;
    const char* end = text.data() + text.size();
    // Fixed format takes digits with an optional leading minus and a decimal point but no exponent
    // or '+'; the whole text must be consumed, and inf or nan are then refused by isfinite.
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) return std::nullopt;
    return value;
}

KnobQuery parseKnobQuery(std::string_view query) {
    KnobQuery parsed;
    // Clients that build the path in a loop often leave one '/' at the end; harmless.
    if (!query.empty() && query.back() == '/') query.remove_suffix(1);
    if (query.empty()) {
        parsed.malformed = true;
        return parsed;
    }

    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const auto slash = query.find('/', start);
        fields.push_back(query.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }

    // Example: 0/1.5/3 splits into three fields; the pair (0, 1.5) is kept, the lone 3 is dropped
    // and the result is flagged. Doubled slashes create empty fields, which fail to parse and flag
    // too.
    if (fields.size() % 2 != 0) parsed.malformed = true;  // an id without a value is dropped
    for (std::size_t i = 0; i + 1 < fields.size(); i += 2) {
        const auto id = parseKnobId(fields[i]);
        const auto value = parseKnobValue(fields[i + 1]);
        if (id && value)
            parsed.pairs.push_back({*id, *value});
        else
            parsed.malformed = true;
    }
    return parsed;
}

}  // namespace sim
