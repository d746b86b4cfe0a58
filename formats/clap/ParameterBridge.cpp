/*
 * Exposes the processor's parameters as CLAP parameters with stable ids, plus a host bypass switch
 * that the processor does not have. Each Entry ties an id to a parameter and carries pending bits:
 * the processor's listener callbacks set them, and collectPluginChanges turns them into gesture
 * and value events for the host. Host events go the other way in applyHostEvents, inside a
 * ScopedHostChange, so the listener calls they trigger are not sent back. The bypass entry is
 * last, has no parameter, and keeps its value in hostBypassed.
 */
#include "ParameterBridge.h"

#include <cmath>
#include <cstring>
#include <set>

namespace ClapLayer
{
namespace
{
// Bits of an entry's pending mask; they are sent as begin, value, end, whatever order they were
// set in.
enum Pending : uint32_t
{
    gestureBegins = 1u << 0,
    valueChanged = 1u << 1,
    gestureEnds = 1u << 2,
};

// Which bridge is applying the host's own changes on this thread (plain pointer: nothing to
// destroy at thread exit, so the module can still be unloaded).
thread_local const ParameterBridge* bridgeApplyingHostChange = nullptr;

// A parameter without an id falls back to its index as text, which idForText maps back to that
// number.
juce::String idTextOf (juce::AudioProcessorParameter& parameter)
{
    if (auto* withId = dynamic_cast<juce::HostedAudioProcessorParameter*> (&parameter))
        return withId->getParameterID();

    return juce::String (parameter.getParameterIndex());
}

void copyText (const juce::String& text, char* destination, std::size_t capacity)
{
    if (capacity == 0)
        return;

    // Stops at a whole character, always terminated.
    text.copyToUTF8 (destination, capacity);
}
} // namespace

// pending is atomic because its bits are set by listener callbacks and drained by
// collectPluginChanges, with fetch_or and exchange, possibly on different threads.
struct ParameterBridge::Entry
{
    clap_id id = CLAP_INVALID_ID;
    juce::AudioProcessorParameter* parameter = nullptr; // null for the host's bypass switch
    juce::RangedAudioParameter* ranged = nullptr;
    std::atomic<uint32_t> pending { 0 };
};

// Text in plain decimal form, with no sign or leading zero and below 0x80000000, becomes that
// number: "42" gives 42, while "042" and "3000000000" are hashed. Other text is hashed byte by
// byte with the top bit set, so it never collides with a plain number. The one hash equal to
// CLAP_INVALID_ID moves one below it.
clap_id ParameterBridge::idForText (const juce::String& text) noexcept
{
    const auto isPlainNumber = text.isNotEmpty() && text.length() <= 10 && text.containsOnly ("0123456789")
                               && (text == "0" || ! text.startsWithChar ('0'));

    if (isPlainNumber)
    {
        const auto number = text.getLargeIntValue();

        if (number < (juce::int64) 0x80000000)
            return (clap_id) number;
    }

    uint32_t hash = 2166136261u;

    for (auto* byte = text.toRawUTF8(); *byte != 0; ++byte)
        hash = (hash ^ (uint8_t) *byte) * 16777619u;

    hash |= 0x80000000u;
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

ParameterBridge::ParameterBridge (juce::AudioProcessor& processorToWrap, ChangesPending onChangesPending)
    : processor (processorToWrap), changesPending (std::move (onChangesPending))
{
    for (auto* parameter : processor.getParameters())
    {
        auto entry = std::make_unique<Entry>();
        entry->id = idForText (idTextOf (*parameter));
        entry->parameter = parameter;
        entry->ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        entries.push_back (std::move (entry));
    }

    // The bypass entry goes after all processor parameters, so entry i is the parameter with index
    // i, and markPending can exclude the last entry.
    auto bypass = std::make_unique<Entry>();
    bypass->id = hostBypassId;
    entries.push_back (std::move (bypass));

    processor.addListener (this);
}

ParameterBridge::~ParameterBridge()
{
    processor.removeListener (this);
}

// False when any id is CLAP_INVALID_ID or two entries share an id, which two hashed texts can.
bool ParameterBridge::hasDistinctIds() const noexcept
{
    std::set<clap_id> seen;

    for (const auto& entry : entries)
        if (entry->id == CLAP_INVALID_ID || ! seen.insert (entry->id).second)
            return false;

    return true;
}

// The first pass prefers the entry the cookie names and the second falls back to the id alone, so
// a wrong cookie never selects an entry with another id.
const ParameterBridge::Entry* ParameterBridge::find (clap_id id, void* cookie) const noexcept
{
    // A cookie is only ever one of ours, but a host may hand back a stale or foreign one.
    for (const auto& entry : entries)
        if (entry.get() == cookie && entry->id == id)
            return entry.get();

    for (const auto& entry : entries)
        if (entry->id == id)
            return entry.get();

    return nullptr;
}

bool ParameterBridge::getInfo (uint32_t index, clap_param_info_t& info) const
{
    if (index >= entries.size())
        return false;

    const auto& entry = *entries[index];
    info = {};
    info.id = entry.id;
    info.cookie = const_cast<Entry*> (&entry);

    if (entry.parameter == nullptr)
    {
        info.flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
        copyText ("Bypass", info.name, sizeof (info.name));
        info.min_value = 0.0;
        info.max_value = 1.0;
        info.default_value = 0.0;
        return true;
    }

    const auto& parameter = *entry.parameter;
    // The name is asked for in at most CLAP_NAME_SIZE - 1 characters, and copyText cuts it again
    // at a whole UTF-8 character.
    copyText (parameter.getName (CLAP_NAME_SIZE - 1), info.name, sizeof (info.name));

    if (parameter.isAutomatable())
        info.flags |= CLAP_PARAM_IS_AUTOMATABLE;

    if (entry.ranged != nullptr)
    {
        const auto& range = entry.ranged->getNormalisableRange();
        info.min_value = range.start;
        info.max_value = range.end;
        info.default_value = range.convertFrom0to1 (parameter.getDefaultValue());

        // CLAP truncates the values of stepped parameters to integers.
        const auto integral = [] (float v) { return std::floor (v) == v; };

        // A parameter is stepped only when every whole number in its range is a valid value. A
        // discrete 0 to 4 with interval 1 qualifies and a 0 to 1 with interval 0.5 does not; a
        // boolean with whole ends always does.
        if ((parameter.isBoolean() || parameter.isDiscrete()) && integral (range.start) && integral (range.end)
            && (range.interval == 0.0f || range.interval == 1.0f || parameter.isBoolean()))
            info.flags |= CLAP_PARAM_IS_STEPPED;
    }
    else
    {
        info.max_value = 1.0;
        info.default_value = parameter.getDefaultValue();
    }

    return true;
}

double ParameterBridge::plainValueOf (const Entry& entry) const noexcept
{
    // The bypass reports 1 or 0; every other entry reports its plain value in its range's units,
    // or the normalised value when it has no range.
    if (entry.parameter == nullptr)
        return isHostBypassed() ? 1.0 : 0.0;

    const auto normalised = entry.parameter->getValue();
    return entry.ranged != nullptr ? (double) entry.ranged->convertFrom0to1 (normalised) : (double) normalised;
}

bool ParameterBridge::getValue (clap_id id, double& value) const
{
    if (auto* entry = find (id))
    {
        value = plainValueOf (*entry);
        return true;
    }

    return false;
}

bool ParameterBridge::valueToText (clap_id id, double value, char* display, uint32_t size) const
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr || size == 0 || ! std::isfinite (value))
        return false;

