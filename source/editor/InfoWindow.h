#pragma once

#include "editor/QueuedWindowEventsWaker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The message shown by InfoWindow, with its OK button and an optional Abort button. */
class InfoWindowContent final : public juce::Component,
                                private juce::Button::Listener
{
public:
    InfoWindowContent (const juce::String& message, const juce::String& okText, const juce::String& abortText,
                       std::function<void (bool)> onAnswer);
    ~InfoWindowContent() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    const juce::String& getMessage() const noexcept { return message; }

private:
    void buttonClicked (juce::Button*) override;

    std::unique_ptr<juce::TextButton> okButton;
    std::unique_ptr<juce::TextButton> abortButton;
    juce::String message;
    std::function<void (bool)> onAnswer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoWindowContent)
};

/** A message window that owns itself: the opener creates it with new and keeps at most a
    SafePointer. The first answer (OK: true; Abort or the close box: false) goes to the result
    callback, when there is one, and every way out removes the window. Message thread only. */
class InfoWindow final : public juce::DocumentWindow
{
public:
    InfoWindow (const juce::String& title, const juce::String& message, const juce::String& okText,
                const juce::String& abortText, std::function<void (bool)> onResult);

    void closeButtonPressed() override;

private:
    void answer (bool value);

    std::function<void (bool)> onResult;
    bool answered = false;

    // It may stay open after the editor that opened it, and its waker, have gone.
    QueuedWindowEventsWaker queuedEventsWaker;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InfoWindow)
};
