#pragma once

#include "hosting/ClapHost.h"

#include "PluginInstance.h"
#include "processor/PluginProcessor.h"

#include <stdexcept>

namespace HostedTests
{
/** Our CLAP host around a plug-in of the layer linked into the test program, so that the
    processor and the window behind the plug-in can be reached. */
struct InProcessClap
{
    InProcessClap() : host (clap_entry, "in-process") {}

    QAW::PluginProcessor& processor() const
    {
        auto* processor = dynamic_cast<QAW::PluginProcessor*> (ClapLayer::PluginInstance::processorOf (&host.plugin()));

        if (processor == nullptr)
            throw std::runtime_error ("no processor behind the plug-in");

        return *processor;
    }

    /** Creates the editor the way a host does, at the given scale; the editor is the processor's. */
    juce::AudioProcessorEditor& openEditor (double scale) const
    {
        if (! gui.create (&host.plugin(), CLAP_WINDOW_API_X11, false) || ! gui.set_scale (&host.plugin(), scale))
            throw std::runtime_error ("the editor could not be created at that scale");

        if (auto* editor = processor().getActiveEditor())
            return *editor;

        throw std::runtime_error ("the processor holds no editor");
    }

    ClapHost host;
    const clap_plugin_gui_t& gui = host.require<clap_plugin_gui_t> (CLAP_EXT_GUI);
};
} // namespace HostedTests
