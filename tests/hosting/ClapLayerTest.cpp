#include "hosting/InProcessClap.h"
#include "HostBypassInState.h"
#include "support/ForeignContentAtItsLimits.h"
#include "support/PluginExpectations.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

// The layer is linked into this test program, so the processor behind the plug-in can be
// reached: what the processor does on its own must reach the host, and what the host switches
// must reach the processor.
namespace HostedTests
{
namespace
{
constexpr clap_id mixId = 6;

TEST (ClapLayer, ProcessorChangesReachTheHostAsGesturesAndValuesButHostChangesAreNotEchoed)
{
    InProcessClap clap;
    auto& mix = *clap.processor().apvts.getParameter ("6");

    // As the window or the unit would move a knob.
    mix.beginChangeGesture();
    mix.setValueNotifyingHost (0.5f);
    mix.setValueNotifyingHost (0.25f);
    mix.endChangeGesture();
    EXPECT_GT (clap.host.flushRequests(), 0) << "the host must be asked to collect the change";

    const auto received = clap.host.flush();
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (received[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_NEAR (received[1].value, 0.25 * 255.0, 1.0e-3) << "the latest value, in the knob's units";
    EXPECT_EQ (received[2].type, CLAP_EVENT_PARAM_GESTURE_END);

    for (const auto& event : received)
        EXPECT_EQ (event.paramId, mixId);

    EXPECT_TRUE (clap.host.flush().empty()) << "each change is handed over once";

    const auto requestsBefore = clap.host.flushRequests();
    EXPECT_TRUE (clap.host.flush ({ ClapHost::valueEvent (mixId, 10.0) }).empty());
    EXPECT_NEAR (mix.getValue(), 10.0f / 255.0f, 1.0e-6f);
    EXPECT_EQ (clap.host.flushRequests(), requestsBefore);
}

TEST (ClapLayer, HostBypassReachesTheBypassedAudioCallAndEndsAgain)
{
    InProcessClap clap;
    auto& processor = clap.processor();
    ASSERT_TRUE (clap.host.activate (48000.0, 16));

    std::vector<float> left (16, 0.5f), right (16, -0.5f), outLeft (16), outRight (16);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    clap_audio_buffer_t input { in, nullptr, 2, 0, 0 }, output { out, nullptr, 2, 0, 0 };

    clap.host.process (&input, output, 16, { ClapHost::valueEvent (hostBypassId, 1.0) });
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return processor.isHostReleased(); }));
    EXPECT_EQ (outLeft, left) << "bypassed audio passes through too";

    clap.host.process (&input, output, 16, { ClapHost::valueEvent (hostBypassId, 0.0) });
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return ! processor.isHostReleased(); }));

    // The unit's own Bypass knob is a parameter like any other, not the host's switch.
    clap.host.process (&input, output, 16, { ClapHost::valueEvent (0, 1.0) });
    clap.host.runMainLoopUntil ([] { return false; }, 50);
    EXPECT_FALSE (processor.isHostReleased());
}

/** Whether work posted to the framework's message thread runs on this thread while the hosts'
    main loops turn here, one after another, as one program's do. */
bool postedWorkRunsHere (std::initializer_list<ClapHost*> hosts)
{
    struct Record
    {
        std::thread::id thread;
        std::atomic<bool> ran { false };
    };

    const auto record = std::make_shared<Record>();
    juce::MessageManager::callAsync ([record]
    {
        record->thread = std::this_thread::get_id();
        record->ran = true;
    });

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    while (! record->ran && std::chrono::steady_clock::now() < deadline)
    {
        for (auto* host : hosts)
            host->turnMainLoop();

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return record->ran && record->thread == std::this_thread::get_id();
}

// Hosts in one program share its main thread; whatever each offers, and whichever instance came
// first, the framework's message thread is that thread and the work posted to it runs there.
TEST (ClapLayer, MessageThreadWorkRunsOnTheHostsMainThreadWhateverEachHostOffers)
{
    const auto isMessageThread = [] { return juce::MessageManager::getInstance()->isThisTheMessageThread(); };

    ClapHost probe (clap_entry, "in-process", ClapHost::Offers::nothing());
    ClapHost served (clap_entry, "in-process", ClapHost::Offers { false });
    EXPECT_TRUE (isMessageThread());
    EXPECT_TRUE (postedWorkRunsHere ({ &served, &probe })) << "through the callbacks of the host that serves them";

    {
        InProcessClap timed;
        EXPECT_TRUE (isMessageThread());
        EXPECT_TRUE (postedWorkRunsHere ({ &timed.host, &served, &probe })) << "through the timer host";

        // A host may end the plug-in's timer itself, or stop firing it, and still answer callbacks.
        timed.host.dropTimers();
        EXPECT_TRUE (postedWorkRunsHere ({ &timed.host, &served, &probe })) << "through callbacks, once the timer went silent";
    }

    EXPECT_TRUE (isMessageThread());
    EXPECT_TRUE (postedWorkRunsHere ({ &served, &probe })) << "through callbacks again, once the timer host is gone";
}

// Some hosts turn their main loop inside a plug-in's call (a dialog of their own, a resize carried
// out at once). The framework's loop step must never run inside itself: work posted meanwhile
// waits for the loop's next turn.
TEST (ClapLayer, PostedWorkNeverRunsInsideOtherPostedWork)
{
    InProcessClap clap;

    struct Shared
    {
        ClapHost* host = nullptr;
        std::vector<std::string> steps;
    };

    // Work still waiting when this test ends runs in a later one, without this host.
    const auto shared = std::make_shared<Shared>();
    shared->host = &clap.host;

    juce::MessageManager::callAsync ([shared]
    {
        shared->steps.push_back ("first begins");

        if (shared->host != nullptr)
            shared->host->turnMainLoop();

        shared->steps.push_back ("first ends");
    });
    juce::MessageManager::callAsync ([shared] { shared->steps.push_back ("second"); });

    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return shared->steps.size() == 3; }));
    EXPECT_EQ (shared->steps, (std::vector<std::string> { "first begins", "first ends", "second" }));
    shared->host = nullptr;
}

