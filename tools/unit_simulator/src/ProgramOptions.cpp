/*
 * Turns the command line into ProgramOptions. Each --unit value becomes a UnitConfig by splitting
 * on commas: the first field must be an IPv4 address and every later one a key=value setting.
 * Settings not given keep UnitConfig's defaults, and a repeated key keeps its last value. Any bad
 * input throws std::invalid_argument naming the offending field.
 */
#include "unit_simulator/ProgramOptions.h"

#include "Socket.h"
#include "TextArgs.h"

#include <stdexcept>

namespace sim {
namespace {

bool onOff(std::string_view value, const char* what) {
    if (value == "on") return true;
    if (value == "off") return false;
    throw std::invalid_argument(std::string(what) + " must be on or off");
}

// The range includes 0.
int port(std::string_view value, const char* what) {
    return static_cast<int>(text::parseInteger(value, 0, 65535, what));
}

}  // namespace

UnitConfig parseUnitOption(std::string_view option) {
    UnitConfig config;
    bool first = true;
    // The first pass always runs, so an empty option is rejected as not being an IPv4 address. A
    // trailing comma leaves option empty and ends the loop quietly, while an empty field in the
    // middle fails as not key=value.
    while (!option.empty() || first) {
        const auto comma = option.find(',');
        const std::string_view field = option.substr(0, comma);
        option = comma == std::string_view::npos ? std::string_view() : option.substr(comma + 1);

        if (first) {
            first = false;
            if (!net::parseIpv4(std::string(field)))
                throw std::invalid_argument("unit must start with an IPv4 address, got '" + std::string(field) + "'");
            config.address = std::string(field);
            continue;
        }
        const auto equals = field.find('=');
        // Only the first '=' splits, so a value may itself contain '='.
        if (equals == std::string_view::npos) throw std::invalid_argument("expected key=value, got '" + std::string(field) + "'");
        const std::string_view key = field.substr(0, equals);
        const std::string_view value = field.substr(equals + 1);

        if (key == "serial") {
            if (value.empty()) throw std::invalid_argument("serial must not be empty");
            config.serial = std::string(value);
        } else if (key == "name") {
            if (value.empty()) throw std::invalid_argument("name must not be empty");
            config.name = std::string(value);
        } else if (key == "http") {
            config.httpPort = port(value, "http");
        } else if (key == "data") {
            config.dataPort = port(value, "data");
        } else if (key == "discovery") {
            // Any value other than "off" is parsed as a port, so "discovery=on" goes to
            // parseInteger as a number.
            config.discoveryEnabled = value != "off";
            if (config.discoveryEnabled) config.discoveryPort = port(value, "discovery");
        } else if (key == "rate") {
            config.streamInterval = std::chrono::milliseconds(text::parseInteger(value, 1, 3600000, "rate"));
        } else if (key == "stream") {
            config.streamRunning = onOff(value, "stream");
        } else if (key == "stream-to") {
            if (value != "auto" && value != "broadcast") throw std::invalid_argument("stream-to must be auto or broadcast");
            config.streamToBroadcast = value == "broadcast";
        } else if (key == "comp") {
            // The range is symmetric, one above the smallest int.
            config.comp = static_cast<int>(text::parseInteger(value, -2147483647, 2147483647, "comp"));
        } else if (key == "request-timeout") {
            config.requestTimeout = std::chrono::milliseconds(text::parseInteger(value, 1, 3600000, "request-timeout"));
        } else {
            throw std::invalid_argument("unknown unit setting '" + std::string(key) + "'");
        }
    }
    return config;
}

// Arguments may come in any order, and --unit takes its value either from the next argument or
// after "=". "--unit=" with nothing after it reaches parseUnitOption as an empty string and fails
// there.
ProgramOptions parseProgramOptions(const std::vector<std::string>& arguments) {
    ProgramOptions options;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.help = true;
        } else if (argument == "--ignore-stdin") {
            options.readCommands = false;
        } else if (argument == "--unit") {
            if (i + 1 == arguments.size()) throw std::invalid_argument("--unit needs a value");
            options.units.push_back(parseUnitOption(arguments[++i]));
        } else if (argument.rfind("--unit=", 0) == 0) {
            // Seven characters is the length of "--unit=".
            options.units.push_back(parseUnitOption(std::string_view(argument).substr(7)));
        } else {
            throw std::invalid_argument("unknown argument '" + argument + "'");
        }
    }
    // --help alone is enough; otherwise at least one unit must be given.
    if (options.units.empty() && !options.help) throw std::invalid_argument("at least one --unit is needed");
    return options;
}

std::string usageText() {
    return "usage: orvalith-unit-sim [--ignore-stdin] --unit ADDRESS[,KEY=VALUE...] [--unit ...]\n"
           "  keys: serial=DIGITS name=TEXT http=PORT data=PORT discovery=PORT|off\n"
           "        rate=MS stream=on|off stream-to=auto|broadcast comp=N request-timeout=MS\n"
           "Prints 'ready' once every unit listens, then reads commands on stdin ('help' lists them)\n"
           "until quit, end of input, SIGTERM or SIGINT. --ignore-stdin: run until a signal.\n";
}

}  // namespace sim
