/*
 * Hands each editor its own juce::Image objects filled from the shared DecodedPictures store, and
 * fills in late ones as the store announces them. Construction takes whatever is decoded at that
 * moment and leaves a null image wherever decoding is not done. The ArrivalListener registers with
 * the store, and on every settled picture it has the manager look over all empty places and copy
 * in what the store now holds. onPicturesArrived is called only when a place actually changed.
 * OVLImageManager adds the screen picture and both front panels, and asks for each panel only when
 * it is first wanted.
 */
#include "editor/ImageManager.h"

using Picture = DecodedPictures::Picture;

/** Hears of decoded pictures on the message thread and takes them in. */
class ImageManager::ArrivalListener final : private DecodedPictures::Listener
{
public:
    explicit ArrivalListener (ImageManager& managerToFill) : manager (managerToFill)
    {
        // decodedPictures is declared before arrivalListener, so the store is already set when
        // this runs from the constructor's initialiser list.
        manager.decodedPictures->addListener (this);
    }

    ~ArrivalListener() override { manager.decodedPictures->removeListener (this); }

private:
    void pictureSettled (Picture) override
    {
        // A picture that fails to decode also settles and triggers this check, but the owner hears
        // nothing unless some place really got filled.
        if (manager.takeArrivedPictures() && manager.onPicturesArrived != nullptr)
            manager.onPicturesArrived();
    }

    ImageManager& manager;
};

std::unique_ptr<juce::Image> ImageManager::take (const DecodedPictures& pictures, Picture picture)
{
    // A new object wraps each picture, so its address stays fixed while its contents may still
    // change from a null image to the decoded one.
    return std::make_unique<juce::Image> (pictures.find (picture));
}

bool ImageManager::takeArrived (juce::Image* place, Picture picture) const
{
    // Places that are absent or already filled are left alone, so a second announcement never
    // overwrites a picture.
    if (place == nullptr || place->isValid())
        return false;

    *place = decodedPictures->find (picture);
    // False while the picture is still decoding and also when it failed, because find gives a null
    // image in both cases.
    return place->isValid();
}

ImageManager::ImageManager() : ImageManager (DecodedPictures::get()) {}

ImageManager::ImageManager (std::shared_ptr<DecodedPictures> pictures)
    : knobFilmstrip (take (*pictures, Picture::knobFilmstrip)),
      bypassButtonLit (take (*pictures, Picture::bypassButtonLit)),
      bypassButtonDark (take (*pictures, Picture::bypassButtonDark)),
      toggleSwitchUp (take (*pictures, Picture::toggleSwitchUp)),
      toggleSwitchDown (take (*pictures, Picture::toggleSwitchDown)),
      decodedPictures (std::move (pictures)),
      arrivalListener (std::make_unique<ArrivalListener> (*this))
{
}

ImageManager::~ImageManager() = default;

bool ImageManager::takeArrivedPictures()
{
    // Every place is looked at, so no picture is missed whichever one was announced.
    auto arrived = takeArrived (knobFilmstrip.get(), Picture::knobFilmstrip);
    arrived = takeArrived (bypassButtonLit.get(), Picture::bypassButtonLit) || arrived;
    arrived = takeArrived (bypassButtonDark.get(), Picture::bypassButtonDark) || arrived;
    arrived = takeArrived (toggleSwitchUp.get(), Picture::toggleSwitchUp) || arrived;
    arrived = takeArrived (toggleSwitchDown.get(), Picture::toggleSwitchDown) || arrived;
    return arrived;
}

//==============================================================================
OVLImageManager::OVLImageManager()
{
    // The screen picture sits at index 0; getScreenImage and takeArrivedPictures read it back
    // through getFirst.
    screenPictures.add (take (*decodedPictures, Picture::screenPicture).release());
}

OVLImageManager::~OVLImageManager()
{
    screenPictures.clear();
    frontPanelBlue.reset();
    frontPanelGreen.reset();
}

juce::Image* OVLImageManager::getBackground (bool green)
{
    auto& place = green ? frontPanelGreen : frontPanelBlue;
    const auto picture = green ? Picture::frontPanelGreen : Picture::frontPanelBlue;

    // Only the first call for an edition asks the store for it; the blue panel is not decoded
    // until then. The place may hold a null image until takeArrivedPictures fills it, and later
    // calls return this same pointer.
    if (place == nullptr)
    {
        decodedPictures->request (picture);
        place = take (*decodedPictures, picture);
    }

    return place.get();
}

bool OVLImageManager::takeArrivedPictures()
{
    auto arrived = ImageManager::takeArrivedPictures();
    arrived = takeArrived (frontPanelGreen.get(), Picture::frontPanelGreen) || arrived;
    arrived = takeArrived (frontPanelBlue.get(), Picture::frontPanelBlue) || arrived;
    arrived = takeArrived (screenPictures.getFirst(), Picture::screenPicture) || arrived;
    return arrived;
}

juce::Image* OVLImageManager::getDefaultBackground() { return getBackground (true); }
juce::Image* OVLImageManager::getScreenImage() { return screenPictures.isEmpty() ? nullptr : screenPictures.getFirst(); }
juce::Image* OVLImageManager::getAuxiliaryImage() { return nullptr; }
int OVLImageManager::getScreenImageCount() { return screenPictures.size(); }
