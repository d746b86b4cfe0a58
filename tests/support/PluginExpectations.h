#pragma once

#include <array>

// What every deliverable shows a host, checked in the processor's own tests and through each
// format's host. Plain data: it builds with either framework configuration.
namespace PluginExpectations
{
enum class Control { knob, toggle };

struct ExpectedParameter
{
    const char* id;
    const char* name;
    Control control;
    float defaultValue; // normalised
    bool automatable;
};

/** Every format lists the plug-in's own parameters first and in this order: VST2 hosts address
    parameters by index and store automation that way, so the order is part of the interface. */
inline constexpr std::array<ExpectedParameter, 9> expectedParameters { {
    { "2", "Pre-Delay", Control::knob, 0.0f, true },
    { "4", "Density", Control::knob, 0.0f, true },
    { "6", "Mix", Control::knob, 0.0f, true },
    { "1", "Input", Control::knob, 0.0f, true },
    { "3", "Size", Control::knob, 0.0f, true },
    { "5", "Decay", Control::knob, 0.0f, true },
    { "7", "Brightness", Control::knob, 0.0f, true },
    { "0", "Bypass", Control::toggle, 0.0f, true },
    { "ovl_style_green", "Device Style (Green)", Control::toggle, 1.0f, false },
} };

inline constexpr float knobMaximum = 255.0f;

inline constexpr const char* productName = "OrvalithV2";
inline constexpr const char* manufacturerName = "Quillmar";
inline constexpr const char* versionText = "2.2.0";

/** The largest XML text of a saved state every deliverable restores. The program writes no
    larger state, whatever a preset it loaded carried. */
inline constexpr int largestStateXmlBytes = 4 * 1024 * 1024;

/** Every deliverable and every instance keeps its presets here, below the user's documents. */
inline constexpr const char* presetFolderBelowDocuments = "Quillmar Audio Varnoskel/Orvalith/Presets";
} // namespace PluginExpectations
