#include "processor/PluginProcessor.h"

#include "link/DeviceTreeIdentifiers.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

// Runs on the thread that changed the property. The processor and the device link change these
// only on the message thread; a host's restore hands its tree work there too.
void PluginProcessor::valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property)
{
    forgetUndeliveredValuesOnChangeOf (changed, property);

    if (property == ids::UDP_JSON_DATA_KNOBS)
        applyDeviceData (changed[ids::UDP_JSON_DATA_KNOBS].toString(), changed[ids::DEVICE_IP].toString());
    else if (property == ids::UDP_JSON_DATA_COMP)
        applyDeviceData (changed[ids::UDP_JSON_DATA_COMP].toString(), changed[ids::DEVICE_IP].toString());
    else if (property == ids::PLUGIN_INIT && (bool) changed[ids::PLUGIN_INIT])
        applyDeviceData (changed[ids::UDP_JSON_DATA_KNOBS].toString(), changed[ids::DEVICE_IP].toString());
    else
        reactToLinkProperty (changed, property);
}

void PluginProcessor::valueTreeRedirected (juce::ValueTree&)
{
    pluginInitValue.referTo (apvts.state.getPropertyAsValue (ids::PLUGIN_INIT, nullptr));
}
} // namespace QAW
