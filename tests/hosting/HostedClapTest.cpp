#include "hosting/CapturedStandardError.h"
#include "hosting/HostWindow.h"
#include "hosting/LoadedClap.h"
#include "support/PluginExpectations.h"
#include "hosting/Vst3Loader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace HostedTests
{
using namespace PluginExpectations;

namespace
{
// Hosts store sessions and automation under these; they must never change.
constexpr const char* pluginId = "com.quillmar.orvalithv2";
constexpr clap_id styleParameterId = 0xffd219a6;

clap_param_info_t infoAt (const ClapHost& host, uint32_t index)
{
    clap_param_info_t info {};
    EXPECT_TRUE (host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS).get_info (&host.plugin(), index, &info));
    return info;
}

TEST (HostedClap, EntryAndFactoryOfferOnePluginUnderTheMakersId)
{
    const ClapModule module (ORVALITH_CLAP_MODULE);
    const auto& entry = module.entry();
    EXPECT_TRUE (clap_version_is_compatible (entry.clap_version));

    const LoadedClap clap;
    const auto& factory = clap.host.factory();
    EXPECT_EQ (entry.get_factory ("clap.no-such-factory"), nullptr);
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);

    const auto& descriptor = *factory.get_plugin_descriptor (&factory, 0);
    EXPECT_STREQ (descriptor.id, pluginId);
    EXPECT_STREQ (descriptor.name, productName);
    EXPECT_STREQ (descriptor.vendor, manufacturerName);
    EXPECT_STREQ (descriptor.version, versionText);

    std::vector<std::string> features;

    for (auto** feature = descriptor.features; *feature != nullptr; ++feature)
        features.emplace_back (*feature);

    EXPECT_EQ (features, (std::vector<std::string> { "audio-effect", "reverb", "stereo" }));

    // The factory compares the id; anything else, or a host of an older CLAP, gets nothing.
    clap_host_t host {};
    host.clap_version = CLAP_VERSION;
    EXPECT_EQ (factory.create_plugin (&factory, &host, "com.quillmar.other"), nullptr);
    EXPECT_EQ (factory.create_plugin (&factory, &host, "COM.QUILLMAR.ORVALITHV2"), nullptr);
    host.clap_version = { 0, 9, 0 };
    EXPECT_EQ (factory.create_plugin (&factory, &host, pluginId), nullptr);
}

TEST (HostedClap, HasOneStereoPortEachWayAndNoLatencyNotesOrFloatingWindow)
{
    const LoadedClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& ports = clap.host.require<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS);

    for (const bool isInput : { true, false })
    {
        SCOPED_TRACE (isInput ? "input" : "output");
        ASSERT_EQ (ports.count (&plugin, isInput), 1u);

        clap_audio_port_info_t info {};
        ASSERT_TRUE (ports.get (&plugin, 0, isInput, &info));
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_EQ (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS, 0u);
        EXPECT_FALSE (ports.get (&plugin, 1, isInput, &info));
    }

    EXPECT_EQ (clap.host.require<clap_plugin_latency_t> (CLAP_EXT_LATENCY).get (&plugin), 0u);
    EXPECT_EQ (clap.host.extension<clap_plugin_note_ports_t> (CLAP_EXT_NOTE_PORTS), nullptr);

    const auto& gui = clap.host.require<clap_plugin_gui_t> (CLAP_EXT_GUI);
    EXPECT_TRUE (gui.is_api_supported (&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui.is_api_supported (&plugin, CLAP_WINDOW_API_X11, true));
    EXPECT_FALSE (gui.is_api_supported (&plugin, CLAP_WINDOW_API_WAYLAND, false));
}

