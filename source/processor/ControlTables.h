#pragma once

#include <juce_core/juce_core.h>

namespace QAW
{
/** Where one knob of the unit sits on the window's picture, in the 1140 x 246 design space. */
struct KnobDescriptor
{
    juce::String parameterId;
    int versionHint = 1;
    juce::String name;
    float minValue = 0.0f, maxValue = 255.0f, defaultValue = 0.0f;
    int x = 0, y = 0, width = 0, height = 0;
};

/** Where one button of the unit sits on the window's picture, in the design space. */
struct ButtonDescriptor
{
    juce::String parameterId;
    int versionHint = 1;
    juce::String name;
    bool defaultState = false;
    int x = 0, y = 0, width = 0, height = 0;
};

/** Fills the knob table in window order: top row Pre-Delay, Density, Mix; bottom row Input,
    Size, Decay. Brightness has no knob on the panel. */
void fillKnobTable (juce::OwnedArray<KnobDescriptor>& table);

/** Fills the button table: the unit's one Bypass button. */
void fillButtonTable (juce::OwnedArray<ButtonDescriptor>& table);
} // namespace QAW
