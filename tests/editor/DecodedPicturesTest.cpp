#include <gtest/gtest.h>

#include "editor/DecodedPictures.h"
#include "support/ThreadsOfProcess.h"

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
