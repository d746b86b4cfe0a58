/*
 * Builds the About box: a content component that paints the logo, version and serial lines and
 * holds a Close button and a link to the maker's site, inside a window that owns that content. The
 * Close button and the window's close box both end in AboutUs::closeButtonPressed, which passes
 * the window to deleteWindowSoon.
 */
#include "editor/AboutUs.h"

#include "EmbeddedAssets.h"
#include "editor/DeleteWindowSoon.h"
#include "editor/MakerWebsite.h"

AboutUsContent::AboutUsContent (const juce::String& serial, const juce::String& version, const juce::String& serialLabel)
    : versionLine ("Version: " + version),
      serialLine (serialLabel + serial),
      logo (juce::ImageFileFormat::loadFrom (EmbeddedAssets::aboutLogo, (size_t) EmbeddedAssets::aboutLogoSize))
{
    closeButton = std::make_unique<juce::TextButton> ("new button");
    closeButton->setButtonText (juce::translate ("Close"));
    closeButton->setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    closeButton->addListener (this);
    addAndMakeVisible (*closeButton);

    // The link text goes through translate, while the tooltip shows the host unchanged.
    link = std::make_unique<juce::HyperlinkButton> (juce::translate (MakerWebsite::host), MakerWebsite::address());
    link->setTooltip (MakerWebsite::host);
    link->setColour (juce::HyperlinkButton::textColourId, juce::Colours::white);
    addAndMakeVisible (*link);
}

AboutUsContent::~AboutUsContent()
{
    closeButton->removeListener (this);
}

void AboutUsContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff30514c));
    g.setColour (juce::Colours::white);

    if (logo.isValid())
        g.drawImage (logo, 50, 30, 200, 36, 0, 0, logo.getWidth(), logo.getHeight());

    g.setFont (13.0f);
    g.drawText (versionLine, 0, 100, 300, 24, juce::Justification::centred, true);
    g.drawText (serialLine, 0, 175, 300, 24, juce::Justification::centred, true);
}

void AboutUsContent::resized()
{
    // The layout is fixed for the 300-pixel-wide window: the button (x 112, width 78), the link
    // (75, 150) and the logo (50, 200) all sit about centred.
    closeButton->setBounds (112, 240, 78, 24);
    link->setBounds (75, 137, 150, 20);
}

void AboutUsContent::buttonClicked (juce::Button* button)
{
    // Calling the window's own close handler gives both ways of closing one path.
    if (button == closeButton.get())
        if (auto* window = findParentComponentOfClass<juce::DocumentWindow>())
            window->closeButtonPressed();
}

//==============================================================================
AboutUs::AboutUs (const juce::String& title, juce::Colour background, const juce::String& serial,
                  const juce::String& version, const juce::String& serialLabel)
    : juce::DocumentWindow (title, background, juce::DocumentWindow::closeButton, true)
{
    // false stops the window from resizing to its content; centreWithSize then fixes it at 300 by
    // 300.
    setContentOwned (new AboutUsContent (serial, version, serialLabel), false);
    setUsingNativeTitleBar (true);
    centreWithSize (300, 300);
    setVisible (true);
}

void AboutUs::closeButtonPressed()
{
    deleteWindowSoon (*this);
}
