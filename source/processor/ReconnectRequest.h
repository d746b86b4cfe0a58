#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace QAW
{
class PluginProcessor;

/** What a reconnect attempt knows of the device tree: taken on the message thread when the
    attempt is kicked and copied into the pool job, so that the attempt never reads the tree. */
struct ReconnectRequest
{
    juce::String deviceIp;
    juce::String serial;
    juce::String slaveConnectedIp;
    juce::String heldSerial;
    int instanceCount = 0;
    juce::WeakReference<PluginProcessor> owner;

    std::uint64_t attempt = 0;   // which attempt this is: only its own end clears its flight
    std::uint64_t choice = 0;    // the user's choice it serves: a later choice makes its unit stale
    juce::String chosenAddress;  // the address that choice names, if any: the unit looked for there
};

/** A unit an attempt has chosen: its address and serial, and the result of the TCP test the
    attempt made on its pool thread so that the apply step does not block the message thread. */
struct ChosenUnit
{
    juce::String ip;
    juce::String serial;
    int dataPort = 0; // the UDP port of its data stream, from "/info"; below 1 when it named none
    bool acceptsTcp = false;
    std::uint64_t attempt = 0; // as in the request it answers
    std::uint64_t choice = 0;
};
} // namespace QAW
