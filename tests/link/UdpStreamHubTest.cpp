#include <gtest/gtest.h>

#include "link/UdpStreamHub.h"
#include "support/MessagePump.h"
#include "support/SimulatedUnit.h"
#include "support/UdpProbes.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using QAW::UdpStreamHub;
using TestSupport::pumpFor;
using TestSupport::pumpUntil;

namespace
{
/** What the listeners of a test heard, in the order the receive thread called them. */
class CallLog
{
public:
    void add (std::string entry)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        entries.push_back (std::move (entry));
    }

    std::vector<std::string> get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return entries;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::string> entries;
};

class RecordingListener final : public UdpStreamHub::Listener
{
public:
    RecordingListener (std::string nameToUse, CallLog& logToUse) : name (std::move (nameToUse)), log (logToUse) {}

    void onDatagram (const juce::String& senderIp, const juce::String& text) override
    {
        log.add (name + " " + senderIp.toStdString() + " " + text.toStdString());

        const std::lock_guard<std::mutex> lock (mutex);
        texts.push_back (text);
    }

    void onPoll() override
    {
        ++polls;

        const std::lock_guard<std::mutex> lock (mutex);

        if (timingTicks)
            tickTimes.push_back (std::chrono::steady_clock::now());
    }

    /** The gaps between the next count + 1 ticks, as the receive thread saw them; fewer when
        the ticks do not come in time. */
    std::vector<std::chrono::steady_clock::duration> idleTickGaps (size_t count)
    {
        setTimingTicks (true);
        pumpUntil ([&]
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return tickTimes.size() > count;
        });
        setTimingTicks (false);

        const std::lock_guard<std::mutex> lock (mutex);
        std::vector<std::chrono::steady_clock::duration> gaps;

        for (size_t i = 1; i < tickTimes.size() && gaps.size() < count; ++i)
            gaps.push_back (tickTimes[i] - tickTimes[i - 1]);

        return gaps;
    }

    std::vector<juce::String> received() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return texts;
    }

    size_t count() const { return received().size(); }

    std::atomic<int> polls { 0 };

private:
    const std::string name;
    CallLog& log;
    void setTimingTicks (bool on)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        timingTicks = on;

        if (on)
            tickTimes.clear();
    }

    mutable std::mutex mutex;
    std::vector<juce::String> texts;
    bool timingTicks = false;
    std::vector<std::chrono::steady_clock::time_point> tickTimes;
};

/** Sends raw datagrams from the simulated unit (127.0.0.1) to a port of this machine. */
class Sender
{
public:
    bool send (const std::string& bytes, int port)
    {
        unit->setStreamDestination ("127.0.0.1", port);
        return unit->sendRawDatagram (bytes);
    }

private:
    std::unique_ptr<sim::Unit> unit = TestSupport::startLoopbackUnit();
};

std::string hubThreadName (int port)
{
    return "UDP Hub :" + std::to_string (port);
}

bool waitUntilBound (int port)
{
    return pumpUntil ([port] { return TestSupport::isUdpPortBound (port); });
}

juce::String fromCodePoints (std::initializer_list<juce::juce_wchar> codePoints)
{
    juce::String text;

    for (auto c : codePoints)
        text += juce::String::charToString (c);

    return text;
}
} // namespace

