#include "processor/MessageThreadHold.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

// Hosts that build a processor on a thread of their own while the message thread already runs
// its timers and posted work. This test process's main thread is the message thread.

namespace
{
using QAW::MessageThreadHold;

constexpr int deadlineMs = 10000;

/** Runs work on a thread of its own while this (the message) thread keeps its loop going and
    counts its turns. */
template <typename Work>
void onHostThreadWhileTheLoopRuns (std::atomic<int>& loopTurns, Work&& work)
{
    std::atomic<bool> done { false };
    std::thread host ([&] { work(); done = true; });
    const auto finished = TestSupport::pumpUntil ([&] { ++loopTurns; return done.load(); }, deadlineMs);
    host.join();
    ASSERT_TRUE (finished);
}

TEST (MessageThreadHold, KeepsTheMessageThreadStillUntilLetGo)
{
    // Work posted while held must wait for the release. The loop here takes a turn every few
    // milliseconds, so a hold that let it run would run the work well within this window.
    constexpr int muchLongerThanATurnMs = 300;

    std::atomic<int> loopTurns { 0 };
    std::atomic<bool> letGo { false }, ranWhileHeld { false }, ran { false };
    bool held = false;

    onHostThreadWhileTheLoopRuns (loopTurns, [&]
    {
        MessageThreadHold hold;
        held = hold.isHolding();

        juce::MessageManager::callAsync ([&]
        {
            ranWhileHeld = ! letGo.load();
            ran = true;
        });

        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (muchLongerThanATurnMs);

        while (! ran.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        letGo = true;
    });

    EXPECT_TRUE (held);
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return ran.load(); }));
    EXPECT_FALSE (ranWhileHeld.load()) << "the message loop went on while held";
}

TEST (MessageThreadHold, DoesNothingOnTheMessageThread)
{
    MessageThreadHold hold;
    EXPECT_FALSE (hold.isHolding());
}

TEST (MessageThreadHold, GivesUpOnAMessageThreadThatDoesNotAnswerAndLeavesItFree)
{
    // The message thread waits for the host thread, as a host's main thread may.
    bool held = true;
    std::thread host ([&] { held = MessageThreadHold().isHolding(); });
    host.join();
    EXPECT_FALSE (held);

    // The hold's late message must not keep the loop: work posted after it still runs.
    bool later = false;
    juce::MessageManager::callAsync ([&] { later = true; });
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return later; }, MessageThreadHold::longestHoldMs / 3));
}

TEST (MessageThreadHold, ProcessorsBuiltOnAHostThreadAreWholeBeforeTheMessageThreadTouchesThem)
{
    // The parameter state's timer and the device link's posted work start in the constructor;
    // the sanitized build catches either meeting a half-built tree.
    std::atomic<int> loopTurns { 0 };

    for (int round = 0; round < 10; ++round)
    {
        std::unique_ptr<QAW::PluginProcessor> processor;
        onHostThreadWhileTheLoopRuns (loopTurns, [&] { processor = std::make_unique<QAW::PluginProcessor>(); });
        ASSERT_NE (processor, nullptr);
        TestSupport::pumpFor (20);
    }
}
} // namespace
