#include "untrusted/UntrustedName.h"

#include "untrusted/UntrustedText.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace QAW
{
std::optional<juce::String> nameFromBytes (std::string_view bytes)
{
    if (bytes.empty())
        return juce::String();

    if (bytes.size() > (size_t) std::numeric_limits<int>::max()
        || std::memchr (bytes.data(), 0, bytes.size()) != nullptr
        || ! isCanonicalUtf8 (bytes.data(), bytes.size()))
        return std::nullopt;

    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

std::optional<juce::String> environmentName (const char* variable)
{
    const char* value = std::getenv (variable);

    if (value == nullptr)
        return std::nullopt;

    return nameFromBytes (value);
}
} // namespace QAW
