#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** One unit found on the network. */
struct DeviceListEntry
{
    juce::String ip;      ///< dotted IPv4 address, taken from the sender of the unit's reply
    juce::String serial;  ///< as the unit reported it, normally 10 characters

    bool operator== (const DeviceListEntry& other) const { return ip == other.ip && serial == other.serial; }
    bool operator!= (const DeviceListEntry& other) const { return ! operator== (other); }
};

/** Units in the order they were found. */
using DeviceList = std::vector<DeviceListEntry>;
