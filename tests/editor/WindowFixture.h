#pragma once

#include <gtest/gtest.h>

#include "editor/InfoWindow.h"
#include "editor/OVLEditor.h"
#include "link/DeviceTreeIdentifiers.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"
#include "support/ScopedEnvironment.h"

#include <memory>

namespace WindowTests
{
/** The top-level window with this title, or null. */
inline juce::TopLevelWindow* findWindow (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->getName() == title && window->isVisible())
            return window;
    return nullptr;
}

inline juce::String infoText (juce::TopLevelWindow* window)
{
    if (auto* document = dynamic_cast<juce::DocumentWindow*> (window))
        if (auto* content = dynamic_cast<InfoWindowContent*> (document->getContentComponent()))
            return content->getMessage();
    return {};
}

/** Closes every window a test left open (message boxes, info windows, About) and lets the
    self-deleting ones go. */
inline void closeAllWindows()
{
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
    {
        auto* window = juce::TopLevelWindow::getTopLevelWindow (i);

        if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
            alert->exitModalState (0);
        else if (auto* document = dynamic_cast<juce::DocumentWindow*> (window))
            document->closeButtonPressed();
    }

    // Closed windows delete themselves on a later turn of the loop; only the editors' hidden
    // settings windows stay.
    TestSupport::pumpUntil ([]
    {
        for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
            if (dynamic_cast<SettingsWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)) == nullptr)
                return false;
        return true;
    });
}

/** A processor with an open editor at its design size; the settings files go into a home of the
    test's own. */
class EditorFixture : public ::testing::Test
{
protected:
    EditorFixture() { openEditor(); }
    ~EditorFixture() override
    {
        editor.reset();
        closeAllWindows();
    }

    void openEditor()
    {
        editor = std::make_unique<OVLEditor> (processor, processor.apvts);
        editor->setBounds (0, 0, OVLEditor::designWidth, OVLEditor::designHeight);
    }

    juce::ValueTree& tree() { return processor.apvts.state; }

    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor processor;
    std::unique_ptr<OVLEditor> editor;
};
} // namespace WindowTests
