/*
 * Draws a message with an OK button and an optional Abort button, and wraps it in a window that
 * owns itself. The content reports clicks through onAnswer. The window sends those clicks and its
 * close box to answer(), which passes only the first answer to the result callback. answer() then
 * hides the window and has it deleted on a later turn of the message loop.
 */
#include "editor/InfoWindow.h"

#include "editor/DeleteWindowSoon.h"

namespace
{
const juce::Colour infoBackground { 0xff30514c };
constexpr int buttonWidth = 78, buttonHeight = 24;

std::unique_ptr<juce::TextButton> makeButton (const juce::String& name, const juce::String& text, juce::Button::Listener& listener)
{
    auto button = std::make_unique<juce::TextButton> (name);
    button->setButtonText (juce::translate (text));
    button->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    button->addListener (&listener);
    return button;
}
} // namespace

InfoWindowContent::InfoWindowContent (const juce::String& messageToShow, const juce::String& okText,
                                      const juce::String& abortText, std::function<void (bool)> answerFunction)
    : message (messageToShow), onAnswer (std::move (answerFunction))
{
    okButton = makeButton ("ok", okText, *this);
    addAndMakeVisible (*okButton);

    // An empty abortText means no Abort button, and resized then centres OK on its own.
    if (abortText.isNotEmpty())
    {
        abortButton = makeButton ("abort", abortText, *this);
        addAndMakeVisible (*abortButton);
    }
}

InfoWindowContent::~InfoWindowContent()
{
    // Each button was given this as its listener in makeButton, so both are detached before the
    // content goes.
    okButton->removeListener (this);
    if (abortButton != nullptr)
        abortButton->removeListener (this);
}

void InfoWindowContent::paint (juce::Graphics& g)
{
    g.fillAll (infoBackground);
    g.setColour (juce::Colours::white);
    g.setFont (15.0f);
    // The text gets the space from 28 px down to 68 px above the bottom, which leaves room for the
    // buttons at h - 44; it is wrapped to at most 6 lines and never squeezed sideways.
    g.drawFittedText (message, 24, 28, getWidth() - 48, getHeight() - 96, juce::Justification::centredTop, 6, 1.0f);
}

void InfoWindowContent::resized()
{
    const auto w = getWidth(), h = getHeight();

    if (abortButton != nullptr)
    {
        // With the 340 px window: Abort spans 88–166 and OK spans 174–252, with an 8 px gap
        // centred on 170. A lone OK at w / 2 - 39 spans 131–209, centred the same way.
        abortButton->setBounds (w / 2 - 82, h - 44, buttonWidth, buttonHeight);
        okButton->setBounds (w / 2 + 4, h - 44, buttonWidth, buttonHeight);
    }
    else
    {
        okButton->setBounds (w / 2 - 39, h - 44, buttonWidth, buttonHeight);
    }
}

void InfoWindowContent::buttonClicked (juce::Button* button)
{
    // Without a callback, clicks do nothing.
    if (onAnswer == nullptr)
        return;

    if (button == okButton.get())
        onAnswer (true);
    else if (button == abortButton.get())
        onAnswer (false);
}

//==============================================================================
InfoWindow::InfoWindow (const juce::String& title, const juce::String& message, const juce::String& okText,
                        const juce::String& abortText, std::function<void (bool)> resultCallback)
    : juce::DocumentWindow (title, infoBackground, juce::DocumentWindow::closeButton, true),
      onResult (std::move (resultCallback))
{
    // The lambda captures this safely because the window owns the content, so the content cannot
    // outlive it.
    setContentOwned (new InfoWindowContent (message, okText, abortText, [this] (bool value) { answer (value); }), false);
    setUsingNativeTitleBar (true);
    centreWithSize (340, 200);
    setAlwaysOnTop (true);
    setVisible (true);
    toFront (true);
}

void InfoWindow::closeButtonPressed()
{
    answer (false);
}

void InfoWindow::answer (bool value)
{
    // The flag makes a click followed by the close box, or two clicks before deletion, produce one
    // callback only.
    if (! answered)
    {
        answered = true;

        if (onResult != nullptr)
            onResult (value);
    }

    // Deletion is posted on every call; the SafePointer in deleteWindowSoon makes a second posted
    // deletion do nothing once the window is gone.
    deleteWindowSoon (*this);
}
