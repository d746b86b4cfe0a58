#include "Pages.h"

#include <string_view>

namespace sim::pages {
namespace {

// Clients look for these in the raw answer, headers included, to spot failures; a
// Content-Length that happens to read 404 would make a good answer look broken.
bool lengthLooksLikeFailure(std::size_t length) {
    return std::to_string(length).find("404") != std::string::npos;
}

// No header may contain "port": clients take the first one in the whole answer as the
// data port field.
std::string response(std::string_view statusLine, std::string_view contentType, std::string body) {
    if (statusLine == "200 OK")
        while (lengthLooksLikeFailure(body.size())) body += '\n';
    std::string text = "HTTP/1.1 ";
    text += statusLine;
    text += "\r\nContent-Type: ";
    text += contentType;
    text += "\r\nContent-Length: ";
    text += std::to_string(body.size());
    text += "\r\nConnection: close\r\n\r\n";
    text += body;
    return text;
}

// Builds the answer once without padding to learn how much is missing; padding only grows
// the answer (Content-Length may gain a digit), so the second build reaches the minimum.
template <typename Build, typename Pad>
std::string padded(std::size_t minimumBytes, Build build, Pad pad) {
    std::string answer = build(std::string());
    if (answer.size() >= minimumBytes) return answer;
    return build(pad(minimumBytes - answer.size()));
}

// Exactly `bytes` long, so an answer can be sized to the byte.
std::string blankPadding(std::size_t bytes) {
    std::string padding(bytes, ' ');
    for (std::size_t i = 63; i < bytes; i += 64) padding[i] = '\n';
    return padding;
}

std::string htmlPadding(std::size_t bytes) {
    const std::string open = "<!--", close = "-->\n";
    if (bytes < open.size() + close.size()) return blankPadding(bytes);
    return open + blankPadding(bytes - open.size() - close.size()) + close;
}

}  // namespace

std::string deviceInfo(const Identity& identity, std::size_t minimumBytes) {
    const std::string head =
        "<!DOCTYPE html>\n"
        "<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + identity.name + " device information</title>\n";
    const std::string rest =
        "</head>\n<body>\n"
        "<h1>" + identity.name + "</h1>\n"
        "<pre>\n"
        "Device: " + identity.name + "\n"
        "SNR: \"" + identity.serial + "\"\n"
        "Firmware: 3.1.7\n"
        "Network: DHCP\n"
        "Remote control: enabled\n"
        "</pre>\n"
        "<p>Panel status and remote settings are available to the control software.</p>\n"
        "</body>\n</html>\n";
    return padded(
        minimumBytes,
        [&](const std::string& padding) { return response("200 OK", "text/html; charset=utf-8", head + padding + rest); },
        htmlPadding);
}

std::string streamInfo(const Identity& identity, std::size_t minimumBytes) {
    // "port" leads the body so it is the first one in the answer, written the way clients
    // read it: quote, colon, space, digits.
    const std::string content = "{\"port\": " + std::to_string(identity.dataPort) + ", \"name\": \"" + identity.name +
                                "\", \"serial\": \"" + identity.serial + "\", \"knobs\": 8}\n";
    return padded(
        minimumBytes,
        [&](const std::string& padding) { return response("200 OK", "application/json", padding + content); },
        blankPadding);
}

std::string knobAccepted(std::size_t minimumBytes) {
    const std::string content = "OK\n";
    return padded(
        minimumBytes,
        [&](const std::string& padding) { return response("200 OK", "text/plain", padding + content); },
        blankPadding);
}

std::string notFound() {
    return response("404 Not Found", "text/html",
                    "<html><body><h1>Error 404</h1><p>Not Found</p></body></html>\n");
}

std::string serverError() {
    return response("500 Internal Server Error", "text/html",
                    "<html><body><h1>Error 500</h1><p>Internal Server Error</p></body></html>\n");
}

std::string badRequest() {
    return response("400 Bad Request", "text/plain", "Bad Request\n");
}

std::string requestTooLarge() {
    return response("431 Request Header Fields Too Large", "text/plain", "Request Too Large\n");
}

std::string endlessFiller(std::size_t bytes) {
    return std::string(bytes == 0 ? 1 : bytes, ' ');
}

}  // namespace sim::pages
