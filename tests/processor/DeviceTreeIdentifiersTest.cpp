/*
 * Checks that identifier constants from DeviceTreeIds find the properties the processor wrote, and
 * that a ValueTree listener is still notified when a property is rewritten with a value of another
 * type that compares equal.
 */
#include <gtest/gtest.h>

#include "link/DeviceTreeIdentifiers.h"
#include "processor/PluginProcessor.h"

namespace ids = QAW::DeviceTreeIds;

TEST (DeviceTreeIdentifiers, NamesFromAnotherFileFindTheSameProperties)
{
    // The processor's file wrote these with its own copies of the constants.
    QAW::PluginProcessor processor;
    const auto& tree = processor.apvts.state;

    EXPECT_EQ (tree.getProperty (ids::DEVICE_NAME).toString(), "OVL");
    EXPECT_TRUE (tree.hasProperty (ids::DEVICE_FINDER_SEARCHING));
    EXPECT_TRUE (ids::SERIAL == juce::Identifier ("SERIAL"));
    EXPECT_EQ (ids::ID_22.toString(), "22");
}

TEST (DeviceTreeIdentifiers, WritingAnotherTypeThatComparesEqualStillNotifies)
{
    struct Counter : juce::ValueTree::Listener
    {
        int changes = 0;
        void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& id) override
        {
            if (id == ids::CONNECTION)
                ++changes;
        }
    } counter;

    juce::ValueTree tree ("OVL");
    tree.setProperty (ids::CONNECTION, true, nullptr);
    tree.addListener (&counter);

    // The same type and the same value: the tree sees no change and notifies nobody.
    tree.setProperty (ids::CONNECTION, true, nullptr);
    EXPECT_EQ (counter.changes, 0);

    // An int 1 compares equal to true, yet the change of type still counts as a change.
    tree.setProperty (ids::CONNECTION, 1, nullptr);
    EXPECT_EQ (counter.changes, 1);

    tree.removeListener (&counter);
}