TEST (UdpStreamHub, ListenersOfOnePortShareItsThreadAndHearEveryDatagramInSubscriptionOrder)
{
    constexpr int port = 47001;
    constexpr int otherPort = 47002;
    auto hub = UdpStreamHub::get();
    ASSERT_EQ (hub, UdpStreamHub::get());

    CallLog log;
    RecordingListener first ("first", log), second ("second", log), elsewhere ("elsewhere", log);
    Sender sender;

    hub->subscribe (port, &first);
    hub->subscribe (port, &second);
    hub->subscribe (port, &first);
    hub->subscribe (otherPort, &elsewhere);
    ASSERT_TRUE (waitUntilBound (port));
    ASSERT_TRUE (waitUntilBound (otherPort));

    EXPECT_EQ (TestSupport::countThreadsNamed (hubThreadName (port)), 1);
    EXPECT_EQ (TestSupport::countThreadsNamed (hubThreadName (otherPort)), 1);

    for (const char* text : { "one", "two", "three" })
        ASSERT_TRUE (sender.send (text, port));

    ASSERT_TRUE (pumpUntil ([&] { return second.count() == 3; }));
    ASSERT_TRUE (pumpUntil ([&] { return first.polls >= 3 && second.polls >= 3; }));

    // The listener subscribed twice is in the list once; the other port's listener hears nothing.
    EXPECT_EQ (log.get(), (std::vector<std::string> { "first 127.0.0.1 one", "second 127.0.0.1 one",
                                                      "first 127.0.0.1 two", "second 127.0.0.1 two",
                                                      "first 127.0.0.1 three", "second 127.0.0.1 three" }));

    // With nothing arriving, each wait lasts about 100 ms before its tick. Timed on the receive
    // thread itself: no tick may come early, and a busy machine that delays some ticks leaves
    // the shortest gap at the interval.
    const auto gaps = second.idleTickGaps (10);
    ASSERT_EQ (gaps.size(), 10u);
    const auto shortestMs = std::chrono::duration<double, std::milli> (*std::min_element (gaps.begin(), gaps.end())).count();
    EXPECT_GE (shortestMs, UdpStreamHub::pollIntervalMs);
    EXPECT_LE (shortestMs, 2.0 * UdpStreamHub::pollIntervalMs);

    // One unsubscription removes it completely, and the port stays with the one left.
    hub->unsubscribe (port, &first);
    ASSERT_TRUE (sender.send ("four", port));
    ASSERT_TRUE (pumpUntil ([&] { return second.count() == 4; }));
    EXPECT_EQ (first.count(), 3u);
    EXPECT_EQ (log.get().back(), "second 127.0.0.1 four");

    hub->unsubscribe (port, &second);
    hub->unsubscribe (otherPort, &elsewhere);
}

TEST (UdpStreamHub, TheLastListenerTakesThePortAndTheThreadWithIt)
{
    constexpr int port = 47011;
    CallLog log;
    RecordingListener listener ("listener", log);
    Sender sender;
    auto hub = UdpStreamHub::get();

    // Nobody on the port: nothing to take away.
    hub->unsubscribe (port, &listener);

    for (int round = 1; round <= 2; ++round)
    {
        SCOPED_TRACE ("subscription " + std::to_string (round));
        hub->subscribe (port, &listener);
        ASSERT_TRUE (waitUntilBound (port));
        ASSERT_TRUE (sender.send ("round " + std::to_string (round), port));
        ASSERT_TRUE (pumpUntil ([&] { return listener.count() == (size_t) round; }));
        EXPECT_EQ (TestSupport::countThreadsNamed (hubThreadName (port)), 1);

        hub->unsubscribe (port, &listener);

        // The socket is closed by the time unsubscribe returns: a socket that shares nothing
        // can have the port at once.
        EXPECT_TRUE (TestSupport::ExclusiveUdpPort (port).isBound());
        EXPECT_TRUE (pumpUntil ([&] { return TestSupport::countThreadsNamed (hubThreadName (port)) == 0; }));

        const int pollsAfterUnsubscribe = listener.polls;
        pumpFor (3 * UdpStreamHub::pollIntervalMs);
        EXPECT_EQ (listener.polls, pollsAfterUnsubscribe);
    }

    // The hub itself goes with its last holder, stopping whatever is still subscribed.
    hub->subscribe (port, &listener);
    ASSERT_TRUE (waitUntilBound (port));
    const std::weak_ptr<UdpStreamHub> watched = hub;
    hub.reset();

    EXPECT_TRUE (watched.expired());
    EXPECT_TRUE (TestSupport::ExclusiveUdpPort (port).isBound());
    EXPECT_TRUE (pumpUntil ([&] { return TestSupport::countThreadsNamed (hubThreadName (port)) == 0; }));
}

TEST (UdpStreamHub, APortHeldElsewhereIsTakenOnceItIsReleased)
{
    constexpr int port = 47021;
    TestSupport::ExclusiveUdpPort holder (port);
    ASSERT_TRUE (holder.isBound());

    CallLog log;
    RecordingListener listener ("listener", log);
    Sender sender;
    auto hub = UdpStreamHub::get();
    hub->subscribe (port, &listener);

    // Several bind attempts' worth of time: an unbound port gives no ticks at all.
    pumpFor (3 * UdpStreamHub::bindRetryMs);
    EXPECT_EQ (listener.polls, 0);

    holder.release();
    ASSERT_TRUE (pumpUntil ([&] { return listener.polls > 0; }));
    ASSERT_TRUE (sender.send ("bound at last", port));
    ASSERT_TRUE (pumpUntil ([&] { return listener.count() == 1; }));
    EXPECT_EQ (listener.received().front(), "bound at last");

    hub->unsubscribe (port, &listener);
}

