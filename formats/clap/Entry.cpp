/*
 * Exports the module's CLAP entry point, whose factory offers exactly one plug-in under a fixed
 * descriptor. The host calls entryInit and asks entryFactory for the plug-in factory by its id. It
 * then creates instances through createPlugin, each a new PluginInstance returned as its
 * clap_plugin_t.
 */
#include "ClapIdentity.h"
#include "PluginInstance.h"

#include <clap/entry.h>
#include <clap/plugin-factory.h>

#include <cstring>
#include <new>

namespace ClapLayer
{
namespace
{
// The list ends with a null pointer, which is how a CLAP host finds its end.
const char* features[] = { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_REVERB,
                           CLAP_PLUGIN_FEATURE_STEREO, nullptr };

const clap_plugin_descriptor_t descriptor {
    CLAP_VERSION_INIT,
    pluginId,
    JucePlugin_Name,
    JucePlugin_Manufacturer,
    JucePlugin_ManufacturerWebsite,
    "",
    JucePlugin_ManufacturerWebsite,
    JucePlugin_VersionString,
    JucePlugin_Desc,
    features,
};

uint32_t pluginCount (const clap_plugin_factory_t*)
{
    return 1;
}

const clap_plugin_descriptor_t* pluginDescriptor (const clap_plugin_factory_t*, uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

const clap_plugin_t* createPlugin (const clap_plugin_factory_t*, const clap_host_t* host, const char* id)
{
    // A missing host, any other plug-in id and a host whose CLAP version is not compatible all get
    // no instance.
    if (host == nullptr || id == nullptr || std::strcmp (id, pluginId) != 0
        || ! clap_version_is_compatible (host->clap_version))
        return nullptr;

    // Owned by the host from here on; its destroy call deletes it.
    auto* instance = new (std::nothrow) PluginInstance (*host, descriptor);
    return instance != nullptr ? instance->plugin() : nullptr;
}

const clap_plugin_factory_t factory { pluginCount, pluginDescriptor, createPlugin };

bool entryInit (const char* pluginPath)
{
    // Any non-null path is accepted; nothing is set up for the module here, so entryDeinit has
    // nothing to undo.
    return pluginPath != nullptr;
}

void entryDeinit() {}

const void* entryFactory (const char* factoryId)
{
    return factoryId != nullptr && std::strcmp (factoryId, CLAP_PLUGIN_FACTORY_ID) == 0 ? &factory : nullptr;
}
} // namespace
} // namespace ClapLayer

extern "C" CLAP_EXPORT const clap_plugin_entry_t clap_entry { CLAP_VERSION_INIT, ClapLayer::entryInit,
                                                              ClapLayer::entryDeinit, ClapLayer::entryFactory };
