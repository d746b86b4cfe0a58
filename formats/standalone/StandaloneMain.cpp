// The standalone program's entry point: the framework's standalone application, started only
// after what the framework reads first, unguarded, has been made safe for it.

#include "platform/UserFolders.h"
#include "standalone/StandaloneSettingsFile.h"

#include <juce_events/juce_events.h>

// The framework's standalone application (its plug-in client's standalone part).
juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    // The framework turns HOME into text without looking at its bytes, and reads the settings
    // file (below HOME) before any of the program's code would run.
    platform::replaceUnusableHomeVariable();
    StandaloneProgram::setAsideUnreadableSettings();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
