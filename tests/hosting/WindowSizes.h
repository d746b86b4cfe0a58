#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace HostedTests
{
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
