/*
 * Keeps atomic copies of four device-tree facts so that any thread can read them without touching
 * the tree. The constructor fills every copy before it starts listening, and each later change
 * refreshes only the copy it touches. Any added or removed child rebuilds the whole override mask.
 * Readers use relaxed loads, so each value is read on its own, never as a matched set.
 */
#include "processor/UnitLinkMirror.h"

#include "link/DeviceTreeIdentifiers.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

UnitLinkMirror::UnitLinkMirror (juce::ValueTree& tree) : deviceTree (tree)
{
    // Filled before listening, so no reader sees the zero defaults once construction returns.
    refreshAll();
    deviceTree.addListener (this);
}

UnitLinkMirror::~UnitLinkMirror()
{
    deviceTree.removeListener (this);
}

std::optional<platform::Ipv4Address> UnitLinkMirror::unitAddress() const noexcept
{
    const auto hostOrder = address.load (std::memory_order_relaxed);

    if (hostOrder == 0)
        return std::nullopt;

    return platform::Ipv4Address { hostOrder };
}

bool UnitLinkMirror::isOverridden (int knob) const noexcept
{
    // The range test comes first because shifting 1u by 8 or more, or by a negative count, would
    // not give a bit of the mask.
    return knob >= 0 && knob < numKnobs && (overrideMask.load (std::memory_order_relaxed) & (1u << knob)) != 0;
}

void UnitLinkMirror::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    // Override records sit below parameter entries, so any change to one rebuilds the whole mask.
    if (changed.hasType (ids::MANUAL_OVERRIDE))
    {
        refreshOverrideMask();
        return;
    }

    // Entries of the device list carry a DEVICE_IP of their own; only the root's counts.
    if (changed != deviceTree)
        return;

    if (property == ids::DEVICE_IP)
        refreshAddress();
    else if (property == ids::HTTP_PORT)
        refreshPort();
    else if (property == ids::PLUGIN_INIT)
        refreshInitialSync();
}

void UnitLinkMirror::refreshAll()
{
    refreshAddress();
    refreshPort();
    refreshInitialSync();
    refreshOverrideMask();
}

void UnitLinkMirror::refreshAddress()
{
    const auto parsed = platform::Ipv4Address::parse (deviceTree[ids::DEVICE_IP].toString());
    address.store (parsed ? parsed->hostOrder : 0u, std::memory_order_relaxed);
}

void UnitLinkMirror::refreshPort()
{
    const auto& value = deviceTree[ids::HTTP_PORT];
    // A missing property reads as void and gives 80, while a present one is converted even when it
    // is not a number.
    port.store (value.isVoid() ? 80 : (int) value, std::memory_order_relaxed);
}

void UnitLinkMirror::refreshInitialSync()
{
    initialSync.store ((bool) deviceTree[ids::PLUGIN_INIT], std::memory_order_relaxed);
}

void UnitLinkMirror::refreshOverrideMask()
{
    std::uint32_t mask = 0;

    for (int knob = 0; knob < numKnobs; ++knob)
    {
        // Knob 3 looks for the child whose "id" is "3"; with no such child, the lookups below give
        // empty trees that read as false.
        const auto param = deviceTree.getChildWithProperty ("id", juce::String (knob));
        const auto record = param.getChildWithName (ids::MANUAL_OVERRIDE);

        if ((bool) record[ids::MANUAL_OVERRIDE])
            mask |= 1u << knob;
    }

    overrideMask.store (mask, std::memory_order_relaxed);
}
} // namespace QAW
