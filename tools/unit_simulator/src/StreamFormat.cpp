#include "unit_simulator/StreamFormat.h"

#include <charconv>

namespace sim {

std::string formatNumber(double value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

std::string formatKnobDatagram(const KnobPanelSnapshot& panel, int comp) {
    std::string text = "{\"knobs\": [";
    for (int id = 0; id < kKnobCount; ++id) {
        if (id > 0) text += ',';
        text += '[';
        text += formatNumber(panel[id].value);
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
