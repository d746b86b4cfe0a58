/*
 * Draws one picture stretched over the component and keeps the result in the component's buffer.
 */
#include "editor/BackgroundImage.h"

namespace QAW
{
BackgroundImage::BackgroundImage (const juce::Image& picture)
    : image (std::make_unique<juce::Image> (picture))
{
    setBufferedToImage (true);
}

void BackgroundImage::setImage (juce::Image picture)
{
    image = std::make_unique<juce::Image> (std::move (picture));
    // Turning buffering off and on again drops the cached rendering of the old picture, so the
    // next paint scales the new one.
    setBufferedToImage (false);
    setBufferedToImage (true);
    repaint();
}

void BackgroundImage::paint (juce::Graphics& g)
{
    if (image != nullptr && image->isValid())
        g.drawImage (*image, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
}
} // namespace QAW
