#include <gtest/gtest.h>

#include "processor/InstanceRegistry.h"
#include "processor/PluginProcessor.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using QAW::InstanceRegistry;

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
    static char slots[8];
    return reinterpret_cast<const QAW::PluginProcessor*> (&slots[n]);
}
} // namespace

TEST (InstanceRegistry, NotifiesEveryOtherInstanceInRegistrationOrder)
{
    auto registry = InstanceRegistry::get();
    std::vector<Call> calls;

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

        registry->notifyOtherInstances (fakeInstance (c.sender), c.ip, 3, 64.5f);

        std::vector<Call> expected;

        for (auto n : c.called)
            expected.push_back ({ n, c.ip, 3, 64.5f });

        EXPECT_EQ (registry->size(), c.expectedSize);
        EXPECT_EQ (calls, expected);
    }
}

TEST (InstanceRegistry, ACallbackMayLeaveTheRegistryWhileItIsCalled)
{
    auto registry = InstanceRegistry::get();
    int calledSecond = 0;

    registry->addInstance (fakeInstance (0), {});
    registry->addInstance (fakeInstance (1), [&] (const juce::String&, int, float)
                           {
                               // From another thread, as a host may destroy an instance anywhere.
                               std::thread ([&] { registry->removeInstance (fakeInstance (1)); }).join();
                               ++calledSecond;
                           });
    registry->addInstance (fakeInstance (2), {});

    registry->notifyOtherInstances (fakeInstance (0), "192.0.2.2", 1, 1.0f);

    EXPECT_EQ (calledSecond, 1);
    EXPECT_EQ (registry->size(), 2);
}

TEST (InstanceRegistry, LivesFromTheFirstProcessorToTheLast)
{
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

    QAW::PluginProcessor c;
    const auto second = InstanceRegistry::get();
    EXPECT_EQ (second->size(), 1);
}

TEST (InstanceRegistry, ThreadsRacingForTheFirstRegistryShareOne)
{
    constexpr int threads = 8;

    for (int round = 0; round < 20; ++round)
    {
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
