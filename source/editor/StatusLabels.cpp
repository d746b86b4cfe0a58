/*
 * Builds the status labels: a large, centred searching message and a right-aligned address label
 * that uses the shared label typeface; neither label takes mouse clicks.
 */
#include "editor/StatusLabels.h"

#include "editor/LabelTypeface.h"

namespace StatusLabels
{
juce::String searchingText()
{
    return juce::CharPointer_UTF8 ("Searching for device\xe2\x80\xa6");
}

std::unique_ptr<juce::Label> makeSearchingLabel()
{
    auto label = std::make_unique<juce::Label> ("searching", searchingText());
    label->setJustificationType (juce::Justification::centred);
    label->setFont (juce::Font (64.0f));
    label->setColour (juce::Label::textColourId, juce::Colours::white);
    label->setInterceptsMouseClicks (false, false);
    return label;
}

std::unique_ptr<juce::Label> makeDeviceIpLabel()
{
    auto label = std::make_unique<juce::Label> ("deviceIp", juce::String());
    label->setJustificationType (juce::Justification::centredRight);
    label->setFont (juce::Font (getLabelTypeface()).withHeight (20.0f));
    label->setColour (juce::Label::textColourId, juce::Colours::white.withAlpha (0.85f));
    label->setInterceptsMouseClicks (false, false);
    return label;
}

// Returns empty text while searching, the address when it holds any non-space character, and
// otherwise one placeholder character.
juce::String deviceIpText (bool searching, const juce::String& address)
{
    if (searching)
        return {};

    if (address.containsNonWhitespaceChars())
        return address;

    return juce::String::charToString ((juce::juce_wchar) 0x2014);
}
} // namespace StatusLabels
