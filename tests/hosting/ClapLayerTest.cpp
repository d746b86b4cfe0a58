#include "hosting/InProcessClap.h"

#include <gtest/gtest.h>

// The layer is linked into this test program, so the processor behind the plug-in can be
// reached: what the processor does on its own must reach the host, and what the host switches
// must reach the processor.
namespace HostedTests
{
namespace
{
constexpr clap_id mixId = 6;

TEST (ClapLayer, ProcessorChangesReachTheHostAsGesturesAndValuesButHostChangesAreNotEchoed)
{
    InProcessClap clap;
    auto& mix = *clap.processor().apvts.getParameter ("6");

    // As the window or the unit would move a knob.
    mix.beginChangeGesture();
    mix.setValueNotifyingHost (0.5f);
    mix.setValueNotifyingHost (0.25f);
    mix.endChangeGesture();
    EXPECT_GT (clap.host.flushRequests(), 0) << "the host must be asked to collect the change";

    const auto received = clap.host.flush();
    ASSERT_EQ (received.size(), 3u);
    EXPECT_EQ (received[0].type, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    EXPECT_EQ (received[1].type, CLAP_EVENT_PARAM_VALUE);
    EXPECT_NEAR (received[1].value, 0.25 * 255.0, 1.0e-3) << "the latest value, in the knob's units";
    EXPECT_EQ (received[2].type, CLAP_EVENT_PARAM_GESTURE_END);

    for (const auto& event : received)
        EXPECT_EQ (event.paramId, mixId);

    EXPECT_TRUE (clap.host.flush().empty()) << "each change is handed over once";

    const auto requestsBefore = clap.host.flushRequests();
    EXPECT_TRUE (clap.host.flush ({ ClapHost::valueEvent (mixId, 10.0) }).empty());
    EXPECT_NEAR (mix.getValue(), 10.0f / 255.0f, 1.0e-6f);
    EXPECT_EQ (clap.host.flushRequests(), requestsBefore);
}

TEST (ClapLayer, HostBypassReachesTheBypassedAudioCallAndEndsAgain)
{
    InProcessClap clap;
    auto& processor = clap.processor();
    ASSERT_TRUE (clap.host.activate (48000.0, 16));

    std::vector<float> left (16, 0.5f), right (16, -0.5f), outLeft (16), outRight (16);
    float* in[] = { left.data(), right.data() };
    float* out[] = { outLeft.data(), outRight.data() };
    clap_audio_buffer_t input { in, nullptr, 2, 0, 0 }, output { out, nullptr, 2, 0, 0 };

    clap.host.process (&input, output, 16, { ClapHost::valueEvent (hostBypassId, 1.0) });
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return processor.isHostReleased(); }));
    EXPECT_EQ (outLeft, left) << "bypassed audio passes through too";

    clap.host.process (&input, output, 16, { ClapHost::valueEvent (hostBypassId, 0.0) });
    EXPECT_TRUE (clap.host.runMainLoopUntil ([&] { return ! processor.isHostReleased(); }));

    // The unit's own Bypass knob is a parameter like any other, not the host's switch.
    clap.host.process (&input, output, 16, { ClapHost::valueEvent (0, 1.0) });
    clap.host.runMainLoopUntil ([] { return false; }, 50);
    EXPECT_FALSE (processor.isHostReleased());
}

TEST (ClapLayer, AnEditorThatResizesItselfAsksTheHostInPhysicalPixels)
{
    InProcessClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& gui = clap.gui;
    clap.openEditor (2.0).setSize (400, 300);

    ASSERT_FALSE (clap.host.resizeRequests().empty());
    EXPECT_EQ (clap.host.resizeRequests().back(), std::make_pair (800u, 600u));

    uint32_t width = 0, height = 0;
    ASSERT_TRUE (gui.get_size (&plugin, &width, &height));
    EXPECT_EQ (std::make_pair (width, height), std::make_pair (800u, 600u));

    gui.destroy (&plugin);
    EXPECT_EQ (clap.processor().getActiveEditor(), nullptr) << "the processor must not keep a deleted editor";
}

TEST (ClapLayer, HostResizingKeepsAnEditorsFixedAspectRatio)
{
    InProcessClap clap;
    const auto& plugin = clap.host.plugin();
    const auto& gui = clap.gui;
    auto* editor = &clap.openEditor (1.5);
    editor->getConstrainer()->setFixedAspectRatio (2.0);

    clap_gui_resize_hints_t hints {};
    ASSERT_TRUE (gui.get_resize_hints (&plugin, &hints));
    EXPECT_TRUE (hints.preserve_aspect_ratio);
    EXPECT_EQ (hints.aspect_ratio_width, 2 * hints.aspect_ratio_height);

    uint32_t width = 900, height = 900;
    ASSERT_TRUE (gui.adjust_size (&plugin, &width, &height));
    EXPECT_NEAR ((double) width / height, 2.0, 0.01);

    ASSERT_TRUE (gui.set_size (&plugin, width, height));
    EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 2.0, 0.01);
    EXPECT_NEAR (editor->getWidth() * 1.5, (double) width, 1.0) << "the editor's own pixels are the host's over the scale";

    gui.destroy (&plugin);
}
} // namespace
} // namespace HostedTests
