#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** For windows that own themselves: hides the window now and deletes it on a later turn of the
    message loop, so the button or close box whose callback asked for it returns first. When the
    window has already been deleted by then, the posted deletion does nothing. Message thread. */
inline void deleteWindowSoon (juce::DocumentWindow& window)
{
    window.setVisible (false);
    juce::MessageManager::callAsync ([safeWindow = juce::Component::SafePointer<juce::DocumentWindow> (&window)]
                                     { delete safeWindow.getComponent(); });
}
