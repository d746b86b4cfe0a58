#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** The pictures every editor needs, decoded from the embedded files through the framework's
    image cache, so editors of several instances share one decoded copy of each.

    Each picture is owned here and stays at the same address for the manager's life; the editor
    keeps plain pointers to them. Message thread only. */
class ImageManager
{
public:
    ImageManager();
    virtual ~ImageManager();

    /** The front panel to show before the colour edition is known. */
    virtual juce::Image* getDefaultBackground() = 0;

    /** The picture for the unit's screen area, or null when there is none. */
    virtual juce::Image* getScreenImage() = 0;

    virtual juce::Image* getAuxiliaryImage() = 0;

    virtual int getScreenImageCount() = 0;

    const std::unique_ptr<juce::Image> knobFilmstrip;
    const std::unique_ptr<juce::Image> bypassButtonLit;
    const std::unique_ptr<juce::Image> bypassButtonDark;
    const std::unique_ptr<juce::Image> toggleSwitchUp;
    const std::unique_ptr<juce::Image> toggleSwitchDown;

protected:
    /** A copy of the cached picture decoded from the bytes; invalid when they do not decode. */
    static std::unique_ptr<juce::Image> loadCached (const char* data, int size);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageManager)
};

/** The unit's pictures: both front panels, each decoded only when first asked for, and the
    screen picture. */
class OVLImageManager final : public ImageManager
{
public:
    OVLImageManager();
    ~OVLImageManager() override;

    /** The green or the blue front panel; the first call for an edition decodes it, later calls
        return the same picture. */
    juce::Image* getBackground (bool green);

    juce::Image* getDefaultBackground() override;
    juce::Image* getScreenImage() override;
    juce::Image* getAuxiliaryImage() override;
    int getScreenImageCount() override;

private:
    std::unique_ptr<juce::Image> frontPanelGreen;
    std::unique_ptr<juce::Image> frontPanelBlue;
    juce::OwnedArray<juce::Image> screenPictures;
};
