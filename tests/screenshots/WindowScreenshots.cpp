// Takes the README's pictures of the window. The connected pictures and the open menu show a
// real processor that found a simulated unit on a network of its own and follows the knobs
// turned at that unit; the others set their state up in the device tree of a processor that
// has no unit to find. Each window is opened on the (virtual) display and drawn into a PNG file.
// Run through scripts/window-screenshots.sh, which gives it a display.

#include "screenshots/MenuOnDisplay.h"
#include "screenshots/Shooter.h"

#include "link/DeviceTreeIdentifiers.h"
#include "support/MessagePump.h"
#include "support/ScopedEnvironment.h"
#include "support/VethPair.h"

#include <unit_simulator/Unit.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{
namespace ids = QAW::DeviceTreeIds;
using Screenshots::Shooter;

constexpr Shooter::KnobValues pictureKnobs { 40.0f, 128.0f, 200.0f, 90.0f, 160.0f, 230.0f };

/** Finding the unit takes a search and a listening window; a loaded machine gets room. */
constexpr int connectTimeoutMs = 30000;
constexpr int followTimeoutMs = 10000;

int failuresOf (std::initializer_list<bool> results)
{
    return (int) std::count (results.begin(), results.end(), false);
}

int takeStaged (const juce::File& folder)
{
    const TestSupport::ScopedUserFolders home;
    Shooter shooter (folder);

    shooter.setScale (1.0);
    shooter.showUnit (false, false, "192.168.1.20");
    shooter.setKnobs (pictureKnobs);
    const auto blue = shooter.shoot ("window-blue");

    shooter.showUnit (true, true, "");
    const auto searching = shooter.shoot ("window-searching");

    shooter.showUnit (true, false, "192.168.1.20");
    const auto setIp = shooter.shoot ("window-set-ip", [] (WrappedOVLEditor& editor)
    {
        editor.getInnerEditor().handleMenuResult (OVLEditor::setIpItemId);
        TestSupport::pumpFor (100);
        return Screenshots::boundsOfWindow ("Set IP Address");
    });

    shooter.tree().setProperty (ids::SERIAL, "OVL-0042", nullptr);
    const auto about = shooter.shoot ("window-about", [] (WrappedOVLEditor& editor)
    {
        editor.getInnerEditor().handleMenuResult (OVLEditor::aboutItemId);
        TestSupport::pumpFor (100);
        return Screenshots::boundsOfWindow ("About Us");
    });

    shooter.setScale (0.5);
    const auto half = shooter.shoot ("window-scale-0.5");
    shooter.setScale (2.0);
    const auto twice = shooter.shoot ("window-scale-2.0");

    return failuresOf ({ blue, searching, setIp, about, half, twice });
}

/** A unit on the far end of a veth pair inside the program's own network, serving HTTP on 8080
    and streaming its knobs to the subnet's broadcast address, as a unit on a LAN does. The
    processor looks for units on that port from its construction on. */
class LiveUnit
{
public:
    inline static const juce::String address = "192.0.2.2";

    LiveUnit()
    {
        home.env().set ("QAW_DEVICE_HTTP_PORT", "8080");

        if (! (pair.ready() && pair.addAddress ("shota", "192.0.2.1/24") && pair.addAddress ("shotb", address.toStdString() + "/24")))
            return;

        sim::UnitConfig config;
        config.address = address.toStdString();
        config.serial = "4242424242";
        config.httpPort = 8080;
        config.dataPort = QAW::PluginProcessor::probePort;
        config.streamToBroadcast = true;
        config.initialKnobs = { 0, 64, 64, 64, 64, 64, 64, 128 };

        try
        {
            auto started = std::make_unique<sim::Unit> (config);
            started->start();
            unit = std::move (started);
        }
        catch (const std::exception& e)
        {
            std::cout << "the simulated unit did not start: " << e.what() << std::endl;
        }
    }

    sim::Unit* get() const noexcept { return unit.get(); }

private:
    TestSupport::ScopedUserFolders home;
    simtest::VethPair pair { "shota", "shotb" };
    std::unique_ptr<sim::Unit> unit;
};

