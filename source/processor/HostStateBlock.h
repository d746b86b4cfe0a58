#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace QAW
{
/** The XML of a host state block as juce::AudioProcessor::copyXmlToBinary writes it, or nullptr
    when the block is not one. The host hands the block back from a project file, which anyone
    can edit: text that is not valid UTF-8 is refused here, because the framework's own reader
    passes it to the XML parser, which then reads past the end of a broken multi-byte sequence;
    the text then goes to parseUntrustedXml. A state that names one parameter in two elements
    counts as no state either. Any thread. */
std::unique_ptr<juce::XmlElement> xmlFromStateBlock (const void* data, int sizeInBytes);
} // namespace QAW