TEST (UdpStreamHub, DatagramBytesBecomeTextThatEndsAtAZeroByte)
{
    constexpr int port = 47031;
    CallLog log;
    RecordingListener listener ("listener", log);
    Sender sender;
    auto hub = UdpStreamHub::get();
    hub->subscribe (port, &listener);
    ASSERT_TRUE (waitUntilBound (port));

    struct Case
    {
        const char* name;
        std::string bytes;
        juce::String text;
    };

    const Case cases[] = {
        { "the unit's JSON", "{\"comp\": 1}", "{\"comp\": 1}" },
        { "a 0 byte ends the text", std::string ("abc\0def", 7), "abc" },
        { "a leading 0 byte leaves an empty text", std::string ("\0abc", 4), "" },
        { "two-byte UTF-8", "gr\xc3\xbcn", fromCodePoints ({ 'g', 'r', 0xfc, 'n' }) },
        { "four-byte UTF-8", "\xf0\x9f\x8e\xb5", fromCodePoints ({ 0x1f3b5 }) },
        // Anything that is not UTF-8 comes through one character per byte instead of tripping
        // the decoder.
        { "bytes that never start a character", "\xff\xfe", fromCodePoints ({ 0xff, 0xfe }) },
        { "a character cut off at the end", "ab\xc3", fromCodePoints ({ 'a', 'b', 0xc3 }) },
        { "a lead byte of five", "\xf8\x88\x80\x80\x80", fromCodePoints ({ 0xf8, 0x88, 0x80, 0x80, 0x80 }) },
        { "beyond the last code point", "\xf4\x90\x80\x80", fromCodePoints ({ 0xf4, 0x90, 0x80, 0x80 }) },
        { "a lone continuation byte", "a\x80z", fromCodePoints ({ 'a', 0x80, 'z' }) },
        { "invalid bytes before a 0 byte", std::string ("\xff\0\xfe", 3), fromCodePoints ({ 0xff }) },
        { "the largest IPv4 datagram arrives whole", std::string (65507, 'x'), juce::String::repeatedString ("x", 65507) },
    };

    size_t expectedCount = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (sender.send (c.bytes, port));
        ++expectedCount;
        ASSERT_TRUE (pumpUntil ([&] { return listener.count() == expectedCount; }));
        EXPECT_EQ (listener.received().back(), c.text);
    }

    hub->unsubscribe (port, &listener);
}

TEST (UdpStreamHub, APortLeftWhileDatagramsPourInClosesCleanly)
{
    constexpr int port = 47041;

    class CountingListener final : public UdpStreamHub::Listener
    {
    public:
        void onDatagram (const juce::String&, const juce::String&) override { ++datagrams; }
        void onPoll() override {}

        std::atomic<int> datagrams { 0 };
    };

    // Datagrams keep coming all the time, so the receive thread is as often as not reading
    // one at the moment its port is left.
    struct Flood
    {
        Flood()
            : thread ([this]
            {
                juce::DatagramSocket socket (false);

                while (! stop.load())
                {
                    socket.write ("127.0.0.1", port, "{}", 2);
                    std::this_thread::yield();
                }
            })
        {
        }

        ~Flood()
        {
            stop = true;
            thread.join();
        }

        std::atomic<bool> stop { false };
        std::thread thread;
    } flood;

    CountingListener listener;
    auto hub = UdpStreamHub::get();

    // Nothing here needs the message loop, and the more rounds, the more often the port is left
    // in the middle of a read.
    const auto heardOneMore = [&listener] (int before)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (listener.datagrams <= before && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();

        return listener.datagrams > before;
    };

    for (int round = 0; round < 200; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        hub->subscribe (port, &listener);
        ASSERT_TRUE (heardOneMore (listener.datagrams));

        // Left at a moment that has nothing to do with the receive thread's own steps.
        const auto leaveAt = std::chrono::steady_clock::now() + std::chrono::microseconds ((round * 37) % 200);

        while (std::chrono::steady_clock::now() < leaveAt)
            std::this_thread::yield();

        hub->unsubscribe (port, &listener);
        ASSERT_TRUE (TestSupport::ExclusiveUdpPort (port).isBound()) << "the port is free once unsubscribe returns";
    }
}