bool usesUnit (QAW::PluginProcessor& processor)
{
    const auto& tree = processor.apvts.state;
    return (bool) tree[ids::CONNECTION] && tree[ids::DEVICE_IP].toString() == LiveUnit::address
        && (bool) tree[ids::UDP_CONNECTED] && ! (bool) tree[ids::PLUGIN_INIT];
}

/** Every knob of the window shows the unit's value and override flag, in the processor's
    parameters and on the widgets. */
bool windowFollows (const sim::Unit& unit, QAW::PluginProcessor& processor, OVLEditor& editor)
{
    const auto panel = unit.knobs();
    const auto& widgets = editor.getKnobs();

    for (int i = 0; i < processor.knobDescriptors.size() && i < widgets.size(); ++i)
    {
        const auto& id = processor.knobDescriptors[i]->parameterId;
        const auto& knob = panel[(size_t) id.getIntValue()];

        if (processor.apvts.getRawParameterValue (id)->load() != (float) knob.value
            || widgets[i]->slider.getValue() != knob.value || widgets[i]->getLed().isVisible() != knob.overridden)
            return false;
    }

    return true;
}

/** The scene of a connected picture: the processor uses the unit, the unit's knobs are turned
    (or let go) there, and the window shows the result and has painted it. */
Screenshots::Scene atTheUnit (sim::Unit& unit, QAW::PluginProcessor& processor, std::function<void (sim::Unit&)> handsOnUnit)
{
    return [&unit, &processor, handsOnUnit] (WrappedOVLEditor& editor) -> std::optional<juce::Rectangle<int>>
    {
        if (! TestSupport::pumpUntil ([&] { return usesUnit (processor); }, connectTimeoutMs))
            return std::nullopt;

        handsOnUnit (unit);

        if (! TestSupport::pumpUntil ([&] { return windowFollows (unit, processor, editor.getInnerEditor()); }, followTimeoutMs))
            return std::nullopt;

        if (auto* peer = editor.getPeer())
            peer->performAnyPendingRepaintsNow();

        return juce::Rectangle<int>();
    };
}

int takeLive (const juce::File& folder)
{
    const LiveUnit live;
    auto* unit = live.get();
    if (unit == nullptr)
        return 1;

    Shooter shooter (folder);
    auto& processor = shooter.getProcessor();
    shooter.setScale (1.0);
    shooter.setGreenEdition (true);

    // The host shows the window for the first time: the processor starts looking for its unit.
    std::unique_ptr<juce::AudioProcessorEditor> (processor.createEditor());

    const auto green = shooter.shoot ("window-green", atTheUnit (*unit, processor, [&processor] (sim::Unit& atUnit)
    {
        for (size_t i = 0; i < pictureKnobs.size(); ++i)
            atUnit.overrideKnob (processor.knobDescriptors[(int) i]->parameterId.getIntValue(), pictureKnobs[i]);
    }));

    // Mix stays turned; the others are let go at the unit.
    const auto mix = processor.knobDescriptors[2]->parameterId.getIntValue();
    const auto lamp = shooter.shoot ("window-override-lamp", atTheUnit (*unit, processor, [&processor, mix] (sim::Unit& atUnit)
    {
        for (const auto* row : processor.knobDescriptors)
            if (row->parameterId.getIntValue() != mix)
                atUnit.releaseOverride (row->parameterId.getIntValue());
    }));

    const auto pointer = juce::Desktop::getMousePosition();
    const auto menu = shooter.shoot ("window-menu", [] (WrappedOVLEditor& editor)
    {
        return Screenshots::openDeviceMenu (editor, LiveUnit::address);
    });
    juce::Desktop::setMousePosition (pointer);

    return failuresOf ({ green, lamp, menu });
}
} // namespace

// A test program (its main gives it a private network, BareDisplay prepares the display), but
// not one ctest runs: the script names the folder for the pictures.
TEST (WindowScreenshots, TakesEveryPicture)
{
    const auto* folder = std::getenv ("ORVALITH_SCREENSHOT_DIR");
    if (folder == nullptr)
        GTEST_SKIP() << "set ORVALITH_SCREENSHOT_DIR";

    // The staged pictures first: their processor must have no unit to find.
    EXPECT_EQ (takeStaged (juce::File (folder)), 0);
    EXPECT_EQ (takeLive (juce::File (folder)), 0);
}