TEST (HostedClap, DeclaresStableIdsRangesAndFlagsWithTheHostBypassLast)
{
    const LoadedClap clap;
    const auto& params = clap.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    ASSERT_EQ (params.count (&clap.host.plugin()), expectedParameters.size() + 1);

    for (uint32_t index = 0; index < expectedParameters.size(); ++index)
    {
        const auto& expected = expectedParameters[index];
        SCOPED_TRACE (expected.id);
        const auto info = infoAt (clap.host, index);

        // The unit's control numbers are the ids; other id texts hash, away from every number.
        const auto isKnobNumber = std::strlen (expected.id) == 1;
        EXPECT_EQ (info.id, isKnobNumber ? (clap_id) std::atoi (expected.id) : styleParameterId);

        const auto isKnob = expected.control == Control::knob;
        EXPECT_EQ (info.min_value, 0.0);
        EXPECT_EQ (info.max_value, isKnob ? knobMaximum : 1.0);
        EXPECT_EQ (info.default_value, expected.defaultValue * info.max_value);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, ! isKnob);
        EXPECT_EQ (info.flags & CLAP_PARAM_IS_BYPASS, 0u) << "the unit's Bypass is not the host's";
    }

    const auto bypass = infoAt (clap.host, (uint32_t) expectedParameters.size());
    EXPECT_EQ (bypass.id, hostBypassId);
    EXPECT_EQ (bypass.flags & (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE),
               (uint32_t) (CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE));

    clap_param_info_t beyond {};
    EXPECT_FALSE (params.get_info (&clap.host.plugin(), (uint32_t) expectedParameters.size() + 1, &beyond));

    double value = 0.0;
    EXPECT_FALSE (params.get_value (&clap.host.plugin(), 12345, &value));
}

TEST (HostedClap, HostEventsSetValuesWithoutEchoAndOddEventsAreIgnored)
{
    LoadedClap clap;
    auto& host = clap.host;
    ASSERT_TRUE (host.activate (48000.0, 64));

    std::vector<float> left (64, 0.25f), right (64, -0.25f), outLeft (64, 9.0f), outRight (64, 9.0f);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    clap_audio_buffer_t input { in, nullptr, 2, 0, 0 }, output { out, nullptr, 2, 0, 0 };

    auto foreign = ClapHost::valueEvent (6, 1.0);
    foreign.header.space_id = 1;

    const auto echoed = host.process (&input, output, 64,
                                      { ClapHost::valueEvent (6, 100.004), ClapHost::valueEvent (12345, 1.0),
                                        ClapHost::valueEvent (2, std::nan ("")), foreign,
                                        ClapHost::valueEvent (3, 999.0), ClapHost::valueEvent (0, 0.7) });
    EXPECT_TRUE (echoed.empty());

    const auto& params = host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto valueOf = [&] (clap_id id)
    {
        double value = -1.0;
        EXPECT_TRUE (params.get_value (&host.plugin(), id, &value));
        return value;
    };

    EXPECT_NEAR (valueOf (6), 100.0, 1.0e-4);  // snapped to the knob's grid
    EXPECT_EQ (valueOf (2), 0.0);              // not a number: left alone
    EXPECT_EQ (valueOf (3), knobMaximum);      // beyond the range: clamped
    EXPECT_EQ (valueOf (0), 1.0);              // a switch takes 0 or 1
    EXPECT_EQ (outLeft, left);
    EXPECT_EQ (outRight, right);
}

TEST (HostedClap, TextRoundTripsThroughTheHostsCalls)
{
    const LoadedClap clap;
    const auto& params = clap.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    const auto& plugin = clap.host.plugin();

    char text[256] = {};
    ASSERT_TRUE (params.value_to_text (&plugin, 6, 12.5, text, sizeof (text)));
    EXPECT_STREQ (text, "12.50");
    ASSERT_TRUE (params.value_to_text (&plugin, hostBypassId, 1.0, text, sizeof (text)));
    EXPECT_STREQ (text, "On");

    // A host's small buffer gets a terminated prefix, never an overrun.
    char tiny[4] = { 'x', 'x', 'x', 'x' };
    ASSERT_TRUE (params.value_to_text (&plugin, 6, 123.0, tiny, sizeof (tiny)));
    EXPECT_EQ (std::strlen (tiny), 3u);

    double value = 0.0;
    ASSERT_TRUE (params.text_to_value (&plugin, 6, " 42.25 ", &value));
    EXPECT_NEAR (value, 42.25, 1.0e-4);
    EXPECT_FALSE (params.text_to_value (&plugin, 12345, "1", &value));
    EXPECT_FALSE (params.value_to_text (&plugin, 12345, 1.0, text, sizeof (text)));
}

