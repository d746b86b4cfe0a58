#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings window: made with the editor (and by the scaling wrapper) but never shown and
    never given a tab; its close box only hides it. Message thread only. */
class SettingsWindow final : public juce::DocumentWindow
{
public:
    SettingsWindow();
    ~SettingsWindow() override;

    void closeButtonPressed() override;

private:
    std::unique_ptr<juce::TabbedComponent> tabs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
