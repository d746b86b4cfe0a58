#pragma once

#include "editor/DecodedPictures.h"

#include <memory>

namespace TestSupport
{
/** The module's decoded pictures once every one of them is decoded, the blue front panel too;
    waits for each with a deadline. Held by the caller, they stay decoded, so an image manager
    made meanwhile has all its pictures from the start. */
inline std::shared_ptr<DecodedPictures> allPicturesDecoded (int timeoutMs = 30000)
{
    auto pictures = DecodedPictures::get();

    for (int i = 0; i < DecodedPictures::pictureCount; ++i)
        pictures->waitUntilSettled ((DecodedPictures::Picture) i, timeoutMs);

    return pictures;
}
} // namespace TestSupport
