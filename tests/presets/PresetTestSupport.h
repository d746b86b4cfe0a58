#pragma once

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"
#include "support/ScopedEnvironment.h"

#include <utility>
#include <vector>

namespace PresetTests
{
struct Message
{
    juce::String title, text;
    bool operator== (const Message& other) const { return title == other.title && text == other.text; }
};

inline void PrintTo (const Message& message, std::ostream* stream)
{
    *stream << message.title << " / " << message.text;
}

/** A real processor, whose preset folder lies in a home of the test's own, with the preset
    manager's error messages collected. */
class PresetFixture : public ::testing::Test
{
protected:
    PresetFixture()
    {
        manager.onError = [this] (const juce::String& title, const juce::String& text) { messages.push_back ({ title, text }); };
    }

    juce::ValueTree& liveTree() { return processor.apvts.state; }
    const juce::File& folder() const { return manager.presetFolder; }

    void setKnob (const juce::String& id, float value)
    {
        auto* parameter = processor.apvts.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float knob (const juce::String& id) { return processor.apvts.getRawParameterValue (id)->load(); }

    juce::String current() const { return manager.currentPreset.toString(); }

    /** Writes a file below the preset folder, creating its folders. */
    juce::File writePresetFile (const juce::String& relativePath, const juce::String& text) const
    {
        const auto file = folder().getChildFile (relativePath);
        file.getParentDirectory().createDirectory();
        file.replaceWithText (text);
        return file;
    }

    /** Saves presets of the given names, each with its own Pre-Delay value. */
    void savePresets (std::initializer_list<const char*> names)
    {
        float value = 1.0f;

        for (const auto* name : names)
        {
            setKnob ("2", value++);
            ASSERT_TRUE (manager.savePreset (name)) << name;
        }
    }

    TestSupport::ScopedUserFolders folders;
    QAW::PluginProcessor processor;
    Service::PresetManager& manager { processor.getPresetManager() };
    std::vector<Message> messages;
};
} // namespace PresetTests
