#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <vector>

namespace AssetPainter
{
struct EmbeddedFile
{
    juce::String role;
    juce::File file;
};

/** Writes <name>.h and <name>.cpp into the folder: one constant byte array per file, reached
    through a pointer named by its role and a size constant named by the role plus "Size" (the
    framework's resource convention), all inside the namespace of the same name. */
bool writeEmbeddingSource (const juce::File& folder, const juce::String& name, const std::vector<EmbeddedFile>& files);
} // namespace AssetPainter
