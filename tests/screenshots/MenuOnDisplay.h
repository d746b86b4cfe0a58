#pragma once

#include "editor/WrappedOVLEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace Screenshots
{
/** Gives the window the input focus, as a window manager does with a window that appears, and
    waits until the display has done so; false when it did not within a few seconds.

    The framework keeps a popup menu open only while the program counts as the one in front:
    on this platform that is after one of its windows has got the focus. On a display without a
    window manager nothing gives it, and a window manager may give it later than the menu looks:
    without this a menu can close again within milliseconds. */
bool focusWindow (juce::Component& window);

/** The showing popup menu windows, the main menu first. */
std::vector<juce::Component*> openMenus();

/** The item of an open menu window that shows this text, or nullptr. */
juce::Component* findMenuItem (juce::Component& menu, const juce::String& text);

/** Opens the window's device menu with a click on its button, rests the pointer on "Change
    Device" until its list opens beside it, and checks that both stay open. Returns the screen
    area of the open menus, or nothing when they did not open or did not stay. The list must
    hold expectedItem (a unit that was found), so the picture shows a real list. */
std::optional<juce::Rectangle<int>> openDeviceMenu (WrappedOVLEditor& editor, const juce::String& expectedItem);
} // namespace Screenshots
