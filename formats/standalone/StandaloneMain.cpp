// The standalone program's entry point: the framework's standalone window, started by an
// application of our own (StandaloneApplication.cpp) once what the framework reads first,
// unguarded, has been made safe for it.

#include "platform/UserFolders.h"

#include <juce_events/juce_events.h>

// The program's application (StandaloneApplication.cpp).
juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    // The framework turns HOME and a few other variables into text without looking at their
    // bytes, and expands "~" through HOME: from here on HOME names the program's own home, and
    // the others are names or gone.
    platform::replaceUnusableHomeVariable();
    platform::removeVariablesTheFrameworkCannotRead();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