// Whatever a host can set, a session must give back: the processor's parameters and the host's
// bypass switch alike. A host that offers nothing, as some hosts' probes do, runs no message loop
// for the plug-in at all, and must get the same answers.
TEST (HostedClap, EveryParameterItExposesComesBackFromItsState)
{
    for (const auto& offers : { ClapHost::Offers(), ClapHost::Offers::nothing() })
    {
        SCOPED_TRACE (offers.anyExtension ? "a host that offers timers" : "a host that offers nothing");
        std::vector<std::pair<clap_id, double>> set;
        std::vector<char> saved;

        {
            LoadedClap source (offers);
            const auto count = source.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS).count (&source.host.plugin());
            std::vector<clap_event_param_value_t> events;

            for (uint32_t index = 0; index < count; ++index)
            {
                // Away from the default: a switch flips, and every knob takes a value of its own.
                const auto info = infoAt (source.host, index);
                const auto isSwitch = (info.flags & CLAP_PARAM_IS_STEPPED) != 0;
                const auto value = isSwitch ? info.min_value + info.max_value - info.default_value
                                            : info.min_value + (info.max_value - info.min_value) * (index + 1) / (count + 1);
                set.emplace_back (info.id, value);
                events.push_back (ClapHost::valueEvent (info.id, value));
            }

            source.host.flush (events);
            saved = source.host.saveState();
        }

        LoadedClap restored (offers);
        ASSERT_TRUE (restored.host.loadState (saved));
        const auto& params = restored.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS);
        ASSERT_EQ (params.count (&restored.host.plugin()), set.size());

        for (const auto& [id, value] : set)
        {
            double restoredValue = -1.0;
            ASSERT_TRUE (params.get_value (&restored.host.plugin(), id, &restoredValue));
            EXPECT_NEAR (restoredValue, value, 0.01) << "parameter " << id;
        }
    }
}

// A CLAP session and a VST3 session store the processor's own state block, so either restores
// what the other saved.
TEST (HostedClap, SharesItsStateWithTheVst3Plugin)
{
    const auto saved = vst3ComponentState ({ { 2, 200.0f / knobMaximum }, { 8, 0.0f } });

    LoadedClap clap;
    ASSERT_TRUE (clap.host.loadState (saved));
    EXPECT_TRUE (clap.host.flush().empty()) << "a restored state is not a host edit to record";
    EXPECT_EQ (clap.host.rescans(), (std::vector<uint32_t> { CLAP_PARAM_RESCAN_VALUES }));

    const auto& params = clap.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS);
    clap_param_info_t info {};
    double value = 0.0;
    ASSERT_TRUE (params.get_value (&clap.host.plugin(), 6, &value));
    EXPECT_NEAR (value, 200.0, 1.0e-4);
    ASSERT_TRUE (params.get_value (&clap.host.plugin(), styleParameterId, &value));
    EXPECT_EQ (value, 0.0);

    // And back: what this saves restores the VST3 plug-in.
    ASSERT_TRUE (params.get_info (&clap.host.plugin(), 3, &info));
    clap.host.flush ({ ClapHost::valueEvent (info.id, 77.0) });
    const auto vst3 = vst3WithComponentState (clap.host.saveState());
    EXPECT_NEAR (vst3->getParameters()[2]->getValue(), 200.0f / knobMaximum, 1.0e-6f);
    EXPECT_NEAR (vst3->getParameters()[3]->getValue(), 77.0f / knobMaximum, 1.0e-6f);
    EXPECT_EQ (vst3->getParameters()[8]->getValue(), 0.0f);

    // The host's bypass too, both ways.
    clap.host.flush ({ ClapHost::valueEvent (hostBypassId, 1.0) });
    const auto bypassedVst3 = vst3WithComponentState (clap.host.saveState());
    ASSERT_NE (bypassedVst3->getBypassParameter(), nullptr);
    EXPECT_EQ (bypassedVst3->getBypassParameter()->getValue(), 1.0f);

    clap.host.flush ({ ClapHost::valueEvent (hostBypassId, 0.0) });
    ASSERT_TRUE (clap.host.loadState (vst3ComponentState ({ { (int) expectedParameters.size(), 1.0f } })));
    ASSERT_TRUE (params.get_value (&clap.host.plugin(), hostBypassId, &value));
    EXPECT_EQ (value, 1.0);

    EXPECT_FALSE (clap.host.loadState ({})) << "an empty stream restores nothing";
}

