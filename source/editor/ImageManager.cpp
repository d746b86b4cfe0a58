#include "editor/ImageManager.h"

#include "EmbeddedAssets.h"

std::unique_ptr<juce::Image> ImageManager::loadCached (const char* data, int size)
{
    return std::make_unique<juce::Image> (juce::ImageCache::getFromMemory (data, size));
}

ImageManager::ImageManager()
    : knobFilmstrip (loadCached (EmbeddedAssets::knobFilmstrip, EmbeddedAssets::knobFilmstripSize)),
      bypassButtonLit (loadCached (EmbeddedAssets::bypassButtonLit, EmbeddedAssets::bypassButtonLitSize)),
      bypassButtonDark (loadCached (EmbeddedAssets::bypassButtonDark, EmbeddedAssets::bypassButtonDarkSize)),
      toggleSwitchUp (loadCached (EmbeddedAssets::toggleSwitchUp, EmbeddedAssets::toggleSwitchUpSize)),
      toggleSwitchDown (loadCached (EmbeddedAssets::toggleSwitchDown, EmbeddedAssets::toggleSwitchDownSize))
{
}

ImageManager::~ImageManager() = default;

//==============================================================================
OVLImageManager::OVLImageManager()
{
    screenPictures.add (loadCached (EmbeddedAssets::screenPicture, EmbeddedAssets::screenPictureSize).release());
}

OVLImageManager::~OVLImageManager()
{
    screenPictures.clear();
    frontPanelBlue.reset();
    frontPanelGreen.reset();
}

juce::Image* OVLImageManager::getBackground (bool green)
{
    auto& slot = green ? frontPanelGreen : frontPanelBlue;

    if (slot == nullptr)
        slot = green ? loadCached (EmbeddedAssets::frontPanelGreen, EmbeddedAssets::frontPanelGreenSize)
                     : loadCached (EmbeddedAssets::frontPanelBlue, EmbeddedAssets::frontPanelBlueSize);

    return slot.get();
}

juce::Image* OVLImageManager::getDefaultBackground() { return getBackground (true); }
juce::Image* OVLImageManager::getScreenImage() { return screenPictures.isEmpty() ? nullptr : screenPictures.getFirst(); }
juce::Image* OVLImageManager::getAuxiliaryImage() { return nullptr; }
int OVLImageManager::getScreenImageCount() { return screenPictures.size(); }
