#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace QAW
{
/** What the connection manager knows beyond the device tree: whether a reconnect attempt or a
    discovery sweep is on its way, which choice of the user the attempts serve, when the timer
    last kicked and swept, which unit's settings the instance holds, and whether held values wait
    to be pushed to that unit.

    Every rule about these lives here, so that no other part of the processor flips a flag or
    rewrites the held serial on its own. The device tree itself stays with the processor.

    Owned by the processor; each member says which threads may use it.
*/
class ConnectionState
{
public:
    //==============================================================================
    /** Message thread (a kick): the number of the attempt that is now on its way, or 0 when
        one was on its way already. */
    [[nodiscard]] std::uint64_t beginAttempt() noexcept;

    /** Any thread: that attempt has ended, found nothing, or its apply step is done. An attempt
        that a newer one has replaced ends nothing: the newer one is still on its way. */
    void endAttempt (std::uint64_t attempt) noexcept;

    /** Any thread. */
    [[nodiscard]] bool isAttemptInFlight() const noexcept { return attemptInFlight.load() != 0; }

    //==============================================================================
    /** Message thread: the user chose a unit (an address typed or picked, with its serial when
        known) or searches again (a rescan, confirming the held serial, if any). Attempts kicked
        before serve an older choice; the next kick starts one of its own, even while an older
        one still runs (it queues behind it). */
    void choose (const juce::String& address, const juce::String& serial);

    /** Message thread: the number of the user's last choice, for the attempt kicked now. */
    [[nodiscard]] std::uint64_t currentChoice() const noexcept { return choice.number; }

    /** Message thread: the address that the last choice names, when it names one. */
    [[nodiscard]] const juce::String& chosenAddress() const noexcept { return choice.address; }

    /** Message thread: whether a unit an attempt found for choiceNumber comes too late: a later
        choice was made, and the unit is not the one that choice confirms. */
    [[nodiscard]] bool isStale (std::uint64_t choiceNumber, const juce::String& address, const juce::String& serial) const;

    /** Message thread: an apply step put a unit in use since the user's last choice. */
    void noteChoiceServed() noexcept { choice.served = true; }
    [[nodiscard]] bool isChoiceServed() const noexcept { return choice.served; }

    /** Message thread: the apply step writes the chosen unit into the tree meanwhile, so the
        processor's own reaction to that DEVICE_IP write must not kick another attempt. */
    void setApplyingUnit (bool applying) noexcept { applyingUnit = applying; }
    [[nodiscard]] bool isApplyingUnit() const noexcept { return applyingUnit; }

    //==============================================================================
    /** Message thread: true when no sweep was on its way, and one now is. */
    [[nodiscard]] bool beginSweep() noexcept { return ! sweepInFlight.exchange (true); }

    /** Any thread (the sweep's pool job). */
    void endSweep() noexcept { sweepInFlight.store (false); }

    /** Any thread. */
    [[nodiscard]] bool isSweepInFlight() const noexcept { return sweepInFlight.load(); }

    //==============================================================================
    /** Message thread (the timer): whether a kick is due at nowMs (monotonic milliseconds);
        when it is, the kick is noted at nowMs, whether it then passes its gates or not. */
    [[nodiscard]] bool takeKickIfDue (std::int64_t nowMs) noexcept;

    /** Message thread: the timer's next tick kicks, however recently it kicked. */
    void kickAtNextTick() noexcept { lastKickMs = 0; }

    /** Message thread: a unit was applied whose stream has not been heard yet; unless it is heard
        by dueMs (monotonic milliseconds), the timer asks once whether the unit is still there. */
    void expectStreamBy (std::int64_t dueMs) noexcept { streamDueMs = dueMs; }

    /** Message thread: the stream was heard, or its watchers check the unit anyway. */
    void stopExpectingStream() noexcept { streamDueMs = 0; }

    /** Message thread (the timer): true once when the unit's stream was expected by nowMs. */
    [[nodiscard]] bool takeSilentUnitCheckIfDue (std::int64_t nowMs) noexcept;

    /** Message thread (the timer): whether a sweep is due at nowMs; when it is, the next one is
        planned 15 s plus a random 0 to 5 s later. */
    [[nodiscard]] bool takeSweepIfDue (std::int64_t nowMs);

    //==============================================================================
    /** Any thread: the serial of the unit whose settings the instance holds; empty when it
        holds none. A reconnect applies only that unit while one is held. */
    [[nodiscard]] juce::String heldSerial() const;

    /** Any thread: the instance now holds the settings of serial (empty: of no unit). Values
        waiting for another unit are dropped: they never go to a unit they were not meant for. */
    void hold (const juce::String& serial);

    /** Any thread: holds serial unless some unit is held already. */
    void holdIfNone (const juce::String& serial);

    /** Any thread: true when a unit is held and it is not the one with serial. */
    [[nodiscard]] bool holdsAnotherThan (const juce::String& serial) const;

    //==============================================================================
    /** Any thread: the instance's values go to the unit with serial once it is applied, and to
        no other unit. */
    void pushWhenApplied (const juce::String& serial);

    /** Any thread: no values wait for any unit. */
    void dropPendingPush();

    /** Any thread: whether values wait for the unit with serial. */
    [[nodiscard]] bool isPushPendingFor (const juce::String& serial) const;

    /** Any thread: true once when values wait for the unit with serial; they no longer wait. */
    [[nodiscard]] bool takePendingPush (const juce::String& serial);

    static constexpr int reconnectIntervalMs = 5000;
    static constexpr int sweepIntervalMs = 15000;
    static constexpr int sweepJitterRangeMs = 5000;

private:
    // The number of the attempt on its way, 0 for none. Set by a kick on the message thread;
    // cleared by that attempt on its pool thread or by its apply step, and by a new choice of the
    // user, which lets a second attempt queue.
    std::atomic<std::uint64_t> attemptInFlight { 0 };

    // Message thread only.
    std::uint64_t lastAttempt = 0;

    // Message thread only: the user's last choice and the unit it confirms (by serial when
    // known, else by address; neither after a rescan that holds no unit).
    struct Choice
    {
        std::uint64_t number = 0;
        juce::String address, serial;
        bool served = false;
    };

    Choice choice;

    // Message thread only.
    bool applyingUnit = false;

    // Set on the message thread, cleared by the sweep's pool job.
    std::atomic<bool> sweepInFlight { false };

    // Message thread only (the timer, and the steps that let a unit go). Monotonic
    // milliseconds; 0 means "kick at the next tick".
    std::int64_t lastKickMs = 0;
    std::int64_t lastSweepMs = 0;
    std::int64_t sweepJitterMs = 0;
    std::int64_t streamDueMs = 0; // 0: no unit waits to be heard

    // Any thread, under serialMutex, which is held only around these two and never while
    // calling out.
    mutable std::mutex serialMutex;
    juce::String held;
    juce::String pushPendingFor; // serial of the unit the waiting values belong to; empty: none
};
} // namespace QAW
