/*
 * Turns one text line into a list of reply lines for the simulated units. execute splits the line
 * into words and handles the top-level commands itself. For "unit N", it passes the rest to
 * unitCommand, which looks up the command name in a static handler table. Each handler reads its
 * arguments, calls one or more Unit methods and returns its reply lines. Any exception thrown
 * while parsing or inside a Unit call is caught in execute and becomes a single "error: ..." line.
 * Word counts are checked before a handler runs, so most bad input changes nothing on the unit.
 */
#include "unit_simulator/CommandInterpreter.h"

#include "TextArgs.h"
#include "unit_simulator/StreamFormat.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <utility>

namespace sim {
namespace {

using Lines = std::vector<std::string>;
using text::Words;

// Shared single-line reply returned by every command that has no data to report.
const Lines kOk{"ok"};

// Accepts only 0 to kKnobCount - 1, so an out-of-range id fails here with a parse error before any
// Unit call.
int knobId(Words& words) { return static_cast<int>(text::parseInteger(words.require("knob id"), 0, kKnobCount - 1, "knob id")); }

// Durations from 0 up to 3600000 ms, one hour.
std::chrono::milliseconds millis(Words& words, const char* what) {
    return std::chrono::milliseconds(text::parseInteger(words.require(what), 0, 3600000, what));
}

bool onOff(Words& words) {
    const auto word = words.require("on or off");
    if (word == "on") return true;
    if (word == "off") return false;
    throw std::invalid_argument("expected on or off");
}

// Maps each command word to a mode, so "close" selects CloseAtOnce and "404" selects NotFound. The
// map is built once on first use.
HttpMode httpModeNamed(std::string_view name) {
    static const std::map<std::string_view, HttpMode> modes{
        {"normal", HttpMode::Normal},   {"refuse", HttpMode::Refuse},        {"close", HttpMode::CloseAtOnce},
        {"silent", HttpMode::Silent},   {"trickle", HttpMode::Trickle},      {"404", HttpMode::NotFound},
        {"500", HttpMode::ServerError}, {"large", HttpMode::Large}};
    const auto found = modes.find(name);
    if (found == modes.end()) throw std::invalid_argument("unknown http mode '" + std::string(name) + "'");
    return found->second;
}

DiscoveryMode discoveryModeNamed(std::string_view name) {
    if (name == "answer") return DiscoveryMode::Answer;
    if (name == "silent") return DiscoveryMode::Silent;
    if (name == "twice") return DiscoveryMode::AnswerTwice;
    throw std::invalid_argument("unknown discovery mode '" + std::string(name) + "'");
}

// Takes everything after the words read so far, spaces included, and applies text::unescape, so
// payloads can carry control bytes. Whitespace alone counts as missing.
std::string freeText(Words& words, const char* what) {
    const auto rest = words.rest();
    if (rest.empty()) throw std::invalid_argument(std::string("missing ") + what);
    return text::unescape(rest);
}

Lines sent(bool ok) { return ok ? kOk : Lines{"error: not sent (no destination yet, or the send failed)"}; }

// Builds one line with the eight values, then the eight override flags. With knob 1 at 127 and
// knob 3 overridden, it starts "knobs 0 127 0 0 ..." and its flags read "overrides 0 0 0 1 0 0 0
// 0".
Lines knobsLine(const Unit& unit) {
    const auto panel = unit.knobs();
    std::string line = "knobs";
    for (const auto& knob : panel) line += ' ' + formatNumber(knob.value);
    line += " overrides";
    for (const auto& knob : panel) line += knob.overridden ? " 1" : " 0";
    return {line};
}

// A count line comes first, then one line per request. Arrival is given in ms since the unit
// started. An empty query prints as "-" so every line has the same number of fields. " malformed"
// is added only when some part of the query was dropped.
Lines knobRequestLines(const Unit& unit) {
    const auto requests = unit.knobRequests();
    Lines lines{"knob-requests " + std::to_string(requests.size())};
    for (const auto& request : requests) {
        const auto sinceStart =
            std::chrono::duration_cast<std::chrono::milliseconds>(request.arrival - unit.startTime()).count();
        lines.push_back("knob-request " + std::to_string(sinceStart) + " " + request.peerAddress + ":" +
                        std::to_string(request.peerPort) + " " + (request.rawQuery.empty() ? "-" : request.rawQuery) +
                        (request.malformed ? " malformed" : ""));
    }
    return lines;
}

// Request counts come out in the map's sorted path order, joined as "path:count" with commas. With
// no requests the field is "-", so the line never ends in a bare "requests=".
Lines statsLine(const Unit& unit) {
    std::string line = "stats connections=" + std::to_string(unit.connectionCount()) +
                       " held=" + std::to_string(unit.heldConnectionCount()) +
                       " probes=" + std::to_string(unit.discoveryProbeCount()) +
                       " ignored=" + std::to_string(unit.discoveryIgnoredCount()) +
                       " replies=" + std::to_string(unit.discoveryReplyCount()) +
                       " datagrams=" + std::to_string(unit.streamDatagramCount()) +
                       " info-requester=" + unit.lastInfoRequester().value_or("none") + " requests=";
    const auto counts = unit.requestCounts();
    if (counts.empty()) line += '-';
    bool first = true;
    for (const auto& [path, count] : counts) {
        if (!first) line += ',';
        first = false;
        line += path + ':' + std::to_string(count);
    }
    return {line};
}

// maxWords is the largest number of argument words a command takes. unitCommand rejects anything
// longer before run is called. A value of -1 skips that check, because the last argument is free
// text.
struct Handler {
    int maxWords;  // -1: ends in free text
    std::function<Lines(Unit&, Words&)> run;
};

// A function-local static table, built once on first call and shared by every interpreter.
const std::map<std::string_view, Handler>& handlers() {
    static const std::map<std::string_view, Handler> table{
        {"http-mode", {1, [](Unit& u, Words& w) { u.setHttpMode(httpModeNamed(w.require("http mode"))); return kOk; }}},
        {"http-delay", {1, [](Unit& u, Words& w) { u.setHttpDelay(millis(w, "delay")); return kOk; }}},
        {"http-trickle",
         {3, [](Unit& u, Words& w) {
             TrickleOptions options;
             // Chunk size must be 1 byte to 1 MiB; zero is rejected.
             options.chunkBytes = static_cast<std::size_t>(text::parseInteger(w.require("chunk bytes"), 1, 1 << 20, "chunk bytes"));
             options.gap = millis(w, "gap");
             // An optional third word. Empty means it was left out, and any word other than
             // "forever" is an error.
             const auto forever = w.next();
             if (!forever.empty() && forever != "forever") throw std::invalid_argument("expected 'forever' or nothing");
             options.forever = !forever.empty();
             u.setTrickle(options);
             return kOk;
         }}},
        {"http-large",
         {1, [](Unit& u, Words& w) {
             // Up to 64 MiB of padding.
             u.setLargeAnswerBytes(static_cast<std::size_t>(text::parseInteger(w.require("bytes"), 0, 64 << 20, "bytes")));
             return kOk;
         }}},
        {"http-custom",
         {-1, [](Unit& u, Words& w) {
             // The path is a single word; everything after it is the answer, unescaped.
             const std::string path(w.require("path"));
             u.setCustomAnswer(path, freeText(w, "answer text"));
             return kOk;
         }}},
        {"http-custom-clear", {1, [](Unit& u, Words& w) { u.clearCustomAnswer(std::string(w.require("path"))); return kOk; }}},
        {"http-release", {0, [](Unit& u, Words&) { u.releaseHeldConnections(); return kOk; }}},
        {"discovery", {1, [](Unit& u, Words& w) { u.setDiscoveryMode(discoveryModeNamed(w.require("discovery mode"))); return kOk; }}},
        {"discovery-raw", {-1, [](Unit& u, Words& w) { u.setDiscoveryRawReply(freeText(w, "reply text")); return kOk; }}},
        {"discovery-raw-clear", {0, [](Unit& u, Words&) { u.setDiscoveryRawReply(std::nullopt); return kOk; }}},
        {"discovery-spoof", {1, [](Unit& u, Words& w) { u.setDiscoverySpoofSource(std::string(w.require("address"))); return kOk; }}},
        {"discovery-spoof-clear", {0, [](Unit& u, Words&) { u.setDiscoverySpoofSource(std::nullopt); return kOk; }}},
        {"stream",
         {1, [](Unit& u, Words& w) {
             const auto action = w.require("pause or resume");
             if (action == "pause")
                 u.pauseStream();
             else if (action == "resume")
                 u.resumeStream();
             else
                 throw std::invalid_argument("expected pause or resume");
             return kOk;
         }}},
        {"stream-rate",
         {1, [](Unit& u, Words& w) {
             // The interval must be at least 1 ms, unlike millis, which accepts 0.
             u.setStreamInterval(std::chrono::milliseconds(text::parseInteger(w.require("interval"), 1, 3600000, "interval")));
             return kOk;
         }}},
        {"stream-dest",
         {-1, [](Unit& u, Words& w) {
             // "auto" and "broadcast" must stand alone. Otherwise, the words are read as
             // address/port pairs until none are left. "A 5000 B 5001" gives two destinations. An
             // address without a port fails in require, before setStreamDestinations runs.
             const auto first = w.require("address, auto or broadcast");
             if (first == "auto" || first == "broadcast") {
                 w.expectEnd();
                 if (first == "auto")
                     u.clearStreamDestination();
                 else
                     u.setStreamBroadcast(true);
                 return kOk;
             }
             std::vector<std::pair<std::string, int>> destinations;
             for (auto address = first; !address.empty(); address = w.next()) {
                 const auto port = static_cast<int>(text::parseInteger(w.require("port"), 1, 65535, "port"));
                 destinations.emplace_back(std::string(address), port);
             }
             u.setStreamDestinations(destinations);
             return kOk;
         }}},
        {"stream-twice", {1, [](Unit& u, Words& w) { u.setStreamDuplicates(onOff(w)); return kOk; }}},
        {"stream-send",
         {2, [](Unit& u, Words& w) {
             // Both words are optional. Copies defaults to 1 and may be 1 to 100, and an empty
             // source is passed on as the unit's own address.
             const auto copies = w.next();
             const int count = copies.empty() ? 1 : static_cast<int>(text::parseInteger(copies, 1, 100, "copies"));
             return sent(u.sendStreamDatagramNow(count, std::string(w.next())));
         }}},
        {"send-raw", {-1, [](Unit& u, Words& w) { return sent(u.sendRawDatagram(freeText(w, "datagram text"))); }}},
        {"send-raw-twice", {-1, [](Unit& u, Words& w) { return sent(u.sendRawDatagram(freeText(w, "datagram text"), 2)); }}},
        {"send-raw-from",
         {-1, [](Unit& u, Words& w) {
             const std::string from(w.require("source address"));
             return sent(u.sendRawDatagram(freeText(w, "datagram text"), 1, from));
         }}},
        {"power",
         {1, [](Unit& u, Words& w) {
             const bool on = onOff(w);
             if (on)
                 u.powerOn();
             else
                 u.powerOff();
             return kOk;
         }}},
        {"move", {1, [](Unit& u, Words& w) { u.moveTo(std::string(w.require("address"))); return kOk; }}},
        {"comp",
         {1, [](Unit& u, Words& w) {
             // Any int value except the lowest one.
             u.setComp(static_cast<int>(text::parseInteger(w.require("comp"), -2147483647, 2147483647, "comp")));
             return kOk;
         }}},
        {"set",
         {2, [](Unit& u, Words& w) {
             // The id is parsed before the value, so a bad id is reported first.
             const int id = knobId(w);
             u.setKnob(id, text::parseNumber(w.require("value"), "value"));
             return kOk;
         }}},
        {"override",
         {2, [](Unit& u, Words& w) {
             const int id = knobId(w);
             u.overrideKnob(id, text::parseNumber(w.require("value"), "value"));
             return kOk;
         }}},
        {"release", {1, [](Unit& u, Words& w) { u.releaseOverride(knobId(w)); return kOk; }}},
        {"knobs", {0, [](Unit& u, Words&) { return knobsLine(u); }}},
        {"knob-requests", {0, [](Unit& u, Words&) { return knobRequestLines(u); }}},
        {"stats", {0, [](Unit& u, Words&) { return statsLine(u); }}},
        {"clear", {0, [](Unit& u, Words&) { u.clearObservations(); return kOk; }}},
    };
    return table;
}

}  // namespace

CommandInterpreter::CommandInterpreter(std::vector<Unit*> units) : units_(std::move(units)) {}

CommandInterpreter::Outcome CommandInterpreter::execute(std::string_view line) {
    Outcome outcome;
    Words words(line);
    try {
        const auto first = words.next();
        // An empty result has no lines and quit false, so the caller prints nothing.
        if (first.empty()) return outcome;  // blank lines are ignored, handy for scripts
        if (first == "quit") {
            outcome.quit = true;
            outcome.lines = kOk;
        } else if (first == "help") {
            outcome.lines = {helpText()};
        } else if (first == "units") {
            std::string text = "units " + std::to_string(units_.size());
            for (std::size_t i = 0; i < units_.size(); ++i) {
                const auto& config = units_[i]->config();
                text += " | " + std::to_string(i) + " " + units_[i]->address() + " http=" +
                        std::to_string(units_[i]->httpPort()) + " data=" + std::to_string(config.dataPort) +
                        " serial=" + config.serial;
            }
            outcome.lines = {text};
        } else if (first == "unit") {
            // The number must index an existing unit, from 0 to the count minus one.
            const auto index = static_cast<std::size_t>(
                text::parseInteger(words.require("unit number"), 0, static_cast<long long>(units_.size()) - 1, "unit number"));
            const auto command = words.require("command");
            outcome.lines = unitCommand(*units_[index], command, words.rest());
        } else {
            throw std::invalid_argument("unknown command '" + std::string(first) + "' (try help)");
        }
    } catch (const std::exception& error) {
        // Every failure, whether from parsing or from a Unit call such as powerOn, ends up as this
        // one line.
        outcome.lines = {std::string("error: ") + error.what()};
    }
    return outcome;
}

std::vector<std::string> CommandInterpreter::unitCommand(Unit& unit, std::string_view command, std::string_view arguments) {
    const auto& table = handlers();
    const auto handler = table.find(command);
    if (handler == table.end()) throw std::invalid_argument("unknown unit command '" + std::string(command) + "' (try help)");
    // Checked before running so a mistyped command changes nothing.
    if (handler->second.maxWords >= 0) {
        Words counter(arguments);
        for (int i = 0; i < handler->second.maxWords; ++i) counter.next();
        counter.expectEnd();
    }
    // A fresh reader starts the handler at the first argument again, because the counting pass has
    // consumed its copy.
    Words words(arguments);
    return handler->second.run(unit, words);
}

// Returned as one long line, matching the one-line replies of the other commands.
std::string CommandInterpreter::helpText() {
    return "commands: quit | help | units | unit N <command>; unit commands: "
           "http-mode normal|refuse|close|silent|trickle|404|500|large, http-delay MS, "
           "http-trickle CHUNK GAP_MS [forever], http-large BYTES, http-custom PATH TEXT, http-custom-clear PATH, "
           "http-release, discovery answer|silent|twice, discovery-raw TEXT, discovery-raw-clear, "
           "discovery-spoof ADDRESS, discovery-spoof-clear, stream pause|resume, stream-rate MS, "
           "stream-dest ADDRESS PORT [ADDRESS PORT...]|auto|broadcast, power on|off, move ADDRESS, stream-twice on|off, stream-send [COPIES] [FROM], send-raw TEXT, "
           "send-raw-twice TEXT, send-raw-from ADDRESS TEXT, comp N, set ID VALUE, override ID VALUE, release ID, "
           "knobs, knob-requests, stats, clear (TEXT takes escapes \\r \\n \\t \\0 \\s \\\\ \\xHH)";
}

}  // namespace sim