    if (entry->parameter == nullptr)
    {
        copyText (value >= 0.5 ? "On" : "Off", display, size);
        return true;
    }

    // Host values are in range units; a parameter without a range is clamped to 0 to 1 instead.
    const auto normalised = entry->ranged != nullptr ? entry->ranged->convertTo0to1 ((float) value)
                                                     : juce::jlimit (0.0f, 1.0f, (float) value);
    copyText (entry->parameter->getText (normalised, (int) size - 1), display, size);
    return true;
}

bool ParameterBridge::textToValue (clap_id id, const char* display, double& value) const
{
    const auto* entry = find (id);

    if (entry == nullptr || display == nullptr)
        return false;

    const auto text = juce::String::fromUTF8 (display).trim();

    if (entry->parameter == nullptr)
    {
        // "On", or any text that reads as a non-zero integer, means bypassed; everything else,
        // unreadable text included, means off.
        value = (text.equalsIgnoreCase ("on") || text.getIntValue() != 0) ? 1.0 : 0.0;
        return true;
    }

    const auto normalised = entry->parameter->getValueForText (text);
    value = entry->ranged != nullptr ? (double) entry->ranged->convertFrom0to1 (normalised) : (double) normalised;
    return true;
}

void ParameterBridge::applyHostEvents (const clap_input_events_t* events) noexcept
{
    if (events == nullptr)
        return;

    // setValue and the notifications below call markPending on this thread; this scope makes
    // markPending ignore those calls, so host changes are not echoed back.
    const ScopedHostChange hostChange (*this);

    for (uint32_t i = 0, n = events->size (events); i < n; ++i)
    {
        const auto* header = events->get (events, i);

        // Only core parameter-value events at least as large as their struct are read; every other
        // event is skipped.
        if (header == nullptr || header->space_id != CLAP_CORE_EVENT_SPACE_ID || header->type != CLAP_EVENT_PARAM_VALUE
            || header->size < sizeof (clap_event_param_value_t))
            continue;

        const auto& event = *reinterpret_cast<const clap_event_param_value_t*> (header);
        const auto* entry = find (event.param_id, event.cookie);

        if (entry == nullptr || ! std::isfinite (event.value))
            continue;

        if (entry->parameter == nullptr)
        {
            hostBypassed.store (event.value >= 0.5, std::memory_order_relaxed);
            continue;
        }

        const auto normalised = entry->ranged != nullptr ? entry->ranged->convertTo0to1 ((float) event.value)
                                                         : juce::jlimit (0.0f, 1.0f, (float) event.value);
        entry->parameter->setValue (normalised);
        entry->parameter->sendValueChangedMessageToListeners (normalised);
    }
}

