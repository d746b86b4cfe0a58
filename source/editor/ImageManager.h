#pragma once

#include "editor/DecodedPictures.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>

/** The pictures every editor needs, taken from the module's decoded pictures (DecodedPictures),
    so editors of several instances share one decoded copy of each.

    Each picture is owned here and stays at the same address for the manager's life; the editor
    keeps plain pointers to them. A picture that is still being decoded when the manager is made
    is null until it arrives; onPicturesArrived then tells the owner. Message thread only. */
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

    /** Called after pictures that were still being decoded have come into their places. */
    std::function<void()> onPicturesArrived;

    const std::unique_ptr<juce::Image> knobFilmstrip;
    const std::unique_ptr<juce::Image> bypassButtonLit;
    const std::unique_ptr<juce::Image> bypassButtonDark;
    const std::unique_ptr<juce::Image> toggleSwitchUp;
    const std::unique_ptr<juce::Image> toggleSwitchDown;

protected:
    /** Kept for the manager's life: the pictures stay decoded at least that long. */
    const std::shared_ptr<DecodedPictures> decodedPictures;

    /** A new picture holding the decoded one, null while it is still being decoded. */
    static std::unique_ptr<juce::Image> take (const DecodedPictures&, DecodedPictures::Picture);

    /** Puts the decoded picture into the place when it has arrived; whether it changed. */
    bool takeArrived (juce::Image* place, DecodedPictures::Picture) const;

    /** Fills every place whose picture has arrived since; whether any did. */
    virtual bool takeArrivedPictures();

private:
    explicit ImageManager (std::shared_ptr<DecodedPictures>);

    class ArrivalListener;
    std::unique_ptr<ArrivalListener> arrivalListener;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageManager)
};

/** The unit's pictures: both front panels, each asked for only when first wanted, and the
    screen picture. */
class OVLImageManager final : public ImageManager
{
public:
    OVLImageManager();
    ~OVLImageManager() override;

    /** The green or the blue front panel; the first call for an edition asks for it, later calls
        return the same picture. */
    juce::Image* getBackground (bool green);

    juce::Image* getDefaultBackground() override;
    juce::Image* getScreenImage() override;
    juce::Image* getAuxiliaryImage() override;
    int getScreenImageCount() override;

private:
    bool takeArrivedPictures() override;

    std::unique_ptr<juce::Image> frontPanelGreen;
    std::unique_ptr<juce::Image> frontPanelBlue;
    juce::OwnedArray<juce::Image> screenPictures;
};
