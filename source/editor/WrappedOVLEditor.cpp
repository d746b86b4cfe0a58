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
    discardUnreadableWindowSettings (settingsOptions().getDefaultFile());
    appProperties.setStorageParameters (settingsOptions());

    if (auto* constrainer = getConstrainer())
        constrainer->setFixedAspectRatio ((double) OVLEditor::designWidth / OVLEditor::designHeight);

    auto stored = 1.0;
    if (auto* file = settings())
        stored = file->getDoubleValue (scaleKey, 1.0);

    const auto opening = usableScale (stored);
    setResizable (true, true);
    setResizeLimits ((int) (minimumScale * OVLEditor::designWidth), (int) (minimumScale * OVLEditor::designHeight),
                     (int) (maximumScale * OVLEditor::designWidth), (int) (maximumScale * OVLEditor::designHeight));
    setSize ((int) (opening * OVLEditor::designWidth), (int) (opening * OVLEditor::designHeight));
}

WrappedOVLEditor::~WrappedOVLEditor()
{
    appProperties.closeFiles();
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
