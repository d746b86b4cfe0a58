// The standalone program's entry point: the framework's standalone window, started by an
// application of our own (StandaloneApplication.cpp) once what the framework reads first,
// unguarded, has been made safe for it.

#include "platform/UserFolders.h"

#include <juce_events/juce_events.h>

// The program's application (StandaloneApplication.cpp).
juce::JUCEApplicationBase* juce_CreateApplication();

int main (int argc, char* argv[])
{
    // The framework turns HOME into text without looking at its bytes, and expands "~" through
    // it: from here on it names the program's own home.
    platform::replaceUnusableHomeVariable();

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
