#include <gtest/gtest.h>

#include "editor/DecodedPictures.h"
#include "support/ThreadsOfProcess.h"

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

using Picture = DecodedPictures::Picture;

TEST (DecodedPictures, IsOneStoreForTheModuleWhoseThreadsGoWithItWhereverTheyHadCome)
{
    const auto decodingThreads = [] { return TestSupport::countThreadsNamed ("Window pictures"); };
    ASSERT_EQ (decodingThreads(), 0) << "a store outlived an earlier test";

    {
        auto first = DecodedPictures::get();
        EXPECT_EQ (DecodedPictures::get(), first);
        EXPECT_TRUE (first->waitUntilSettled (Picture::knobFilmstrip, 30000));
        EXPECT_GT (decodingThreads(), 0);
        EXPECT_LE (decodingThreads(), DecodedPictures::decodingThreads);
    }

    EXPECT_EQ (decodingThreads(), 0);

    // Let go while it decodes: the blue panel is asked for, the threads are stopped on their way.
    auto second = DecodedPictures::get();
    second->request (Picture::frontPanelBlue);
    second->stopDecoding();
    EXPECT_EQ (decodingThreads(), 0);
    EXPECT_FALSE (second->waitUntilSettled (Picture::frontPanelBlue, 30000)) << "returns at once once stopped";
    second.reset();

    // The next one starts afresh.
    EXPECT_TRUE (DecodedPictures::get()->waitUntilSettled (Picture::frontPanelGreen, 30000));
    EXPECT_EQ (decodingThreads(), 0);
}

TEST (DecodedPictures, ProcessorsMadeOnSeveralThreadsAtOnceShareOneStore)
{
    // Hosts make plug-ins on threads of their own; a second store would decode everything again.
    constexpr int makers = 8;
    std::vector<std::shared_ptr<DecodedPictures>> stores (makers);
    std::atomic<int> ready { 0 };
    std::vector<std::thread> threads;

    for (int i = 0; i < makers; ++i)
        threads.emplace_back ([&, i]
        {
            ++ready;
            while (ready.load() < makers) {}
            stores[(size_t) i] = DecodedPictures::get();
        });

    for (auto& thread : threads)
        thread.join();

    for (const auto& store : stores)
        EXPECT_EQ (store, stores.front());

    EXPECT_LE (TestSupport::countThreadsNamed ("Window pictures"), DecodedPictures::decodingThreads);
}

namespace
{
/** Made after the store's module holder and gone before it: while it goes, a program on its way
    out decodes a picture the framework's own readers decode. */
struct DecodesWhileTheProgramEnds
{
    ~DecodesWhileTheProgramEnds()
    {
        if (! DecodedPictures::get()->waitUntilSettled (Picture::toggleSwitchDown, 30000))
            std::_Exit (3);
    }
};
} // namespace

TEST (DecodedPictures, AProgramThatEndsWhileTheyAreDecodedEndsCleanly)
{
    // A host or a test program may end while the threads still decode: the framework's list of
    // picture readers they use must outlast them, whichever of the two was made first.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    EXPECT_EXIT (
        {
            auto first = DecodedPictures::get();
            static DecodesWhileTheProgramEnds endsLater;
            const auto settled = first->waitUntilSettled (Picture::toggleSwitchDown, 30000);
            first.reset();
            std::exit (settled ? 0 : 2);
        },
        testing::ExitedWithCode (0), "");
}
