#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace HostedTests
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

/** Every deliverable and every instance keeps its presets here, below the user's documents. */
inline constexpr const char* presetFolderBelowDocuments = "Quillmar Audio Varnoskel/Orvalith/Presets";

/** The window's size at scale 1. */
inline constexpr int windowDesignWidth = 1140, windowDesignHeight = 246;

/** Sizes a host may propose: far too small and far too large, off the ratio either way, and one
    the window takes as it is. */
struct ProposedSize
{
    int width, height;
};

inline constexpr std::array<ProposedSize, 7> sizesHostsPropose { {
    { 10, 10 }, { 200, 40 }, { 20000, 20000 }, { 9000, 1942 }, { 4000, 100 }, { 300, 2000 }, { 1710, 369 },
} };

/** A size the window may take, however it is asked to: from a quarter of its design size to
    four times it, at the design's ratio (the height the width's share, give or take a pixel). */
inline ::testing::AssertionResult isAllowedWindowSize (int width, int height)
{
    const auto heightAtRatio = width * (double) windowDesignHeight / windowDesignWidth;

    if (width < windowDesignWidth / 4 || width > windowDesignWidth * 4 || height < windowDesignHeight / 4
        || height > windowDesignHeight * 4 || std::abs (height - heightAtRatio) > 1.0)
        return ::testing::AssertionFailure() << width << " x " << height << " is not a size the window may take";

    return ::testing::AssertionSuccess() << width << " x " << height;
}
} // namespace HostedTests
