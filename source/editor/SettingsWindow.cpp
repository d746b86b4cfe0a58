#include "editor/SettingsWindow.h"

SettingsWindow::SettingsWindow()
    : juce::DocumentWindow ("Settings", juce::Colour (0xff2f4f4f), juce::DocumentWindow::allButtons, false)
{
    // Changing the title bar or the resize corner of a window already on the desktop rebuilds it
    // and brings it to the front with the keyboard focus, which maps it on X11: the hidden window
    // would appear, empty, and take the focus from the host. Made first, they need no rebuild.
    setUsingNativeTitleBar (true);
    setResizable (true, true);
    addToDesktop();
    setSize (400, 300);

    tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    setContentNonOwned (tabs.get(), true);
}

SettingsWindow::~SettingsWindow()
{
    clearContentComponent();
}

void SettingsWindow::closeButtonPressed()
{
    setVisible (false);
}
