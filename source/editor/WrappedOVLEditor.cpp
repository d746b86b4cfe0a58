/*
 * Builds the editor the host shows around the content. The constructor opens the settings file,
 * gives the constrainer its ratio and limits, and opens the window at the stored scale once it is
 * made usable. Each resize works out the scale from the width, stores it, and draws the content at
 * its design size under that scale. In the standalone program the opening-window keeper calls
 * holdSize, which fixes the constrainer's answer at the current size and, when released, refits
 * the container.
 */
#include "editor/WrappedOVLEditor.h"

#include "editor/WindowSettingsFile.h"
#include "platform/UserFolders.h"
#include "processor/PluginProcessor.h"

#include <cmath>

namespace
{
const juce::String scaleKey { "scaleFactor" };
}

WrappedOVLEditor::WrappedOVLEditor (QAW::PluginProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      innerEditor (processorToUse, processorToUse.apvts)
{
    addAndMakeVisible (innerEditor);
    // Opened before setSize below, whose resized() call stores the opening scale; a null result
    // leaves the scale unstored.
    settings = openWindowSettings (settingsFile(), settingsOptions());

    sizeLimits.setFixedAspectRatio ((double) OVLEditor::designWidth / OVLEditor::designHeight);
    // With a design width of 1000, for example, the allowed widths run from 250 to 4000, with
    // heights at the same ratio.
    sizeLimits.setSizeLimits ((int) (minimumScale * OVLEditor::designWidth), (int) (minimumScale * OVLEditor::designHeight),
                              (int) (maximumScale * OVLEditor::designWidth), (int) (maximumScale * OVLEditor::designHeight));
    setConstrainer (&sizeLimits);

    // 1.0 when there is no settings file or the key is absent.
    const auto stored = settings != nullptr ? settings->getDoubleValue (scaleKey, 1.0) : 1.0;

    // A stored 6.0 opens at 4.0, and a stored NaN or -1 opens at 1.0.
    const auto opening = usableScale (stored);
    setResizable (true, true);
    setSize ((int) (opening * OVLEditor::designWidth), (int) (opening * OVLEditor::designHeight));

    if (processorToUse.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        openingWindow = std::make_unique<OpeningWindowKeeper> ([this] (bool shouldHold) { holdSize (shouldHold); });
}

WrappedOVLEditor::~WrappedOVLEditor()
{
    // Released before the settings and the other members, so that the keeper, whose callback
    // captures this, ends while the editor is still whole.
    openingWindow.reset();
    settings.reset(); // saves what changed
}

void WrappedOVLEditor::SizeLimits::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                                bool stretchingBottom, bool stretchingRight)
{
    // Only the size is forced while held; the position the caller worked out is kept.
    if (held.has_value())
        bounds.setSize (held->x, held->y);
    else
        ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft, stretchingBottom,
                                                 stretchingRight);
}

void WrappedOVLEditor::parentHierarchyChanged()
{
    // The standalone program's window, once the editor's content is in it.
    if (auto* window = getTopLevelComponent(); openingWindow != nullptr && window != this && window->isOnDesktop())
        openingWindow->watch (*window);
}

void WrappedOVLEditor::holdSize (bool shouldHold)
{
    // Holding fixes the current width and height as the answer; releasing clears it, so the ratio
    // and limits apply again.
    sizeLimits.hold (shouldHold ? std::optional<juce::Point<int>> ({ getWidth(), getHeight() }) : std::nullopt);

    // The window may have settled at another size meanwhile: fit it now.
    if (auto* container = getParentComponent(); container != nullptr && ! shouldHold)
        container->resized();
}

juce::PropertiesFile::Options WrappedOVLEditor::settingsOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "OVL";
    options.filenameSuffix = "settings";
    options.folderName = {};
    options.osxLibrarySubFolder = "Application Support";
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

juce::File WrappedOVLEditor::settingsFile()
{
    // The user's own file: on this platform the file shared by all users would sit in a hidden
    // folder directly below /var, written only by a process running as root.
    const auto home = platform::homeFolder();
    const auto options = settingsOptions();

    // With no home there is an invalid file rather than a path below some other folder.
    if (home == juce::File())
        return {};

    // A home of /h gives /h/.OVL/OVL.settings.
    return home.getChildFile ("." + options.applicationName).getChildFile (options.applicationName + "." + options.filenameSuffix);
}

double WrappedOVLEditor::usableScale (double stored) noexcept
{
    // Checked first because jlimit would pass NaN through, since every comparison with NaN is
    // false.
    if (! std::isfinite (stored) || stored <= 0.0)
        return 1.0;

    return juce::jlimit (minimumScale, maximumScale, stored);
}

void WrappedOVLEditor::resized()
{
    // The height is not read because the constrainer keeps the ratio; a width of twice the design
    // width gives a scale of 2.
    scale = (float) getWidth() * (1.0f / (float) OVLEditor::designWidth);

    // Stored on every resize; the file itself is written after its save delay or when it is
    // released.
    if (settings != nullptr)
        settings->setValue (scaleKey, (double) scale);

    // The content keeps its design size and is drawn scaled, so it fills the wrapper exactly.
    innerEditor.setTransform (juce::AffineTransform::scale (scale));
    innerEditor.setBounds (0, 0, OVLEditor::designWidth, OVLEditor::designHeight);
}
