/*
 * Exercises the process-wide registry of plugin instances, obtained as a shared pointer from
 * InstanceRegistry::get. The tests cover registration order, which callbacks a notification
 * reaches, removal while callbacks run on other threads, and how long the registry lives. Fake
 * addresses replace processors in the first three tests. The lifetime tests build real
 * PluginProcessor objects, which are expected to register on construction and leave on
 * destruction. Each test reuses one registry across its cases, so a removal in one case carries
 * into the later ones.
 */
#include <gtest/gtest.h>

#include "processor/InstanceRegistry.h"
#include "processor/PluginProcessor.h"
#include "support/MessagePump.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{
using QAW::InstanceRegistry;

// Records one callback invocation: which fake instance ran and the address, knob and value it
// received. Equality compares the float exactly, which works because the tests expect the same
// literal back.
struct Call
{
    int instance;
    juce::String deviceIp;
    int knobIndex;
    float value;

    bool operator== (const Call& other) const
    {
        return instance == other.instance && deviceIp == other.deviceIp && knobIndex == other.knobIndex && value == other.value;
    }
};

/** Stand-ins for processors: the registry only compares their addresses. */
const QAW::PluginProcessor* fakeInstance (int n)
{
    // Each n from 0 to 7 yields a distinct address inside this static array. The pointers are
    // never dereferenced, and n = 5 serves as a sender that was never registered.
    static char slots[8];
    return reinterpret_cast<const QAW::PluginProcessor*> (&slots[n]);
}
} // namespace