TEST (ClapLayer, AnEditorThatResizesItselfAsksTheHostInPhysicalPixels)
{
    InProcessClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& gui = clap.gui;
    clap.openEditor (2.0).setSize (400, 300);

    ASSERT_FALSE (clap.host.resizeRequests().empty());
    EXPECT_EQ (clap.host.resizeRequests().back(), std::make_pair (800u, 600u));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui.get_size (&plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (800u, 600u));

    gui.destroy (&plugin);
    EXPECT_EQ (clap.processor().getActiveEditor(), nullptr) << "the processor must not keep a deleted editor";
}

TEST (ClapLayer, HostResizingKeepsAnEditorsFixedAspectRatio)
{
    InProcessClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& gui = clap.gui;
    auto* editor = &clap.openEditor (1.5);
    editor->getConstrainer()->setFixedAspectRatio (2.0);

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui.get_resize_hints (&plugin, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 2 * hints.aspect_ratio_height);

    uint32_t width = 900, height = 900;
    ASSERT_TRUE (gui.adjust_size (&plugin, &width, &height));
    EXPECT_NEAR ((double) width / height, 2.0, 0.01);

    ASSERT_TRUE (gui.set_size (&plugin, width, height));
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 2.0, 0.01);
    EXPECT_NEAR (editor->getWidth() * 1.5, (double) width, 1.0) << "the editor's own pixels are the host's over the scale";

    gui.destroy (&plugin);
}
// The largest state the program writes: a preset of another build at the limits of what it
// carries, and the live state around it at its largest. Saved through the host's state calls it
// restores another instance, and saved as a preset it loads again.
TEST (ClapLayer, TheLargestStateItWritesComesBackThroughTheHostsStateCalls)
{
    static_assert (PluginExpectations::largestStateXmlBytes == QAW::maximumSavedXmlBytes);
    const TestSupport::ScopedUserFolders folders;
    constexpr clap_id preDelayId = 2;

    InProcessClap clap;
    auto& presets = clap.processor().getPresetManager();
    ASSERT_TRUE (presets.presetFile ("Foreign").replaceWithText (TestSupport::presetOfUnknownValue (TestSupport::largestUnknownValue())));
    ASSERT_TRUE (presets.loadPreset ("Foreign"));
    TestSupport::setEverythingAtItsLargest (clap.processor().apvts.state);
    ASSERT_TRUE (presets.savePreset ("Foreign again"));

    const auto saved = clap.host.saveState();
    EXPECT_LE (saved.size(), ClapLayer::maximumSavedStateBytes);

    InProcessClap restored;
    ASSERT_TRUE (restored.host.loadState (saved));
    double value = 0.0;
    ASSERT_TRUE (restored.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS).get_value (&restored.host.plugin(), preDelayId, &value));
    EXPECT_EQ (value, 9.0);
    EXPECT_EQ (restored.processor().getHeldSerial(), "set");

    restored.processor().apvts.getParameter ("2")->setValueNotifyingHost (0.0f);
    ASSERT_TRUE (restored.processor().getPresetManager().loadPreset ("Foreign again"));
    EXPECT_EQ (restored.processor().apvts.getRawParameterValue ("2")->load(), 9.0f);
}
} // namespace
} // namespace HostedTests