/** A saved state of either format, whose processor part (first in both) holds its XML padded to
    the given length; what follows that part is kept as it was. */
std::vector<char> withXmlOfLength (const std::vector<char>& state, int length)
{
    const auto textLength = (int) juce::ByteOrder::littleEndianInt (state.data() + 4);
    const auto text = juce::String::fromUTF8 (state.data() + 8, textLength);
    const auto afterRoot = text.indexOf ("<OVL") + 4;
    const juce::String emptyPadding = " padding=\"\"";
    const auto padded = text.substring (0, afterRoot) + " padding=\""
                        + juce::String::repeatedString ("x", length - textLength - emptyPadding.length()) + "\"" + text.substring (afterRoot);

    juce::MemoryOutputStream out;
    out.write (state.data(), 4);
    out.writeInt (padded.length());
    out << padded;
    out.writeByte (0);
    out.write (state.data() + 8 + textLength + 1, state.size() - (size_t) (8 + textLength + 1));

    const auto* bytes = static_cast<const char*> (out.getData());
    return { bytes, bytes + out.getDataSize() };
}

// The presets' limits keep every state the program writes within the largest its processor
// restores. Each format hands a state that large to the processor whole; one byte more is no
// state.
TEST (HostedClap, RestoresAsLargeAStateAsTheProgramWritesAsTheVst3PlugInDoes)
{
    const auto mix = 200.0f / knobMaximum;
    const auto vst3State = vst3ComponentState ({ { 2, mix } });
    std::vector<char> clapState;

    {
        LoadedClap clap;
        clap.host.flush ({ ClapHost::valueEvent (6, 200.0) });
        clapState = clap.host.saveState();
    }

    for (const auto extra : { 0, 1 })
    {
        SCOPED_TRACE (extra == 0 ? "as large as any the program writes" : "one byte larger");
        const auto expected = extra == 0 ? mix : expectedParameters[2].defaultValue;

        const auto vst3 = vst3WithComponentState (withXmlOfLength (vst3State, largestStateXmlBytes + extra));
        EXPECT_NEAR (vst3->getParameters()[2]->getValue(), expected, 1.0e-6f);

        LoadedClap clap;
        clap.host.loadState (withXmlOfLength (clapState, largestStateXmlBytes + extra));
        double value = -1.0;
        ASSERT_TRUE (clap.host.require<clap_plugin_params_t> (CLAP_EXT_PARAMS).get_value (&clap.host.plugin(), 6, &value));
        EXPECT_NEAR (value, expected * knobMaximum, 1.0e-4);
    }
}

