// Runs on a display of its own with no window manager (on-own-display.sh --bare): none of the
// names a window manager makes exists there, as on a display a test has not prepared.

#include "hosting/HostWindow.h"
#include "hosting/LoadedClap.h"
#include "hosting/SpawnedProcess.h"
#include "hosting/Vst2Host.h"
#include "hosting/Vst3Loader.h"
#include "hosting/WindowSizes.h"
#include "hosting/XErrorLog.h"
#include "support/MessagePump.h"
#include "support/PluginExpectations.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <ostream>

namespace HostedTests
{
using PluginExpectations::productName;

namespace
{
constexpr int showDeadlineMs = 30000, quitDeadlineMs = 30000;
constexpr uint32_t designWidth = windowDesignWidth, designHeight = windowDesignHeight;

/** The host's own work: the editor opened in a window of its own, shown, resized and closed, and
    the plug-in let go; or the standalone program started and quit. Fails the test when the
    window never shows. */
using Session = void (*) (const HostWindow& window);

void runVst3 (const HostWindow& window)
{
    auto instance = loadVst3Instance();
    std::unique_ptr<juce::AudioProcessorEditor> editor { instance->createEditorIfNeeded() };
    ASSERT_NE (editor, nullptr);

    // The framework's host gives the plug-in's view a window of the host's, inside ours.
    editor->addToDesktop (0, reinterpret_cast<void*> (window.id()));
    editor->setVisible (true);
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return window.showsSomewhereInside (designWidth, designHeight); }, showDeadlineMs));

    editor->setSize (designWidth / 2, designHeight / 2);
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return window.showsSomewhereInside (designWidth / 2, designHeight / 2); }, showDeadlineMs));

    editor.reset();
    instance.reset();
    TestSupport::pumpFor (50);
}

void runVst2 (const HostWindow& window)
{
    Vst2Plugin plugin { ORVALITH_VST2_LIBRARY };
    ERect* rectangle = nullptr;
    plugin.dispatch (effEditGetRect, 0, 0, &rectangle);
    ASSERT_NE (rectangle, nullptr);

    plugin.dispatch (effEditOpen, 0, 0, reinterpret_cast<void*> (window.id()));

    // Hosts of this format give the editor its turn on their own thread.
    const auto idle = [&] (uint32_t width, uint32_t height)
    {
        return TestSupport::pumpUntil ([&]
        {
            plugin.dispatch (effEditIdle);
            return window.showsSomewhereInside (width, height);
        }, showDeadlineMs);
    };

    EXPECT_TRUE (idle (designWidth, designHeight));
    plugin.dispatch (effEditClose);
    TestSupport::pumpFor (50);
}

void runClap (const HostWindow& window)
{
    LoadedClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& gui = clap.host.require<clap_plugin_gui_t> (CLAP_EXT_GUI);

    ASSERT_TRUE (gui.create (&plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui.set_scale (&plugin, 1.0));

    const auto parent = ClapHost::parentWindow (window.id());
    ASSERT_TRUE (gui.set_parent (&plugin, &parent));
    ASSERT_TRUE (gui.show (&plugin));
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return window.showsSomewhereInside (designWidth, designHeight); }, showDeadlineMs));

    uint32_t width = designWidth * 2, height = designHeight * 2;
    ASSERT_TRUE (gui.adjust_size (&plugin, &width, &height));
    ASSERT_TRUE (gui.set_size (&plugin, width, height));
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return window.showsSomewhereInside (width, height); }, showDeadlineMs));

    ASSERT_TRUE (gui.hide (&plugin));
    gui.destroy (&plugin);
    clap.host.runMainLoopUntil ([&] { return window.children().empty(); }, showDeadlineMs);
}

// The program opens its own window; the host's window only lends its connection to look for it.
void runStandalone (const HostWindow& window)
{
    SpawnedProcess program (ORVALITH_STANDALONE_PROGRAM, {});
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return ! program.isRunning() || window.seesTopLevelWindow (productName); },
                                         showDeadlineMs))
        << "no window titled " << productName << "; the program: " << program.describeEnd();

    program.sendSignal (SIGINT);
    EXPECT_TRUE (TestSupport::pumpUntil ([&] { return ! program.isRunning(); }, quitDeadlineMs)) << "still running after SIGINT";
}

struct DeliverableCase
{
    const char* name;
    Session run;
};

void PrintTo (const DeliverableCase& deliverable, std::ostream* stream)
{
    *stream << deliverable.name;
}

const DeliverableCase deliverables[] = {
    { "Standalone", runStandalone },
    { "VST3", runVst3 },
    { "VST2", runVst2 },
    { "CLAP", runClap },
};

class BareDisplay : public ::testing::TestWithParam<DeliverableCase>
{
};

// A host with no error handler of its own is ended by the first error; this one records them.
TEST_P (BareDisplay, OpensResizesAndClosesItsWindowWithoutAnyXError)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "run on a display of its own: on-own-display.sh --bare";

    // The host's own connection comes first, so that only the deliverable's are recorded.
    const HostWindow window (designWidth * 2, designHeight * 2);

    {
        Display* probe = XOpenDisplay (nullptr);
        ASSERT_NE (probe, nullptr);
        const auto protocols = XInternAtom (probe, "WM_PROTOCOLS", True);
        XCloseDisplay (probe);
        ASSERT_EQ (protocols, (Atom) None) << "not a bare display: a window manager, or a program before this one, made its names";
    }

    XErrorLog errors;
    GetParam().run (window);

    const auto fromTheServer = errors.fromTheServer();
    const auto inThisProcess = errors.inThisProcess();
    EXPECT_TRUE (fromTheServer.empty()) << errors.describe (fromTheServer);
    EXPECT_TRUE (inThisProcess.empty()) << errors.describe (inThisProcess);
}

INSTANTIATE_TEST_SUITE_P (Deliverables, BareDisplay, ::testing::ValuesIn (deliverables),
                          [] (const auto& deliverable) { return std::string (deliverable.param.name); });
} // namespace
} // namespace HostedTests
