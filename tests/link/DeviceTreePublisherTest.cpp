#include <gtest/gtest.h>

#include "link/DeviceTreePublisher.h"
#include "support/MessagePump.h"

#include <atomic>
#include <memory>
#include <thread>

using TestSupport::pumpUntil;

namespace
{
const juce::Identifier count { "COUNT" }, entry { "ENTRY" }, position { "POSITION" };

struct CountingListener final : juce::ValueTree::Listener
{
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++changes; }
    int changes = 0;
};
} // namespace

// A worker's posts reach the tree on the message thread in the order they were made, while the
// message thread keeps adding and removing listeners on handles of the same tree: the posts must
// never touch the list those listeners live in (ThreadSanitizer shows it when they do).
TEST (DeviceTreePublisher, WorkerPostsArriveInOrderWhileTheMessageThreadChangesListeners)
{
    juce::ValueTree tree { "ROOT" };
    constexpr int posts = 300;
    std::atomic<bool> workerDone { false };

    std::thread worker ([&]
    {
        for (int i = 0; i < posts; ++i)
        {
            QAW::DeviceTreePublisher::publishProperty (tree, count, i);
            juce::ValueTree child { entry };
            child.setProperty (position, i, nullptr);
            QAW::DeviceTreePublisher::appendChild (tree, child);
        }
        workerDone = true;
    });

    CountingListener listener;
    const auto arrived = pumpUntil ([&]
    {
        juce::ValueTree handle (tree);
        handle.addListener (&listener);
        handle.removeListener (&listener);
        return workerDone.load() && tree.getNumChildren() == posts && (int) tree[count] == posts - 1;
    }, 10000);
    worker.join();

    ASSERT_TRUE (arrived) << tree.getNumChildren() << " children, count " << tree[count].toString();
    for (int i = 0; i < posts; ++i)
        EXPECT_EQ ((int) tree.getChild (i)[position], i);

    // From the message thread itself the change is made at once.
    tree.addListener (&listener);
    QAW::DeviceTreePublisher::publishProperty (tree, count, -1);
    EXPECT_EQ ((int) tree[count], -1);
    EXPECT_EQ (listener.changes, 1);
    tree.removeListener (&listener);

    // A change meant for a tree that is not there is dropped, made here or posted by a worker.
    bool changedNothing = true;
    const auto markChange = [&changedNothing] (juce::ValueTree&) { changedNothing = false; };
    QAW::DeviceTreePublisher::changeOnMessageThread ({}, markChange);

    auto postsHadTheirTurn = std::make_shared<std::atomic<bool>> (false);
    std::thread ([&markChange, postsHadTheirTurn]
    {
        QAW::DeviceTreePublisher::changeOnMessageThread ({}, markChange);
        juce::MessageManager::callAsync ([postsHadTheirTurn] { *postsHadTheirTurn = true; });
    }).join();

    ASSERT_TRUE (pumpUntil ([&] { return postsHadTheirTurn->load(); }));
    EXPECT_TRUE (changedNothing);
}