TEST (HostedClap, DrivesTheMessageLoopFromHostTimersOrElseHostCallbacks)
{
    {
        LoadedClap clap;
        EXPECT_EQ (clap.host.registeredTimers(), 1u);
        EXPECT_NE (clap.host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI), nullptr);
        clap.host.runMainLoopUntil ([] { return false; }, 100);
        EXPECT_EQ (clap.host.callbackRequests(), 0) << "a host whose timer runs the loop is not asked for more";
    }

    // Without the host's timers the plug-in asks for the host's main thread, again each time it
    // got it, and offers its window like any other instance, but cannot open one it could not
    // serve from the host's timer: it says why.
    LoadedClap clap (ClapHost::Offers { false });
    EXPECT_EQ (clap.host.registeredTimers(), 0u);
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return clap.host.callbackRequests() >= 3; }));
    const auto& gui = clap.host.require<clap_plugin_gui_t> (CLAP_EXT_GUI);

    CapturedStandardError log;
    EXPECT_FALSE (gui.create (&clap.host.plugin(), CLAP_WINDOW_API_X11, false));
    EXPECT_NE (log.text().find ("timer support"), std::string::npos) << "the reason goes to the log";

    ASSERT_TRUE (clap.host.activate (44100.0, 32));
    std::vector<float> left (32, 0.5f), right (32, -0.5f), outLeft (32), outRight (32);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    clap_audio_buffer_t input { in, nullptr, 2, 0, 0 }, output { out, nullptr, 2, 0, 0 };
    clap.host.process (&input, output, 32);
    EXPECT_EQ (outLeft, left);
    EXPECT_EQ (outRight, right);
}

// Some hosts take a lock of their own in request_callback and hold that lock while they call the
// plug-in on their main thread: answering its callbacks, making and destroying other instances.
// The plug-in's thread that asks for main-thread time must never keep those calls waiting.
TEST (HostedClap, AsksForMainThreadTimeWithoutHoldingUpAHostThatCallsItUnderItsOwnLock)
{
    std::mutex hostLock;
    LoadedClap served (ClapHost::Offers { false });
    served.host.takeInRequests (hostLock);

    const auto waitFor = [] (const std::function<bool()>& condition)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (5);

        while (! condition() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));

        return condition();
    };

    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (waitFor ([&] { return served.host.isCallbackPending(); }));

        const std::lock_guard<std::mutex> held (hostLock);
        const auto asked = served.host.callbackRequests();
        served.host.turnMainLoop();

        // Answered, the plug-in asks again, and its request waits for the host's lock.
        ASSERT_TRUE (waitFor ([&] { return served.host.callbackRequests() > asked; }));
        LoadedClap other (round % 2 == 0 ? ClapHost::Offers() : ClapHost::Offers { false });
    }

    EXPECT_EQ (served.host.requestsHeldUp(), 0);
}

