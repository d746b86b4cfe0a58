#pragma once

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

/** The window's pictures, decoded once for the whole module, away from the message thread and
    before the first window asks for them.

    A new store starts decoding every picture a window opens with (all but the blue front panel,
    which waits until someone asks for it) and keeps each decoded picture for as long as anyone
    holds the store: every processor and every editor does, so a window opened at any later time
    finds its pictures ready, and all windows of all instances draw from one copy of each.

    Two threads of the store's own decode. They end when the store goes, or when the module is
    unloaded if someone still holds it then; what is not decoded by then is dropped. No thread
    outlives the store, and a host's message thread never waits for a decode. */
class DecodedPictures final : public std::enable_shared_from_this<DecodedPictures>
{
    // Only get() makes stores, yet std::make_shared needs a public constructor.
    struct CreationKey
    {
        explicit CreationKey() = default;
    };

public:
    enum class Picture
    {
        knobFilmstrip,
        bypassButtonLit,
        bypassButtonDark,
        toggleSwitchUp,
        toggleSwitchDown,
        screenPicture,
        frontPanelGreen,
        frontPanelBlue
    };

    static constexpr int pictureCount = 8;
    static constexpr int decodingThreads = 2;

    /** Told on the message thread whenever a picture has been decoded, or found not to decode. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void pictureSettled (Picture) = 0;
    };

    /** Any thread, but only through get(). */
    explicit DecodedPictures (CreationKey);

    /** Whichever thread lets go last. Stops the decoding threads and waits for them, which
        takes no longer than one row of a picture. */
    ~DecodedPictures();

    /** Any thread. The live store of this module, or a new one that starts decoding. */
    [[nodiscard]] static std::shared_ptr<DecodedPictures> get();

    /** Any thread but the host's audio thread. Decodes the picture next, unless it is decoded
        or on its way already. */
    void request (Picture);

    /** Any thread. The decoded picture; a null one while it is not decoded, and when it does
        not decode. */
    [[nodiscard]] juce::Image find (Picture) const;

    /** Any thread. True once the picture is decoded or has been found not to decode. */
    [[nodiscard]] bool isSettled (Picture) const;

    /** Any thread but a decoding one. Waits until the picture is settled or stopDecoding() was
        called, at most timeoutMs; whether it is settled. Asks for the picture first. */
    bool waitUntilSettled (Picture, int timeoutMs);

    /** Message thread. */
    void addListener (Listener*);
    void removeListener (Listener*);

    /** Any thread but a decoding one. Ends the decoding threads; nothing is decoded afterwards. */
    void stopDecoding();

private:
    enum class State
    {
        notAsked,
        asked,
        settled
    };

    void startDecoding();
    void decodeAskedPictures();
    void settle (Picture, juce::Image);
    void tellListeners (Picture);
    static size_t slot (Picture picture) noexcept { return (size_t) picture; }

    mutable std::mutex lock;
    std::condition_variable changed;
    std::array<juce::Image, pictureCount> pictures;   // guarded by lock
    std::array<State, pictureCount> states {};       // guarded by lock
    std::deque<Picture> asked;                         // guarded by lock
    std::atomic<bool> stopping { false };

    std::mutex threadsLock;                            // start and stop may race at unload
    std::vector<std::thread> threads;                  // guarded by threadsLock

    juce::ListenerList<Listener> listeners;            // message thread only

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DecodedPictures)
};
