#include "FuzzSupport.h"

#include "processor/PluginProcessor.h"
#include "support/PrivateNetwork.h"
#include "untrusted/UntrustedText.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdlib.h>
#include <memory>

namespace fuzzing
{
void requirePrivateNetwork()
{
    static const bool entered = []
    {
        simtest::enterPrivateNetwork();
        return simtest::inPrivateNetwork();
    }();

    if (! entered)
        fail ("no private network namespace (run as root or under scripts/in-private-network.sh)");
}

// Deliberately never destroyed: the framework's own statics go at exit before any object of
// ours could, so tearing it down then would free them twice. Held in a variable with external
// linkage, so that leak checkers see it as held.
juce::ScopedJuceInitialiser_GUI* runningFramework = nullptr;

void startFramework()
{
    if (runningFramework != nullptr)
        return;

    runningFramework = new juce::ScopedJuceInitialiser_GUI();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

namespace
{
// In memory where the machine has it: targets that write files per input run far faster there.
char scratchHome[] = "/dev/shm/orvalith-fuzz-home-XXXXXX";
char scratchHomeOnDisk[] = "/tmp/orvalith-fuzz-home-XXXXXX";
char* scratchHomePath = scratchHome;

/** Not the framework's deleteRecursively: its directory iterator writes past its buffer on the
    names some targets make. Links are removed, never followed. */
void removeScratchHome()
{
    std::error_code ignored;
    std::filesystem::remove_all (scratchHomePath, ignored);
}
} // namespace

juce::File useScratchHome()
{
    static const bool made = []
    {
        if (::mkdtemp (scratchHome) == nullptr)
        {
            scratchHomePath = scratchHomeOnDisk;

            if (::mkdtemp (scratchHomeOnDisk) == nullptr)
                fail ("no scratch home folder");
        }

        ::setenv ("HOME", scratchHomePath, 1);

        for (const auto* name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR" })
            ::unsetenv (name);

        std::atexit (removeScratchHome);
        return true;
    }();

    juce::ignoreUnused (made);
    return juce::File (scratchHomePath);
}

void runPostedMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

QAW::PluginProcessor& processorUnderTest()
{
    // Never destroyed either, like the framework it needs.
    static auto* const processor = []
    {
        requirePrivateNetwork();
        useScratchHome();
        startFramework();
        return new QAW::PluginProcessor();
    }();

    return *processor;
}

std::vector<float> parameterValues (QAW::PluginProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

bool settleAfterInput()
{
    static std::uint64_t inputs = 0;

    for (auto* parameter : processorUnderTest().getParameters())
    {
        const auto value = parameter->getValue();
        check (value >= 0.0f && value <= 1.0f, "a parameter left its normalised range");
    }

    if (++inputs % 64 != 0)
        return false;

    runPostedMessages();
    return true;
}

void checkWrittenBackUnchanged (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    check (QAW::isCanonicalUtf8 (bytes, std::strlen (bytes)), "text its own writers would not write back");
}

void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::fflush (stderr);
    std::abort();
}
} // namespace fuzzing
