#include "processor/DeviceSettingsFile.h"

#include "link/DeviceTreeIdentifiers.h"
#include "platform/UserFolders.h"

namespace QAW
{
namespace ids = DeviceTreeIds;

bool writeDeviceSettingsFile (const juce::ValueTree& deviceTreeCopy)
{
    const auto list = deviceTreeCopy.getChildWithName (ids::DEVICE_IP_LIST);

    if (! list.isValid() || list.getNumChildren() == 0)
        return false;

    juce::ValueTree settings { "QAWState" };
    settings.appendChild (list.createCopy(), nullptr);
    settings.setProperty (ids::DEVICE_IP, deviceTreeCopy[ids::DEVICE_IP].toString(), nullptr);
    settings.setProperty (ids::SERIAL, deviceTreeCopy[ids::SERIAL].toString(), nullptr);

    const auto xml = settings.createXml();
    const auto folderPath = deviceTreeCopy[ids::APPDATA_PATH].toString();

    // Only an absolute path counts: an empty or relative one would land in the working folder.
    if (xml == nullptr || ! juce::File::isAbsolutePath (folderPath))
        return false;

    const juce::File folder { folderPath };

    if (! platform::ensureFolderExists (folder))
        return false;

    // The default text format: UTF-8 declaration, lines wrapped at 60, CR LF line ends. The
    // framework writes a temporary file and renames it, so a reader never sees half a file.
    return xml->writeTo (folder.getChildFile (deviceSettingsFileName));
}
} // namespace QAW