TEST (InstanceRegistry, NotifiesEveryOtherInstanceInRegistrationOrder)
{
    // The local shared pointer keeps this one registry alive for the whole test, even though no
    // real processor exists.
    auto registry = InstanceRegistry::get();
    std::vector<Call> calls;

    // Registers instances 0, 1 and 2 in that order. Each callback logs its own index, captured by
    // value, so the log shows who was called and in what order.
    for (int n = 0; n < 3; ++n)
        registry->addInstance (fakeInstance (n), [&calls, n] (const juce::String& ip, int knob, float value)
                               { calls.push_back ({ n, ip, knob, value }); });

    struct Case
    {
        const char* name;
        int removed;     // -1: none
        int sender;
        const char* ip;
        int expectedSize;
        std::vector<int> called;
    };

    // Cases run in sequence on the same registry. The fourth case removes instance 1, which leaves
    // size 2 for the fifth, so the unregistered sender 5 reaches only 0 and 2.
    const Case cases[] = {
        { "from the first", -1, 0, "192.0.2.2", 3, { 1, 2 } },
        { "from the middle", -1, 1, "192.0.2.2", 3, { 0, 2 } },
        { "an empty address calls nobody", -1, 0, "", 3, {} },
        { "the middle one gone, the others keep their order", 1, 2, "192.0.2.2", 2, { 0 } },
        { "a sender that is not registered calls everyone", -1, 5, "10.0.0.1", 2, { 0, 2 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        calls.clear();

        if (c.removed >= 0)
            registry->removeInstance (fakeInstance (c.removed));

        // The sender is never called back; every other instance gets the same knob 3 and value
        // 64.5.
        registry->notifyOtherInstances (fakeInstance (c.sender), c.ip, 3, 64.5f);

        std::vector<Call> expected;

        for (auto n : c.called)
            expected.push_back ({ n, c.ip, 3, 64.5f });

        EXPECT_EQ (registry->size(), c.expectedSize);
        EXPECT_EQ (calls, expected);
    }
}

TEST (InstanceRegistry, ACallbackMayChangeTheRegistryWhileItIsCalled)
{
    auto registry = InstanceRegistry::get();
    int calledSecond = 0, calledThird = 0;

    registry->addInstance (fakeInstance (0), {});
    registry->addInstance (fakeInstance (1), [&] (const juce::String&, int, float)
                           {
                               // Its own entry, from inside its own call, and a sibling's from
                               // another thread, as a host may destroy an instance anywhere.
                               registry->removeInstance (fakeInstance (1));
                               // The other thread's removal must return while this callback still
                               // runs, so removing one instance cannot wait for a different
                               // instance's call. The removal just above must not wait for the
                               // very call it runs inside, or this would deadlock.
                               std::thread ([&] { registry->removeInstance (fakeInstance (2)); }).join();
                               ++calledSecond;
                           });
    registry->addInstance (fakeInstance (2), [&] (const juce::String&, int, float) { ++calledThird; });
    registry->addInstance (fakeInstance (3), {});

    registry->notifyOtherInstances (fakeInstance (0), "192.0.2.2", 1, 1.0f);

    EXPECT_EQ (calledSecond, 1);
    EXPECT_EQ (calledThird, 0) << "an instance gone before its turn is not called";
    // Removing 1 and 2 leaves only instances 0 and 3.
    EXPECT_EQ (registry->size(), 2);
}

TEST (InstanceRegistry, ARemovalReturnsOnlyOnceNoCallIntoThatInstanceRunsOrCanStart)
{
    using namespace std::chrono_literals;

    // What a sibling's callback reaches: gone (freed) once the sibling has left the registry,
    // as a processor's members are once its destructor has removed its entry.
    struct Sibling
    {
        std::atomic<int> calls { 0 };
    };

    auto registry = InstanceRegistry::get();
    auto slow = std::make_unique<Sibling>();
    auto next = std::make_unique<Sibling>();
    std::atomic<bool> slowEntered { false }, slowMayEnd { false }, slowRemoved { false };
    std::atomic<bool> nextCalledAfterRemoval { false }, nextRemoved { false };

    registry->addInstance (fakeInstance (0), {});
    // Instance 1's callback spins until released. The 10 s deadline keeps a failing registry from
    // hanging the test forever.
    registry->addInstance (fakeInstance (1), [&, sibling = slow.get()] (const juce::String&, int, float)
                           {
                               slowEntered = true;

                               for (const auto deadline = std::chrono::steady_clock::now() + 10s;
                                    ! slowMayEnd && std::chrono::steady_clock::now() < deadline;)
                                   std::this_thread::yield();

                               ++sibling->calls;
                           });
    registry->addInstance (fakeInstance (2), [&, sibling = next.get()] (const juce::String&, int, float)
                           {
                               // Records whether this call began after instance 2's removal had
                               // returned. Soon after that point next is freed, so a late call
                               // would also touch freed memory.
                               nextCalledAfterRemoval = nextRemoved.load();
                               ++sibling->calls;
                           });

    // Notification runs on its own thread, so it can be held inside instance 1's callback while
    // this thread removes entries.
    std::thread notifier ([&] { registry->notifyOtherInstances (fakeInstance (0), "192.0.2.2", 1, 1.0f); });
    ASSERT_TRUE (TestSupport::pumpUntil ([&] { return slowEntered.load(); }));

    // The slow one leaves while its call runs: its removal waits for the call to end.
    std::thread slowLeaves ([&]
    {
        registry->removeInstance (fakeInstance (1));
        slowRemoved = true;
    });

    // The next one leaves before its turn: its call must never start, and what it owns goes.
    registry->removeInstance (fakeInstance (2));
    nextRemoved = true;
    next.reset();

    // For 200 ms the removal must stay blocked, because the slow callback is still spinning;
    // pumpUntil returning false shows that it did.
    EXPECT_FALSE (TestSupport::pumpUntil ([&] { return slowRemoved.load(); }, 200))
        << "the removal returned while a call into that instance still ran";

    // Only after the callback ends may the blocked removal return and the object its callback
    // reached be freed.
    slowMayEnd = true;
    slowLeaves.join();
    slow.reset();
    notifier.join();

    EXPECT_FALSE (nextCalledAfterRemoval);
    // Only instance 0, which never had a callback, is left.
    EXPECT_EQ (registry->size(), 1);
}

TEST (InstanceRegistry, LivesFromTheFirstProcessorToTheLast)
{
    // Holds the registry weakly, so the test can see it expire once the last processor is gone.
    // While any processor lives, lock() must still succeed, so the processors keep their own
    // share.
    std::weak_ptr<InstanceRegistry> first;

    {
        QAW::PluginProcessor a;
        first = InstanceRegistry::get();
        EXPECT_EQ (first.lock()->size(), 1);

        {
            QAW::PluginProcessor b;
            EXPECT_EQ (InstanceRegistry::get(), first.lock());
            EXPECT_EQ (first.lock()->size(), 2);
        }

        EXPECT_EQ (first.lock()->size(), 1);
    }

    EXPECT_TRUE (first.expired());

    // A processor built afterwards gets a fresh registry in which it is the only entry.
    QAW::PluginProcessor c;
    const auto second = InstanceRegistry::get();
    EXPECT_EQ (second->size(), 1);
}

TEST (InstanceRegistry, ThreadsRacingForTheFirstRegistryShareOne)
{
    constexpr int threads = 8;

    // Twenty rounds raise the chance of hitting the race. Each round's pointers are dropped when
    // obtained goes out of scope, so a later round can race to create a new registry.
    for (int round = 0; round < 20; ++round)
    {
        // Acts as a countdown barrier: each worker decrements it and spins until all eight have
        // done so, so their get calls start as close together as possible.
        std::atomic<int> waiting { threads };
        std::vector<std::shared_ptr<InstanceRegistry>> obtained (threads);
        std::vector<std::thread> workers;

        for (int t = 0; t < threads; ++t)
            workers.emplace_back ([&, t]
            {
                --waiting;

                while (waiting.load() > 0)
                    std::this_thread::yield();

                obtained[(size_t) t] = InstanceRegistry::get();
            });

        for (auto& worker : workers)
            worker.join();

        for (const auto& registry : obtained)
            EXPECT_EQ (registry, obtained.front());
    }
}
