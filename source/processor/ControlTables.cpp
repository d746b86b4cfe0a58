/*
 * Builds the window's control tables: six knobs, each 100 pixels square with the shared
 * ParameterIds range and a default of 0, and the single Bypass button, 60 pixels square and off by
 * default.
 */
#include "processor/ControlTables.h"

#include "processor/ParameterIds.h"

namespace QAW
{
void fillKnobTable (juce::OwnedArray<KnobDescriptor>& table)
{
    struct Row { const char* id; const char* name; int x, y; };

    // Rows run in window order, so the ids are not sequential.
    static constexpr Row rows[] = {
        { "2", "Pre-Delay", 225,  48 },
        { "4", "Density",   380,  48 },
        { "6", "Mix",       535,  48 },
        { "1", "Input",     145, 138 },
        { "3", "Size",      302, 138 },
        { "5", "Decay",     459, 138 },
    };

    constexpr int knobSize = 100;

    for (const auto& row : rows)
        table.add (new KnobDescriptor { row.id, ParameterIds::parameterVersionHint, row.name,
                                        ParameterIds::knobMinimum, ParameterIds::knobMaximum, 0.0f,
                                        row.x, row.y, knobSize, knobSize });
}

void fillButtonTable (juce::OwnedArray<ButtonDescriptor>& table)
{
    table.add (new ButtonDescriptor { "0", ParameterIds::parameterVersionHint, "Bypass", false, 90, 68, 60, 60 });
}
} // namespace QAW
