/*
 * Stages a processor's window and saves pictures of it as PNG files in one folder. The setters
 * change the processor's parameters, its device tree or the saved scale setting ahead of a
 * picture. shoot then opens a fresh editor on the desktop and pumps messages until all its
 * pictures show. It runs the optional scene to open more windows and widen the area, then draws
 * every showing desktop window over that area into a file. Afterwards it closes alerts, document
 * windows and menus and destroys the editor, so the next picture starts from a desktop without
 * them.
 */
#include "screenshots/Shooter.h"

#include "link/DeviceTreeIdentifiers.h"
#include "processor/ParameterIds.h"
#include "support/MessagePump.h"
#include "support/PicturesShown.h"

#include <iostream>

namespace Screenshots
{
namespace
{
namespace ids = QAW::DeviceTreeIds;

bool writePng (const juce::Image& image, const juce::File& file)
{
    // A JUCE FileOutputStream on an existing file writes after its old contents, so the old
    // picture is removed first.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // The image is only written once the stream has opened; either outcome is printed, and the
    // result becomes shoot's return value.
    const auto written = stream.openedOk() && png.writeImageToStream (image, stream);
    std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << std::endl;
    return written;
}

/** Draws the desktop windows that overlap the area, bottom to top, into one picture. */
juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    // The cleared image is painted dark grey, so any part of the area that no window covers comes
    // out grey rather than transparent.
    juce::Image picture (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colours::darkgrey);

    auto& desktop = juce::Desktop::getInstance();
    // Windows are drawn in desktop order, so a window later in the list paints over the ones
    // before it.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isShowing() || ! window->getScreenBounds().intersects (area))
            continue;

        const auto bounds = window->getScreenBounds();
        // Snapshots are placed relative to the area's corner: a window at screen (20,20) in an
        // area that starts at (12,12) is drawn at (8,8).
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds()), bounds.getX() - area.getX(), bounds.getY() - area.getY());
    }
    return picture;
}

void closeOthers()
{
    // Counting down keeps the indexes still to be visited valid when closing a window takes it out
    // of the list.
    for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
    {
        auto* window = juce::TopLevelWindow::getTopLevelWindow (i);
        // Modal alerts end with result 0; visible document windows close as if their close button
        // had been clicked.
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
            alert->exitModalState (0);
        else if (auto* document = dynamic_cast<juce::DocumentWindow*> (window); document != nullptr && document->isVisible())
            document->closeButtonPressed();
    }
    // Popup menus are not top-level windows, so they are dismissed separately; the pump lets the
    // closes take effect.
    juce::PopupMenu::dismissAllActiveMenus();
    TestSupport::pumpFor (100);
}
} // namespace

Shooter::Shooter (juce::File folderToUse) : folder (std::move (folderToUse))
{
    // The folder exists before the first picture, since writePng only creates files inside it.
    folder.createDirectory();
}

void Shooter::showUnit (bool green, bool searching, const juce::String& address)
{
    setGreenEdition (green);
    tree().setProperty (ids::DEVICE_IP, address, nullptr);
    tree().setProperty (ids::DEVICE_FINDER_SEARCHING, searching, nullptr);
    tree().setProperty (ids::CONNECTION, address.isNotEmpty() && ! searching, nullptr);
}

void Shooter::setGreenEdition (bool green)
{
    // The parameter takes a normalised value, so the edition maps to 1 or 0.
    processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen)->setValueNotifyingHost (green ? 1.0f : 0.0f);
}

void Shooter::setKnobs (const KnobValues& values)
{
    // Stops at whichever is shorter, the six values or the descriptors; each raw value is mapped
    // through its parameter's range to 0..1, and ids with no parameter are skipped.
    for (size_t i = 0; i < values.size() && (int) i < processor.knobDescriptors.size(); ++i)
        if (auto* parameter = processor.apvts.getParameter (processor.knobDescriptors[(int) i]->parameterId))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (values[i]));
}

void Shooter::setOverride (int knob, bool flag)
{
    // knob must be a valid index into knobDescriptors; the override child is created on first use.
    auto param = QAW::SliderWithOverrideLED::findKnobTree (tree(), processor.knobDescriptors[knob]->parameterId);
    auto child = param.getOrCreateChildWithName (ids::MANUAL_OVERRIDE, nullptr);
    child.setProperty (ids::MANUAL_OVERRIDE, flag, nullptr);
}

void Shooter::setScale (double scale)
{
    // Writes into the settings file and options the editor class names, and saves at once so the
    // value is on disk before the next editor is built.
    juce::PropertiesFile settings { WrappedOVLEditor::settingsFile(), WrappedOVLEditor::settingsOptions() };
    settings.setValue ("scaleFactor", scale);
    settings.save();
}

bool Shooter::shoot (const juce::String& name, const Scene& scene)
{
    auto editor = std::make_unique<WrappedOVLEditor> (processor);
    // Every picture's window opens at the same screen place, so pictures line up.
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    TestSupport::pumpFor (200);

    // The pictures come as they are decoded; a picture of the window shows them all.
    if (! TestSupport::pumpUntil ([&] { return TestSupport::showsAllPictures (editor->getInnerEditor()); }, 30000))
    {
        std::cout << "FAILED: the window's pictures did not come for " << name << std::endl;
        return false;
    }

    // The scene's rectangle is joined to the window's bounds; JUCE returns the window's bounds
    // unchanged for an empty rectangle, and a scene's nullopt turns the whole area into nullopt,
    // so no file is written.
    std::optional<juce::Rectangle<int>> area = editor->getScreenBounds();
    if (scene)
    {
        const auto extra = scene (*editor);
        area = extra ? std::optional (area->getUnion (*extra)) : std::nullopt;
    }

    // Gives windows the scene opened time to paint before they are captured.
    TestSupport::pumpFor (300);

    auto written = false;
    if (area)
        written = writePng (grabScreenArea (area->expanded (8)), folder.getChildFile (name + ".png"));
    else
        std::cout << "FAILED to set up " << name << std::endl;

    // Cleanup runs whether or not the picture was written, so a failed picture leaves no windows
    // behind for the next one.
    closeOthers();
    editor.reset();
    TestSupport::pumpFor (50);
    return written;
}

std::optional<juce::Rectangle<int>> boundsOfWindow (const juce::String& title)
{
    // The first showing top-level window whose name matches wins.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->getName() == title && window->isShowing())
            return window->getScreenBounds();
    return std::nullopt;
}
} // namespace Screenshots
