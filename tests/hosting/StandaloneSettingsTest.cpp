#include "standalone/StandaloneSettingsFile.h"
#include "support/MessagePump.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

// The standalone program's settings as its framework keeps them: its window and what it writes
// through its own menus, then read at the program's next start.
namespace HostedTests
{
namespace
{
/** The settings the program's own start hands the framework's window, which owns them. */
juce::PropertiesFile* standaloneSettings()
{
    auto settings = StandaloneProgram::openSettings();
    EXPECT_NE (settings, nullptr);
    return settings.release();
}

template <typename ComponentType>
ComponentType* findInside (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* found = dynamic_cast<ComponentType*> (child))
            return found;

        if (auto* found = findInside<ComponentType> (*child))
            return found;
    }

    return nullptr;
}

juce::TextButton* buttonNamed (juce::Component& parent, const juce::String& text)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText() == text)
            return button;

        if (auto* found = buttonNamed (*child, text))
            return found;
    }

    return nullptr;
}

/** "Options > Save current state...", answered in the framework's own file dialog as a user
    answers it: the folder, the name typed, Save. Done once the file is there or, where no file
    can be saved, once the framework says so. */
::testing::AssertionResult saveCurrentStateAs (juce::StandaloneFilterWindow& window, const juce::File& file)
{
    window.handleMenuResult (2);

    juce::FileChooserDialogBox* dialog = nullptr;

    if (! TestSupport::pumpUntil ([&] {
            auto* modal = juce::ModalComponentManager::getInstance()->getModalComponent (0);
            return (dialog = dynamic_cast<juce::FileChooserDialogBox*> (modal)) != nullptr;
        }))
        return ::testing::AssertionFailure() << "no file dialog";

    auto* browser = findInside<juce::FileBrowserComponent> (*dialog);
    auto* save = buttonNamed (*dialog, "Save");

    if (browser == nullptr || save == nullptr)
        return ::testing::AssertionFailure() << "no name box or Save button in the dialog";

    browser->setRoot (file.getParentDirectory());
    browser->setFileName (file.getFileName());

    if (! TestSupport::pumpUntil ([&] { return save->isEnabled(); }))
        return ::testing::AssertionFailure() << "the dialog does not take the name";

    save->triggerClick();

    if (! TestSupport::pumpUntil ([&] {
            return file.existsAsFile()
                   || dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0)) != nullptr;
        }))
        return ::testing::AssertionFailure() << "nothing was saved, and nothing said";

    juce::ModalComponentManager::getInstance()->cancelAllModalComponents();

    return ::testing::AssertionSuccess();
}

// Paths a user may choose, which the framework keeps as text: some hold "<", some read like an
// overlong exponent to a number reader that would read them. The framework keeps even a name too
// long for any file, pasted into its dialog, whose save then fails.
TEST (StandaloneSettings, KeepTheStateFileAUserSavedAtTheNextStart)
{
    const auto tooLongForAnyFile = juce::String::repeatedString (juce::String::charToString (0xe9), 9000).toStdString();
    const std::string names[] = {
        "<3 jam.state", "A<B mix.state", "take1e2023121415.state", "9e12345678901.bin", "1.5E+1234567890.xml",
        "<a b=\"c\">&amp; <?x?> caf\xc3\xa9.state", "<!-- take 2 -->", " <DEVICESETUP>", tooLongForAnyFile,
    };

    for (const auto& name : names)
    {
        SCOPED_TRACE (name.substr (0, 40));
        const TestSupport::ScopedUserFolders folders;
        TestSupport::ScopedEnvironment environment;

        // The framework's own dialog, whatever desktop dialogs the machine has: it looks for
        // them on the PATH.
        environment.set ("PATH", folders.home().getFullPathName());
        const auto saved = folders.home().getChildFile (juce::String::fromUTF8 (name.c_str()));

        {
            juce::StandaloneFilterWindow window (JucePlugin_Name, juce::Colours::black, standaloneSettings(), true);
            ASSERT_TRUE (saveCurrentStateAs (window, saved));

            // Closed as its close button closes it; the settings are written as the window goes.
            window.pluginHolder->savePluginState();
        }

        const auto settingsFile = StandaloneProgram::settingsFile();
        ASSERT_TRUE (settingsFile.existsAsFile());

        // The next start reads the file as it was left: nothing is moved aside.
        juce::StandaloneFilterWindow again (JucePlugin_Name, juce::Colours::black, standaloneSettings(), true);

        if (name != tooLongForAnyFile)
            EXPECT_EQ (again.pluginHolder->getLastFile(), saved);

        EXPECT_TRUE (again.pluginHolder->settings->getValue ("filterState").isNotEmpty());
        EXPECT_FALSE (settingsFile.getSiblingFile (settingsFile.getFileName() + ".unreadable").exists());
    }
}
} // namespace
} // namespace HostedTests
