/*
 * Renders knob values as the JSON text datagrams the unit streams.
 */
#include "unit_simulator/StreamFormat.h"

#include <charconv>

namespace sim {

std::string formatNumber(double value) {
    // Plain decimals only: a reader of the stream need not cope with exponents.
    char text[400];
    auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
    // If fixed notation does not fit the buffer, falls back to the shortest form, which may use an
    // exponent.
    if (result.ec != std::errc()) result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string formatKnobDatagram(const KnobPanelSnapshot& panel, int comp) {
    std::string text = "{\"knobs\": [";
    for (int id = 0; id < kKnobCount; ++id) {
        if (id > 0) text += ',';
        text += '[';
        text += formatNumber(panel[id].value);
        // Example: value 0.5 not overridden gives [0.5,0,0,0,0]; the last slot becomes 1 when
        // overridden.
        text += ",0,0,0,";
        text += panel[id].overridden ? '1' : '0';
        text += ']';
    }
    text += "], \"comp\": ";
    text += std::to_string(comp);
    text += '}';
    return text;
}

}  // namespace sim
