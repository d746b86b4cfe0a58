#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How the computer side reads what a unit sends. The simulator is only useful if what it
// sends passes these exact checks, so tests hold its output against them.
namespace simtest::client {

// The name counts only when the characters around it are not letters or digits.
bool containsWholeWord(std::string_view text, std::string_view word);

// The first "port" anywhere in the raw answer, headers included; digits start 7 characters
// after its 'p'.
std::optional<int> dataPortFromInfoAnswer(std::string_view raw);

// The text between SNR: " and the next quote.
std::optional<std::string> serialFromDeviceInfo(std::string_view raw);

// What makes the computer treat an answer as a failure.
bool looksLikeFailure(std::string_view raw);

// The datagram split at the first "]],"; the rest must start with exactly one space and "comp".
// Returns the knob entries as [value, 0, 0, 0, override] rows.
std::optional<std::vector<std::array<double, 5>>> knobRowsFromDatagram(std::string_view datagram);

}  // namespace simtest::client
