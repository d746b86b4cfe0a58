#pragma once

#include "untrusted/XmlShape.h"

#include <memory>

namespace QAW
{
/** The largest host state block restored: its header, the XML text of the size a preset may
    have at most, and the text's terminating zero. */
inline constexpr int maximumHostStateBlockBytes = 8 + maximumSavedXmlBytes + 1;

/** The XML of a host state block as juce::AudioProcessor::copyXmlToBinary writes it, or nullptr
    when the block is not one. The host hands the block back from a project file, which anyone
    can edit: a block larger than maximumHostStateBlockBytes is not read at all; text that is not
    valid UTF-8 is refused here, because the framework's own reader passes it to the XML parser,
    which then reads past the end of a broken multi-byte sequence (the framework's writer writes
    every character outside ASCII as a reference, so no state it wrote holds such bytes); the
    text is then read as a host state (UntrustedXml::hostState). A state that names one
    parameter in two elements, or holds a serial longer than maximumSerialLength, counts as no
    state either. Any thread. */
std::unique_ptr<juce::XmlElement> xmlFromStateBlock (const void* data, int sizeInBytes);
} // namespace QAW
