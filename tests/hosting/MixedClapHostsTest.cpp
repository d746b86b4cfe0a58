#include "hosting/ClapHost.h"
#include "hosting/HostWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <thread>

// A host program gives its real instances timer support, and meanwhile makes short-lived
// instances on a host that offers nothing, to learn what the plug-in is. All of them share the
// module's one message loop. Every host here lives on the test's main thread, as the hosts of one
// program share its main thread. A fault shows as a crash or a sanitizer report (this program
// also runs under ThreadSanitizer, scripts/tsan.sh), or as a host that stops being served.
namespace HostedTests
{
namespace
{
using Clock = std::chrono::steady_clock;
using Milliseconds = std::chrono::milliseconds;

// Hosts keep their probes far longer; lives this short already show two threads running the loop
// at once, in every order under ThreadSanitizer and in most under the address sanitizer.
constexpr Milliseconds probeLife { 20 };
constexpr int probesPerOrder = 250;

const ClapHost::Offers timerHost {};

// Every other probe's host answers callbacks, though it still offers no timers.
ClapHost::Offers probeHost (int cycle)
{
    return cycle % 2 == 0 ? ClapHost::Offers::nothing() : ClapHost::Offers { false };
}

class HostProgram
{
public:
    std::unique_ptr<ClapHost> make (ClapHost::Offers offers) const
    {
        return std::make_unique<ClapHost> (module.entry(), module.path(), offers);
    }

    /** The program's main loop for a while: each host's timers and callbacks, with the timer
        host's state saved at every turn, as an autosave or an undo step would. */
    static void run (Milliseconds duration, ClapHost* timed, ClapHost* probe)
    {
        const auto end = Clock::now() + duration;

        do
        {
            for (auto* host : { timed, probe })
                if (host != nullptr)
                    host->turnMainLoop();

            if (timed != nullptr)
            {
                EXPECT_FALSE (timed->saveState().empty());
            }

            std::this_thread::sleep_for (Milliseconds (2));
        } while (Clock::now() < end);
    }

    /** What a host learns from a probe: its parameters and its state. */
    static void expectAnswers (ClapHost& probe)
    {
        const auto& params = probe.require<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        EXPECT_GT (params.count (&probe.plugin()), 0u);
        EXPECT_FALSE (probe.saveState().empty());
    }

    const ClapModule module { ORVALITH_CLAP_MODULE };
};

void timerHostFirst (const HostProgram& program)
{
    const auto timed = program.make (timerHost);

    for (int cycle = 0; cycle < probesPerOrder; ++cycle)
    {
        const auto probe = program.make (probeHost (cycle));
        HostProgram::run (probeLife, timed.get(), probe.get());
        HostProgram::expectAnswers (*probe);
        EXPECT_EQ (probe->callbackRequests(), 0) << "the timer host runs the loop; no other host is asked";
    }
}

void probeFirst (const HostProgram& program)
{
    for (int cycle = 0; cycle < probesPerOrder; ++cycle)
    {
        auto probe = program.make (probeHost (cycle));
        const auto timed = program.make (timerHost);
        HostProgram::run (probeLife, timed.get(), probe.get());
        HostProgram::expectAnswers (*probe);
        probe.reset();
        HostProgram::run (Milliseconds (5), timed.get(), nullptr);
    }
}

void probesWhileTheWindowIsOpen (const HostProgram& program)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the editor needs an X display; run under xvfb-run";

    const auto timed = program.make (timerHost);
    const auto& plugin = timed->plugin();
    const auto& gui = timed->require<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_TRUE (gui.create (&plugin, CLAP_WINDOW_API_X11, false));
    ASSERT_TRUE (gui.set_scale (&plugin, 1.0));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui.get_size (&plugin, &width, &height));
    const HostWindow window (width, height);
    const auto parent = ClapHost::parentWindow (window.id());
    ASSERT_TRUE (gui.set_parent (&plugin, &parent));
    ASSERT_TRUE (gui.show (&plugin));
    ASSERT_TRUE (timed->runMainLoopUntil ([&] { return window.shows (width, height); }));

    for (int cycle = 0; cycle < probesPerOrder; ++cycle)
    {
        const auto probe = program.make (probeHost (cycle));
        HostProgram::run (probeLife, timed.get(), probe.get());
        HostProgram::expectAnswers (*probe);
    }

    EXPECT_TRUE (window.shows (width, height));
    gui.destroy (&plugin);
    EXPECT_TRUE (timed->runMainLoopUntil ([&] { return window.children().empty(); }));
}

void timerHostGoesWhileAProbeLives (const HostProgram& program)
{
    int requestsToServingHosts = 0;

    for (int cycle = 0; cycle < probesPerOrder; ++cycle)
    {
        auto timed = program.make (timerHost);
        const auto probe = program.make (probeHost (cycle));
        HostProgram::run (probeLife / 2, timed.get(), probe.get());
        timed.reset();

        // Alone now: a probe whose host answers callbacks is what runs the loop.
        HostProgram::run (probeLife / 2, nullptr, probe.get());
        HostProgram::expectAnswers (*probe);

        if (probeHost (cycle).servesCallbacks)
            requestsToServingHosts += probe->callbackRequests();
    }

    EXPECT_GT (requestsToServingHosts, 0) << "with no timer host left, a host that answers callbacks is asked";
}

struct Order
{
    const char* name;
    void (*run) (const HostProgram&);
};

void PrintTo (const Order& order, std::ostream* stream)
{
    *stream << order.name;
}

const Order orders[] = {
    { "TimerHostFirst", timerHostFirst },
    { "ProbeFirst", probeFirst },
    { "ProbesWhileTheWindowIsOpen", probesWhileTheWindowIsOpen },
    { "TimerHostGoesWhileAProbeLives", timerHostGoesWhileAProbeLives },
};

class MixedClapHosts : public ::testing::TestWithParam<Order>
{
};

TEST_P (MixedClapHosts, OneMessageLoopServesEveryInstanceWhateverItsHostOffers)
{
    const HostProgram program;
    GetParam().run (program);
}

INSTANTIATE_TEST_SUITE_P (Orders, MixedClapHosts, ::testing::ValuesIn (orders),
                          [] (const ::testing::TestParamInfo<Order>& order) { return std::string (order.param.name); });
} // namespace
} // namespace HostedTests
