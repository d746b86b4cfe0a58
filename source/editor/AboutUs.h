#pragma once

#include "editor/QueuedWindowEventsWaker.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The About box's content: the maker's logo, the version, a link to the maker's web site and
    the unit's serial number. */
class AboutUsContent final : public juce::Component,
                             private juce::Button::Listener
{
public:
    AboutUsContent (const juce::String& serial, const juce::String& version, const juce::String& serialLabel);
    ~AboutUsContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getVersionLine() const noexcept { return versionLine; }
    const juce::String& getSerialLine() const noexcept { return serialLine; }

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<juce::TextButton> closeButton;
    std::unique_ptr<juce::HyperlinkButton> link;
    juce::String versionLine;
    juce::String serialLine;
    juce::Image logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutUsContent)
};

/** The About window. It owns itself: the opener creates it with new, and it deletes itself when
    its close box or its Close button is used. Message thread only. */
class AboutUs final : public juce::DocumentWindow
{
public:
    AboutUs (const juce::String& title, juce::Colour background, const juce::String& serial,
             const juce::String& version, const juce::String& serialLabel);

    void closeButtonPressed() override;

private:
    // It may stay open after the editor that opened it, and its waker, have gone.
    QueuedWindowEventsWaker queuedEventsWaker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutUs)
};