void ParameterBridge::collectPluginChanges (const clap_output_events_t* events) noexcept
{
    if (events == nullptr)
        return;

    for (const auto& entry : entries)
    {
        // exchange takes and clears the bits in one step, so a bit set meanwhile waits for the
        // next call instead of being lost.
        const auto pending = entry->pending.exchange (0);

        if (pending == 0)
            continue;

        auto notDelivered = pending;

        const auto push = [&] (uint16_t type, uint32_t bit)
        {
            if ((pending & bit) == 0)
                return;

            bool pushed = false;

            if (type == CLAP_EVENT_PARAM_VALUE)
            {
                clap_event_param_value_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
                event.param_id = entry->id;
                event.cookie = entry.get();
                event.note_id = -1;
                event.port_index = event.channel = event.key = -1;
                event.value = plainValueOf (*entry);
                pushed = events->try_push (events, &event.header);
            }
            else
            {
                clap_event_param_gesture_t event {};
                event.header = { sizeof (event), 0, CLAP_CORE_EVENT_SPACE_ID, type, 0 };
                event.param_id = entry->id;
                pushed = events->try_push (events, &event.header);
            }

            if (pushed)
                notDelivered &= ~bit;
        };

        // Sent as begin, value, end, so a gesture that began and ended between two calls still
        // wraps its value.
        push (CLAP_EVENT_PARAM_GESTURE_BEGIN, gestureBegins);
        push (CLAP_EVENT_PARAM_VALUE, valueChanged);
        push (CLAP_EVENT_PARAM_GESTURE_END, gestureEnds);

        // A full queue keeps what it refused for the next call.
        if (notDelivered != 0)
            entry->pending.fetch_or (notDelivered);
    }
}

void ParameterBridge::markPending (int parameterIndex, uint32_t what) noexcept
{
    // Ignored while this bridge applies host changes on this thread, and for any index outside the
    // processor's parameters, which also keeps the bypass entry out.
    if (bridgeApplyingHostChange == this || ! juce::isPositiveAndBelow (parameterIndex, (int) entries.size() - 1))
        return;

    entries[(std::size_t) parameterIndex]->pending.fetch_or (what);

    if (changesPending)
        changesPending();
}

void ParameterBridge::audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float)
{
    markPending (parameterIndex, valueChanged);
}

void ParameterBridge::audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex)
{
    markPending (parameterIndex, gestureBegins);
}

void ParameterBridge::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex)
{
    markPending (parameterIndex, gestureEnds);
}

// Saves the bridge that was active before and restores it on destruction, so nested scopes for
// different bridges on one thread unwind in order.
ParameterBridge::ScopedHostChange::ScopedHostChange (const ParameterBridge& bridge) noexcept
    : previous (std::exchange (bridgeApplyingHostChange, &bridge))
{
}

ParameterBridge::ScopedHostChange::~ScopedHostChange()
{
    bridgeApplyingHostChange = previous;
}
} // namespace ClapLayer
