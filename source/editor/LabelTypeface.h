#pragma once

#include <juce_graphics/juce_graphics.h>

/** The typeface of the editor's address label, made from the embedded font file on the first
    call and shared by every editor of the process until it exits. Thread-safe. */
juce::Typeface::Ptr getLabelTypeface();
