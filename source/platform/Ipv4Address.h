#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

namespace platform
{
/** A unicast or broadcast IPv4 address that a socket may talk to.

    Addresses arrive as text from the network, from saved state and from the user; they are
    parsed strictly here so that nothing vague reaches a socket. In particular 0.0.0.0, which
    Linux quietly treats as "this machine", is refused.
*/
struct Ipv4Address
{
    std::uint32_t hostOrder = 0; ///< first octet in the most significant byte

    /** Four decimal numbers 0-255 separated by dots, no leading zeros, nothing else. Lock-free
        and allocation-free, so it may run on the audio thread. */
    [[nodiscard]] static std::optional<Ipv4Address> parse (const juce::String& text) noexcept;

    [[nodiscard]] juce::String toString() const;

    bool operator== (const Ipv4Address& other) const noexcept { return hostOrder == other.hostOrder; }
    bool operator!= (const Ipv4Address& other) const noexcept { return hostOrder != other.hostOrder; }
};
} // namespace platform
