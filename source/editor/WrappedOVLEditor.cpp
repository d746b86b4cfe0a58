#include "editor/WrappedOVLEditor.h"

#include "editor/WindowSettingsFile.h"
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
    const auto found = setAsideUnreadableWindowSettings (settingsOptions().getDefaultFile());
    settingsReadable = found != QAW::PropertiesFileCheck::unreadable;
    appProperties.setStorageParameters (settingsOptions());

    sizeLimits.setFixedAspectRatio ((double) OVLEditor::designWidth / OVLEditor::designHeight);
    sizeLimits.setSizeLimits ((int) (minimumScale * OVLEditor::designWidth), (int) (minimumScale * OVLEditor::designHeight),
                              (int) (maximumScale * OVLEditor::designWidth), (int) (maximumScale * OVLEditor::designHeight));
    setConstrainer (&sizeLimits);

    auto stored = 1.0;
    if (auto* file = settings())
        stored = file->getDoubleValue (scaleKey, 1.0);

    const auto opening = usableScale (stored);
    setResizable (true, true);
    setSize ((int) (opening * OVLEditor::designWidth), (int) (opening * OVLEditor::designHeight));

    if (processorToUse.wrapperType == juce::AudioProcessor::wrapperType_Standalone)
        openingWindow = std::make_unique<OpeningWindowKeeper> ([this] (bool shouldHold) { holdSize (shouldHold); });
}

WrappedOVLEditor::~WrappedOVLEditor()
{
    openingWindow.reset();
    appProperties.closeFiles();
}

void WrappedOVLEditor::SizeLimits::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                                const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                                bool stretchingBottom, bool stretchingRight)
{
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

juce::PropertiesFile* WrappedOVLEditor::settings()
{
    // Something the framework cannot read safely, that could not be moved aside, stays unread:
    // the window then neither reads nor stores its scale.
    if (! settingsReadable)
        return nullptr;

    // The user's own file: on this platform the file shared by all users would sit in a hidden
    // folder directly below /var, written only by a process running as root.
    return appProperties.getUserSettings();
}

double WrappedOVLEditor::usableScale (double stored) noexcept
{
    if (! std::isfinite (stored) || stored <= 0.0)
        return 1.0;

    return juce::jlimit (minimumScale, maximumScale, stored);
}

void WrappedOVLEditor::resized()
{
    scale = (float) getWidth() * (1.0f / (float) OVLEditor::designWidth);

    if (auto* file = settings())
        file->setValue (scaleKey, (double) scale);

    innerEditor.setTransform (juce::AffineTransform::scale (scale));
    innerEditor.setBounds (0, 0, OVLEditor::designWidth, OVLEditor::designHeight);
}
