#include "editor/DecodedPictures.h"

#include "EmbeddedAssets.h"
#include "editor/PictureDecoding.h"

namespace
{
using Picture = DecodedPictures::Picture;

struct EmbeddedFile
{
    const char* data;
    int size;
};

EmbeddedFile fileOf (Picture picture)
{
    switch (picture)
    {
        case Picture::knobFilmstrip:    return { EmbeddedAssets::knobFilmstrip, EmbeddedAssets::knobFilmstripSize };
        case Picture::bypassButtonLit:  return { EmbeddedAssets::bypassButtonLit, EmbeddedAssets::bypassButtonLitSize };
        case Picture::bypassButtonDark: return { EmbeddedAssets::bypassButtonDark, EmbeddedAssets::bypassButtonDarkSize };
        case Picture::toggleSwitchUp:   return { EmbeddedAssets::toggleSwitchUp, EmbeddedAssets::toggleSwitchUpSize };
        case Picture::toggleSwitchDown: return { EmbeddedAssets::toggleSwitchDown, EmbeddedAssets::toggleSwitchDownSize };
        case Picture::screenPicture:    return { EmbeddedAssets::screenPicture, EmbeddedAssets::screenPictureSize };
        case Picture::frontPanelGreen:  return { EmbeddedAssets::frontPanelGreen, EmbeddedAssets::frontPanelGreenSize };
        case Picture::frontPanelBlue:   return { EmbeddedAssets::frontPanelBlue, EmbeddedAssets::frontPanelBlueSize };
    }

    return { nullptr, 0 };
}

/** What every window opens with, the longest to decode first so that both threads finish
    together. The blue front panel is decoded when asked for. */
constexpr Picture picturesEveryWindowNeeds[] = {
    Picture::knobFilmstrip,   Picture::frontPanelGreen,  Picture::bypassButtonLit, Picture::bypassButtonDark,
    Picture::screenPicture,   Picture::toggleSwitchUp,   Picture::toggleSwitchDown,
};

/** The module's one store. Unloading the module destroys this holder: a store someone still
    holds then has its threads stopped here, so none of them runs on in unloaded code. */
struct LiveStore
{
    /** The framework's list of picture readers, which the threads use, is a static of its own,
        made when first used. Made here, before this holder is, it goes after this holder has
        stopped the threads: made later by a thread, it would go first, under a thread still
        reading through it. */
    LiveStore()
    {
        juce::ignoreUnused (juce::ImageFileFormat::findImageFormatForFileExtension (juce::File()));
    }

    juce::SpinLock lock;
    std::weak_ptr<DecodedPictures> store;

    ~LiveStore()
    {
        if (auto live = store.lock())
            live->stopDecoding();
    }
};

LiveStore& liveStore()
{
    static LiveStore holder;
    return holder;
}
} // namespace

DecodedPictures::DecodedPictures (CreationKey)
{
    for (const auto picture : picturesEveryWindowNeeds)
    {
        states[slot (picture)] = State::asked;
        asked.push_back (picture);
    }
}

DecodedPictures::~DecodedPictures()
{
    stopDecoding();
}

std::shared_ptr<DecodedPictures> DecodedPictures::get()
{
    auto& holder = liveStore();
    std::shared_ptr<DecodedPictures> created;

    {
        const juce::SpinLock::ScopedLockType sl (holder.lock);

        if (auto live = holder.store.lock())
            return live;

        created = std::make_shared<DecodedPictures> (CreationKey {});
        holder.store = created;
    }

    created->startDecoding();
    return created;
}

void DecodedPictures::startDecoding()
{
    const std::lock_guard<std::mutex> guard (threadsLock);

    if (stopping.load())
        return;

    for (int i = 0; i < decodingThreads; ++i)
        threads.emplace_back ([this] { decodeAskedPictures(); });
}

void DecodedPictures::stopDecoding()
{
    const std::lock_guard<std::mutex> guard (threadsLock);

    {
        const std::lock_guard<std::mutex> pictureGuard (lock);
        stopping.store (true);
    }

    changed.notify_all();

    // A decoding thread never holds the store, so it never ends up here itself.
    for (auto& thread : threads)
    {
        jassert (thread.get_id() != std::this_thread::get_id());

        if (thread.joinable())
            thread.join();
    }

    threads.clear();
}

void DecodedPictures::request (Picture picture)
{
    {
        const std::lock_guard<std::mutex> guard (lock);

        if (states[slot (picture)] != State::notAsked)
            return;

        // Someone wants it now: it goes before what is decoded only in case a window comes.
        states[slot (picture)] = State::asked;
        asked.push_front (picture);
    }

    changed.notify_all();
}

juce::Image DecodedPictures::find (Picture picture) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return pictures[slot (picture)];
}

bool DecodedPictures::isSettled (Picture picture) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return states[slot (picture)] == State::settled;
}

bool DecodedPictures::waitUntilSettled (Picture picture, int timeoutMs)
{
    request (picture);
    std::unique_lock<std::mutex> guard (lock);
    return changed.wait_for (guard, std::chrono::milliseconds (timeoutMs),
                             [&] { return states[slot (picture)] == State::settled || stopping.load(); })
        && states[slot (picture)] == State::settled;
}

void DecodedPictures::addListener (Listener* listener) { listeners.add (listener); }
void DecodedPictures::removeListener (Listener* listener) { listeners.remove (listener); }

void DecodedPictures::decodeAskedPictures()
{
    juce::Thread::setCurrentThreadName ("Window pictures");

    for (;;)
    {
        Picture next;

        {
            std::unique_lock<std::mutex> guard (lock);
            changed.wait (guard, [this] { return stopping.load() || ! asked.empty(); });

            if (stopping.load())
                return;

            next = asked.front();
            asked.pop_front();
        }

        const auto file = fileOf (next);
        auto decoded = PictureDecoding::decode (file.data, (size_t) file.size, stopping);

        if (stopping.load())
            return;

        settle (next, std::move (decoded));
    }
}

void DecodedPictures::settle (Picture picture, juce::Image decoded)
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        pictures[slot (picture)] = std::move (decoded);
        states[slot (picture)] = State::settled;
    }

    changed.notify_all();

    // The message holds the store only weakly: a store that went meanwhile has no one to tell.
    juce::MessageManager::callAsync ([weakSelf = weak_from_this(), picture]
                                     {
                                         if (auto self = weakSelf.lock())
                                             self->tellListeners (picture);
                                     });
}

void DecodedPictures::tellListeners (Picture picture)
{
    listeners.call ([picture] (Listener& listener) { listener.pictureSettled (picture); });
}
