#pragma once

#include <juce_core/juce_core.h>

// Shared by the knob filmstrip and the scales printed on the front panel, so the pointer of the
// knob and the panel's ticks agree at every position.
namespace AssetPainter::KnobGeometry
{
inline constexpr int frameSize = 250;
inline constexpr int frameCount = 180;

/** Angles in radians, clockwise from twelve o'clock: lower left at minimum, lower right at maximum. */
inline constexpr float minimumAngle = -0.75f * juce::MathConstants<float>::pi;
inline constexpr float maximumAngle = 0.75f * juce::MathConstants<float>::pi;

/** Radii as fractions of the knob's square. */
inline constexpr float bodyRadius = 0.36f;
inline constexpr float scaleInnerRadius = 0.405f;
inline constexpr float scaleOuterRadius = 0.47f;

inline float angleAt (float proportion) noexcept
{
    return minimumAngle + proportion * (maximumAngle - minimumAngle);
}
} // namespace AssetPainter::KnobGeometry
