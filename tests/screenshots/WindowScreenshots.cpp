// Takes the README's pictures of the window: each state is set up in the device tree of a real
// processor, the window is opened on the (virtual) display and drawn into a PNG file.
// Run through scripts/window-screenshots.sh, which gives it a display.

#include "editor/AboutUs.h"
#include "editor/WrappedOVLEditor.h"
#include "link/DeviceTreeIdentifiers.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedEnvironment.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <cstdlib>
#include <iostream>

namespace
{
namespace ids = QAW::DeviceTreeIds;

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    const auto written = stream.openedOk() && png.writeImageToStream (image, stream);
    std::cout << (written ? "wrote " : "FAILED ") << file.getFullPathName() << std::endl;
    return written;
}

/** Draws the desktop windows that overlap the area, bottom to top, into one picture. */
juce::Image grabScreenArea (juce::Rectangle<int> area)
{
    juce::Image picture (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
    juce::Graphics g (picture);
    g.fillAll (juce::Colours::darkgrey);

    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || ! window->isShowing() || ! window->getScreenBounds().intersects (area))
            continue;

        const auto bounds = window->getScreenBounds();
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds()), bounds.getX() - area.getX(), bounds.getY() - area.getY());
    }
    return picture;
}

class Shooter
{
public:
    explicit Shooter (juce::File folderToUse) : folder (std::move (folderToUse)) { folder.createDirectory(); }

    void showUnit (bool green, bool searching, const juce::String& address)
    {
        processor.apvts.getParameter (QAW::ParameterIds::deviceStyleGreen)->setValueNotifyingHost (green ? 1.0f : 0.0f);
        tree().setProperty (ids::DEVICE_IP, address, nullptr);
        tree().setProperty (ids::DEVICE_FINDER_SEARCHING, searching, nullptr);
        tree().setProperty (ids::CONNECTION, address.isNotEmpty() && ! searching, nullptr);
    }

    /** Knob values as a unit would report them (0..255). */
    void setKnobs (std::initializer_list<float> values)
    {
        int i = 0;
        for (const auto value : values)
            if (i < processor.knobDescriptors.size())
                if (auto* parameter = processor.apvts.getParameter (processor.knobDescriptors[i++]->parameterId))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    void setOverride (int knob, bool flag)
    {
        auto param = QAW::SliderWithOverrideLED::findKnobTree (tree(), processor.knobDescriptors[knob]->parameterId);
        auto child = param.getOrCreateChildWithName (ids::MANUAL_OVERRIDE, nullptr);
        child.setProperty (ids::MANUAL_OVERRIDE, flag, nullptr);
    }

    void setScale (double scale)
    {
        juce::PropertiesFile settings { WrappedOVLEditor::settingsOptions() };
        settings.setValue ("scaleFactor", scale);
        settings.save();
    }

    /** Opens the window, lets the caller open more on top, and writes what the screen shows. */
    bool shoot (const juce::String& name, std::function<juce::Rectangle<int> (WrappedOVLEditor&)> extra = {})
    {
        auto editor = std::make_unique<WrappedOVLEditor> (processor);
        editor->setTopLeftPosition (20, 20);
        editor->addToDesktop (0);
        editor->setVisible (true);
        pump (200);

        auto area = editor->getScreenBounds();
        if (extra)
            area = area.getUnion (extra (*editor));
        pump (300);

        const auto written = writePng (grabScreenArea (area.expanded (8)), folder.getChildFile (name + ".png"));
        closeOthers();
        editor.reset();
        pump (50);
        return written;
    }

    juce::ValueTree& tree() { return processor.apvts.state; }

private:
    static void closeOthers()
    {
        for (int i = juce::TopLevelWindow::getNumTopLevelWindows(); --i >= 0;)
        {
            auto* window = juce::TopLevelWindow::getTopLevelWindow (i);
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (window))
                alert->exitModalState (0);
            else if (auto* document = dynamic_cast<juce::DocumentWindow*> (window); document != nullptr && document->isVisible())
                document->closeButtonPressed();
        }
        juce::PopupMenu::dismissAllActiveMenus();
        pump (100);
    }

    juce::File folder;
    QAW::PluginProcessor processor;
};

juce::Rectangle<int> boundsOfWindow (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = juce::TopLevelWindow::getTopLevelWindow (i); window->getName() == title && window->isShowing())
            return window->getScreenBounds();
    return {};
}

int takeAll (const juce::File& folder)
{
    Shooter shooter (folder);
    int failures = 0;
    const auto count = [&failures] (bool ok) { failures += ok ? 0 : 1; };

    shooter.setScale (1.0);
    shooter.showUnit (true, false, "192.168.1.20");
    shooter.setKnobs ({ 40.0f, 128.0f, 200.0f, 90.0f, 160.0f, 230.0f });
    count (shooter.shoot ("window-green"));

    shooter.showUnit (false, false, "192.168.1.20");
    count (shooter.shoot ("window-blue"));

    shooter.showUnit (true, true, "");
    count (shooter.shoot ("window-searching"));

    shooter.showUnit (true, false, "192.168.1.20");
    shooter.setOverride (2, true);
    count (shooter.shoot ("window-override-lamp"));
    shooter.setOverride (2, false);

    count (shooter.shoot ("window-set-ip", [] (WrappedOVLEditor& editor)
    {
        editor.getInnerEditor().handleMenuResult (OVLEditor::setIpItemId);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return boundsOfWindow ("Set IP Address");
    }));

    shooter.tree().setProperty (ids::SERIAL, "OVL-0042", nullptr);
    count (shooter.shoot ("window-about", [] (WrappedOVLEditor& editor)
    {
        editor.getInnerEditor().handleMenuResult (OVLEditor::aboutItemId);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return boundsOfWindow ("About Us");
    }));

    for (const auto scale : { 0.5, 2.0 })
    {
        shooter.setScale (scale);
        count (shooter.shoot ("window-scale-" + juce::String (scale, 1)));
    }

    return failures;
}
} // namespace

// A test program (its main gives it a private network, BareDisplay prepares the display), but
// not one ctest runs: the script names the folder for the pictures.
TEST (WindowScreenshots, TakesEveryPicture)
{
    const auto* folder = std::getenv ("ORVALITH_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "set ORVALITH_SCREENSHOT_DIR";

    const TestSupport::ScopedUserFolders home;
    EXPECT_EQ (takeAll (juce::File (folder)), 0);
}
