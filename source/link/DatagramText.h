#pragma once

#include <juce_core/juce_core.h>

namespace QAW
{
/** A datagram's bytes as text, up to the first 0 byte. The unit sends ASCII, but its ports are
    open to anyone on the network: bytes that are not canonical UTF-8 are taken one character per
    byte (Latin-1) rather than handed to a decoder that asserts on them. A character spelt with
    more bytes than it needs passes the framework's own check, and cutting a string that holds
    one writes past the end of the piece cut. Any thread. */
juce::String textOfDatagram (const char* bytes, int numBytes);
} // namespace QAW
