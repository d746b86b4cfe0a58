#include "processor/MessageThreadHold.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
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
    std::atomic<int> loopTurns { 0 };
    bool held = false;
    int turnsWhenHeld = -1, turnsBeforeRelease = -2;

    onHostThreadWhileTheLoopRuns (loopTurns, [&]
    {
        MessageThreadHold hold;
        held = hold.isHolding();
        turnsWhenHeld = loopTurns.load();
        std::this_thread::yield();
        turnsBeforeRelease = loopTurns.load();
    });

    EXPECT_TRUE (held);
    EXPECT_EQ (turnsWhenHeld, turnsBeforeRelease) << "the message loop went on while held";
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
