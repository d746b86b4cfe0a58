#pragma once

#include "platform/Ipv4Address.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

namespace QAW
{
/** What the parameter listener needs to know about the unit, readable on any thread.

    The listener runs on whichever thread changed a value, the host's audio thread included,
    where the device tree (which has no lock) must not be read and nothing may allocate. This
    object follows the tree on the thread that changes it and keeps atomic copies: the unit's
    address, its HTTP port, the initial-synchronisation flag and which knobs the unit reports as
    overridden at its front panel.

    Owned by the processor; built and destroyed on the thread that owns the tree.
*/
class UnitLinkMirror final : private juce::ValueTree::Listener
{
public:
    static constexpr int numKnobs = 8;

    explicit UnitLinkMirror (juce::ValueTree& deviceTree);
    ~UnitLinkMirror() override;

    /** Any thread: the unit's address; nullopt while DEVICE_IP holds no usable address. */
    [[nodiscard]] std::optional<platform::Ipv4Address> unitAddress() const noexcept;

    /** Any thread: HTTP_PORT, 80 when absent. */
    [[nodiscard]] int httpPort() const noexcept { return port.load (std::memory_order_relaxed); }

    /** Any thread: PLUGIN_INIT. */
    [[nodiscard]] bool isInitialSyncRunning() const noexcept { return initialSync.load (std::memory_order_relaxed); }

    /** Any thread: whether the unit flags knob (0 to 7) as overridden; false for other numbers. */
    [[nodiscard]] bool isOverridden (int knob) const noexcept;

private:
    void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { refreshOverrideMask(); }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { refreshOverrideMask(); }
    void valueTreeRedirected (juce::ValueTree&) override { refreshAll(); }

    void refreshAll();
    void refreshAddress();
    void refreshPort();
    void refreshInitialSync();
    void refreshOverrideMask();

    juce::ValueTree& deviceTree;
    std::atomic<std::uint32_t> address { 0 }; // host order; 0 = none (0.0.0.0 is never a unit)
    std::atomic<int> port { 80 };
    std::atomic<bool> initialSync { false };
    std::atomic<std::uint32_t> overrideMask { 0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UnitLinkMirror)
};
} // namespace QAW
