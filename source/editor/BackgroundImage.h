#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace QAW
{
/** Shows one picture stretched to its bounds (the unit's front panel). The stretched picture is
    kept in the component's buffer, so it is only scaled again when the size or the picture
    changes. A null picture draws nothing. Message thread only. */
class BackgroundImage final : public juce::Component
{
public:
    explicit BackgroundImage (const juce::Image& picture);

    /** Shows another picture (the other colour edition). */
    void setImage (juce::Image picture);

    /** The picture shown; editors share its pixels with the image cache, never copy them. */
    const juce::Image* getImage() const noexcept { return image.get(); }

    void paint (juce::Graphics&) override;

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BackgroundImage)
};
} // namespace QAW
