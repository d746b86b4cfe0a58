// The standalone program's application: the framework's standalone window around the processor,
// given the settings the program chose. The framework's own application would open its settings
// file by the path it makes from HOME, whatever the program found there; this one hands the
// window a file only once it is safe for the framework's readers, and none when it is not.

#include "standalone/StandaloneSettingsFile.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{
/** The framework's message loop owns it (JUCEApplicationBase::main); message thread only. */
class StandaloneApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        settings = StandaloneProgram::openSettings();

        const auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        window = std::make_unique<juce::StandaloneFilterWindow> (getApplicationName(), background, settings.get(), false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        // The window writes its place and the audio set-up into the settings as it goes.
        window = nullptr;

        if (settings != nullptr)
            settings->saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        // A dialog still open is asked to close first; the quit is asked again once it has.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, [] {
                if (auto* application = juce::JUCEApplicationBase::getInstance())
                    application->systemRequestedQuit();
            });
            return;
        }

        quit();
    }

private:
    std::unique_ptr<juce::PropertiesFile> settings; // none when the file could not be used safely
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};
} // namespace

START_JUCE_APPLICATION (StandaloneApplication)
