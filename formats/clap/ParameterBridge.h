#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/events.h>
#include <clap/ext/params.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ClapLayer
{
/** The processor's parameters as a CLAP host sees them, plus the host's bypass switch.

    Ids: a parameter whose id text is a plain decimal number keeps that number (the unit's knob
    numbers); any other id text maps to a 32-bit FNV-1a hash with the top bit set, so the two
    kinds never meet. Both depend only on the id text, so sessions keep finding their parameters.
    Values travel in the parameter's own units (0 to 255 for a knob, 0 or 1 for a switch).

    Changes the processor makes itself (its window, the unit, a sibling instance) are collected
    lock-free from any thread and handed to the host as events by the next process or flush call;
    changes that came from the host are not echoed back.
*/
class ParameterBridge final : private juce::AudioProcessorListener
{
public:
    /** Told from any thread but the audio thread that changes wait for the host to collect. */
    using ChangesPending = std::function<void()>;

    ParameterBridge (juce::AudioProcessor& processorToWrap, ChangesPending onChangesPending);
    ~ParameterBridge() override;

    /** The id of the host's bypass switch, which the processor does not have itself. */
    static constexpr clap_id hostBypassId = 0x62797073;

    static clap_id idForText (const juce::String& parameterIdText) noexcept;

    /** False when two parameters would share an id, so that hosts could mix them up. */
    bool hasDistinctIds() const noexcept;

    uint32_t count() const noexcept { return (uint32_t) entries.size(); }
    bool getInfo (uint32_t index, clap_param_info_t& info) const;
    bool getValue (clap_id id, double& value) const;
    bool valueToText (clap_id id, double value, char* display, uint32_t size) const;
    bool textToValue (clap_id id, const char* display, double& value) const;

    /** Applies the host's parameter events. Audio thread while active, else main thread. */
    void applyHostEvents (const clap_input_events_t* events) noexcept;

    /** Hands the host every change the processor made since the last call. */
    void collectPluginChanges (const clap_output_events_t* events) noexcept;

    bool isHostBypassed() const noexcept { return hostBypassed.load (std::memory_order_relaxed); }

    /** As a restored state has it. Main thread; the audio thread sees it at its next call. */
    void setHostBypassed (bool bypassed) noexcept { hostBypassed.store (bypassed, std::memory_order_relaxed); }

    /** Changes made on this thread while it lives are the host's own, e.g. a state it restores. */
    class ScopedHostChange
    {
    public:
        explicit ScopedHostChange (const ParameterBridge& bridge) noexcept;
        ~ScopedHostChange();

        ScopedHostChange (const ScopedHostChange&) = delete;
        ScopedHostChange& operator= (const ScopedHostChange&) = delete;

    private:
        const ParameterBridge* previous;
    };

private:
    struct Entry;

    const Entry* find (clap_id id, void* cookie = nullptr) const noexcept;
    double plainValueOf (const Entry& entry) const noexcept;
    void markPending (int parameterIndex, uint32_t what) noexcept;

    void audioProcessorParameterChanged (juce::AudioProcessor*, int parameterIndex, float) override;
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int parameterIndex) override;
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}

    juce::AudioProcessor& processor;
    ChangesPending changesPending;
    std::vector<std::unique_ptr<Entry>> entries;
    std::atomic<bool> hostBypassed { false };
};
} // namespace ClapLayer
