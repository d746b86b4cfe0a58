#pragma once

#include <juce_core/juce_core.h>

/** The maker's web site, linked from the About window and the device menu. */
namespace MakerWebsite
{
inline const char* const host = "www.quillmar.com";

/** The site's HTTPS address followed by the path (which starts with "/" or is empty). */
inline juce::URL address (const juce::String& path = {})
{
    return juce::URL ("https://" + juce::String (host) + path);
}
} // namespace MakerWebsite
