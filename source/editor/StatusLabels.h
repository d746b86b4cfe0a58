#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The two lines of text the window lays over the unit's picture: the search notice across the
    top of the panel and the unit's address above its screen. Made here, so that what reads them
    back off a screen (the demo's camera) draws them exactly as the window does. */
namespace StatusLabels
{
/** Where they sit in the window's 1140 x 246 design space. */
inline const juce::Rectangle<int> searchingBounds { 0, 38, 1140, 80 };
inline const juce::Rectangle<int> deviceIpBounds { 673, 44, 250, 26 };

/** "Searching for device…" */
juce::String searchingText();

/** The search notice, white across the panel; it lets clicks through to the knobs below. */
std::unique_ptr<juce::Label> makeSearchingLabel();

/** The unit's address in the window's label typeface, right-aligned above the unit's screen. */
std::unique_ptr<juce::Label> makeDeviceIpLabel();

/** What the address label says: nothing while searching, else the unit's address, else a dash. */
juce::String deviceIpText (bool searching, const juce::String& address);
} // namespace StatusLabels