TEST (HostedClap, OffersItsWindowEvenToAHostThatOffersNothing)
{
    // Some hosts decide whether a plug-in has a window of its own from an instance whose host
    // offers no extension at all, then open it on an instance whose host drives the loop.
    LoadedClap clap (ClapHost::Offers::nothing(), ClapHost::Start::created);
    const auto& plugin = clap.host.plugin();

    const auto* beforeInit = clap.host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_NE (beforeInit, nullptr) << "before init";
    EXPECT_FALSE (beforeInit->create (&plugin, CLAP_WINDOW_API_X11, false)) << "nothing to show before init";

    ASSERT_TRUE (clap.host.init());
    EXPECT_EQ (clap.host.registeredTimers(), 0u);
    EXPECT_NE (clap.host.extension<clap_plugin_audio_ports_t> (CLAP_EXT_AUDIO_PORTS), nullptr);

    const auto* gui = clap.host.extension<clap_plugin_gui_t> (CLAP_EXT_GUI);
    ASSERT_EQ (gui, beforeInit) << "after init, the same";

    // The window's kind is supported; this host just cannot run it, which create says.
    EXPECT_TRUE (gui->is_api_supported (&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui->is_api_supported (&plugin, CLAP_WINDOW_API_X11, true));

    CapturedStandardError log;
    EXPECT_FALSE (gui->create (&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_NE (log.text().find ("timer support"), std::string::npos) << "the reason goes to the log";

    // Nothing was made, so nothing answers; taking nothing down is harmless.
    uint32_t width = 0, height = 0;
    EXPECT_FALSE (gui->get_size (&plugin, &width, &height));
    EXPECT_FALSE (gui->show (&plugin));
    gui->destroy (&plugin);
}

TEST (HostedClap, EmbedsItsEditorInTheHostsWindowWithScaleAndResize)
{
    ASSERT_NE (std::getenv ("DISPLAY"), nullptr) << "the editor needs an X display; run under xvfb-run";

    LoadedClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& gui = clap.host.require<clap_plugin_gui_t> (CLAP_EXT_GUI);

    const char* api = nullptr;
    bool floating = true;
    ASSERT_TRUE (gui.get_preferred_api (&plugin, &api, &floating));
    EXPECT_STREQ (api, CLAP_WINDOW_API_X11);
    EXPECT_FALSE (floating);

    ASSERT_FALSE (gui.create (&plugin, CLAP_WINDOW_API_X11, true)) << "no floating window";
    ASSERT_TRUE (gui.create (&plugin, CLAP_WINDOW_API_X11, false));
    EXPECT_FALSE (gui.create (&plugin, CLAP_WINDOW_API_X11, false)) << "one editor at a time";
    ASSERT_TRUE (gui.set_scale (&plugin, 1.0));
    EXPECT_FALSE (gui.set_scale (&plugin, 0.0));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui.get_size (&plugin, &width, &height));
    ASSERT_GT (width, 0u);
    ASSERT_GT (height, 0u);

    const HostWindow window (width, height);
    const auto parent = ClapHost::parentWindow (window.id());
    ASSERT_TRUE (gui.set_parent (&plugin, &parent));
    ASSERT_TRUE (gui.show (&plugin));
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return window.shows (width, height); }));

    // The host's scale counts in physical pixels: twice the scale, twice the window.
    ASSERT_TRUE (gui.set_scale (&plugin, 2.0));
    uint32_t scaledWidth = 0, scaledHeight = 0;
    ASSERT_TRUE (gui.get_size (&plugin, &scaledWidth, &scaledHeight));
    EXPECT_NEAR ((double) scaledWidth, 2.0 * width, 2.0);
    EXPECT_NEAR ((double) scaledHeight, 2.0 * height, 2.0);
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return window.shows (scaledWidth, scaledHeight); }));

    // A size the host asks for is first adjusted to one the editor takes, then taken exactly.
    ASSERT_TRUE (gui.can_resize (&plugin));
    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui.get_resize_hints (&plugin, &hints));
    EXPECT_TRUE (hints.can_resize_horizontally && hints.can_resize_vertically);

    uint32_t newWidth = scaledWidth + 101, newHeight = scaledHeight + 61;
    ASSERT_TRUE (gui.adjust_size (&plugin, &newWidth, &newHeight));
    ASSERT_TRUE (gui.set_size (&plugin, newWidth, newHeight));
    ASSERT_TRUE (gui.get_size (&plugin, &width, &height));
    EXPECT_EQ (width, newWidth);
    EXPECT_EQ (height, newHeight);
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return window.shows (newWidth, newHeight); }));
    EXPECT_TRUE (clap.host.resizeRequests().empty()) << "a size the host set is not asked back for";

    ASSERT_TRUE (gui.hide (&plugin));
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&]
    {
        const auto children = window.children();
        return children.size() == 1 && ! children.front().viewable;
    }));

    gui.destroy (&plugin);
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return window.children().empty(); }));
}

TEST (HostedClap, RefusesWindowCallsOffTheMainThread)
{
    LoadedClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& gui = clap.host.require<clap_plugin_gui_t> (CLAP_EXT_GUI);

    bool created = true;
    std::thread ([&] { created = gui.create (&plugin, CLAP_WINDOW_API_X11, false); }).join();
    EXPECT_FALSE (created);

    ASSERT_TRUE (gui.create (&plugin, CLAP_WINDOW_API_X11, false));
    gui.destroy (&plugin);
}
} // namespace
} // namespace HostedTests
