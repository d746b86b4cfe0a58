// The device menu of the window: its items, the dialogs they open and the switch to another unit.
// Every dialog may outlive the window (the host can close it meanwhile), so each answer holds a
// SafePointer to the editor and is dropped once the editor is gone.

#include "editor/OVLEditor.h"

#include "editor/AboutUs.h"
#include "editor/MakerWebsite.h"
#include "link/DeviceTreeIdentifiers.h"
#include "platform/Ipv4Address.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"

namespace ids = QAW::DeviceTreeIds;

namespace
{
using SafeEditor = juce::Component::SafePointer<OVLEditor>;

// Shown by showIdentifyDialog; the processor is asked to blink only after the user presses OK.
const char* const identifyMessage =
    "This will blink the connected device's Bypass button for about 6 seconds so you can tell which physical "
    "unit this plugin is talking to. The reverb will engage and disengage rapidly during the blink - this "
    "briefly affects the live audio path.";

juce::String discardMessage (const juce::String& heldSerial)
{
    // Names the serial the processor still holds, for the guard that asks before another unit's
    // settings replace it.
    return "This plugin still holds the settings of device " + heldSerial
         + ", which isn't on the network right now. Connecting to another device will replace them with that "
           "device's current settings.\n\nSave a preset first if you want to keep them.";
}

/** An address a unit can have, read as every socket of the program reads it. */
bool isUnitAddress (const juce::String& text)
{
    return platform::Ipv4Address::parse (text).has_value();
}
} // namespace

juce::String OVLEditor::currentAddress() const
{
    // Menu and dialog paths compare against this value so that choosing the unit already in use
    // does nothing.
    return deviceIpValue.toString();
}

//==============================================================================
juce::PopupMenu OVLEditor::buildMainMenu()
{
    juce::PopupMenu menu;
    menu.addItem (showIpItemId, "ShowIP");
    menu.addItem (websiteItemId, "Website");
    menu.addItem (updatesItemId, "Check for available Updates");

    // Rebuilt every time the menu is built, so an item id maps back to the entry that was listed
    // when the menu was shown, even if the tree changes before the answer arrives.
    deviceListSnapshot.clear();
    juce::PopupMenu devices;
    const auto list = apvts.state.getChildWithName (ids::DEVICE_IP_LIST);

    // Beyond this many units an item id would meet the fixed ids of the menu.
    for (int i = 0; i < list.getNumChildren() && i < maxListedDevices; ++i)
    {
        const auto entry = list.getChild (i);
        // The item id is firstDeviceItemId plus the entry's position; for example, the third unit
        // gets firstDeviceItemId + 2 and is found again at deviceListSnapshot[2].
        deviceListSnapshot.push_back ({ entry[ids::DEVICE_IP].toString(), entry[ids::SERIAL].toString() });
        devices.addItem (firstDeviceItemId + i, deviceListSnapshot.back().address);
    }

    menu.addSubMenu ("Change Device", devices);
    // Enabled only while the state's CONNECTION flag is true.
    menu.addItem (identifyItemId, "Identify Device", (bool) apvts.state[ids::CONNECTION]);
    // The label names the other edition, the one a click switches to.
    menu.addItem (switchStyleItemId, isGreenStyle() ? "Switch to Blue Device" : "Switch to Green Device");
    menu.addItem (aboutItemId, "About Us");
    menu.addItem (setIpItemId, "Set IP Manually");
    menu.addItem (rescanItemId, "Rescan Devices");
    return menu;
}

void OVLEditor::showMainMenu()
{
    // The answer comes later; if the editor has been deleted by then, the SafePointer is null and
    // the choice is dropped.
    buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (menuButton.get()).withMinimumWidth (150),
                                   [safeThis = SafeEditor (this)] (int id)
                                   {
                                       if (safeThis != nullptr)
                                           safeThis->handleMenuResult (id);
                                   });
}

void OVLEditor::handleMenuResult (int id)
{
    // Cases that return are done. Cases that break fall through to the device lookup below, where
    // the range check sends them back unless the id lies in the listed range.
    switch (id)
    {
        case showIpItemId:
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, "IP Address",
                                                    apvts.state[ids::DEVICE_IP].toString());
            return;

        case websiteItemId:
        {
            // Only an address that is plainly a unit's is handed to the browser.
            const auto address = currentAddress();
            if (isUnitAddress (address))
                openInBrowser (juce::URL ("http://" + address));
            return;
        }

        case updatesItemId:
            openInBrowser (MakerWebsite::address ("/en-US/Orvalith"));
            return;

        case aboutItemId:
            // Created with new and not kept here.
            new AboutUs ("About Us", findColour (juce::ResizableWindow::backgroundColourId, false),
                         apvts.state[ids::SERIAL].toString(), versionText, "Device Serial: ");
            return;

        case setIpItemId:
            showSetIpDialog();
            return;

        case rescanItemId:
            processor.rescanDevices();
            break;

        case switchStyleItemId:
            if (auto* parameter = apvts.getParameter (QAW::ParameterIds::deviceStyleGreen))
            {
                // The normalised value counts as green above 0.5; for example, 1.0 is written back
                // as 0.0, and applyStyleBackground redraws the blue panel at once.
                const auto green = parameter->getValue() > 0.5f;
                parameter->setValueNotifyingHost (green ? 0.0f : 1.0f);
                applyStyleBackground (! green);
            }
            break;

        case identifyItemId:
            showIdentifyDialog();
            break;

        default:
            break;
    }

    const auto index = id - firstDeviceItemId;

    // Ids from the fixed items, or a menu dismissed without a choice, fall outside this range and
    // end here.
    if (index < 0 || index >= (int) deviceListSnapshot.size())
        return;

    // Copied because the lambda below keeps it until the guard's dialog is answered, and the
    // snapshot may be rebuilt meanwhile.
    const auto entry = deviceListSnapshot[(size_t) index];

    if (entry.address == currentAddress())
        return;

    // The target's serial is passed so the guard can skip its question when this is the unit whose
    // settings are held.
    switchDeviceWithGuard (entry.serial, [safeThis = SafeEditor (this), entry]
                           {
                               if (safeThis != nullptr)
                                   safeThis->connectTo (entry.address, entry.serial);
                           });
}

void OVLEditor::showIdentifyDialog()
{
    // The window owns itself; confirmed is true only for OK, so Abort and the close box start
    // nothing.
    new InfoWindow ("Identify Device", identifyMessage, "OK", "Abort",
                    [safeThis = SafeEditor (this)] (bool confirmed)
                    {
                        if (confirmed && safeThis != nullptr)
                            safeThis->processor.startIdentify();
                    });
}

void OVLEditor::showSetIpDialog()
{
    // The OK button, or the Return key, gives result 1; Cancel, or Escape, gives 0.
    auto* dialog = new juce::AlertWindow ("Set IP Address", {}, juce::MessageBoxIconType::NoIcon, nullptr);
    dialog->addTextEditor ("text", currentAddress(), "Enter value");
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The final true lets the modal manager delete the dialog once it is dismissed. safeDialog
    // still guards the read of its text.
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [safeThis = SafeEditor (this), safeDialog = juce::Component::SafePointer<juce::AlertWindow> (dialog)] (int result)
                                 {
                                     if (result != 1 || safeThis == nullptr || safeDialog == nullptr)
                                         return;

                                     safeThis->validateEnteredIp (safeDialog->getTextEditorContents ("text"));
                                 }),
                             true);
}

void OVLEditor::validateEnteredIp (const juce::String& text)
{
    // Confirming the unchanged address closes silently, with no check and no switch.
    if (text == currentAddress())
        return;

    if (! isUnitAddress (text))
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Invalid IP",
                                                "The entered IP address is not valid. Please try again.");
        return;
    }

    // The serial behind a typed address is unknown, so the guard cannot treat it as the held unit
    // and asks whenever it would ask for a stranger.
    switchDeviceWithGuard ({}, [safeThis = SafeEditor (this), text]
                           {
                               if (safeThis != nullptr)
                                   safeThis->connectTo (text, {});
                           });
}

void OVLEditor::switchDeviceWithGuard (const juce::String& targetSerial, std::function<void()> proceed)
{
    const auto connected = (bool) apvts.state[ids::CONNECTION];
    const auto held = processor.getHeldSerial();

    // Goes ahead at once when connected, when nothing is held, or when the target is the held
    // unit. For example, disconnected with "A" held: target "A" proceeds, while "B" or an empty
    // serial asks first.
    if (connected || held.isEmpty() || (targetSerial.isNotEmpty() && targetSerial == held))
    {
        proceed();
        return;
    }

    auto options = juce::MessageBoxOptions()
                       .withIconType (juce::MessageBoxIconType::WarningIcon)
                       .withTitle ("Discard current settings?")
                       .withMessage (discardMessage (held))
                       .withButton ("Connect anyway")
                       .withButton ("Cancel");

    // Only a result of 1 goes on. proceed carries its own SafePointer check, so it also holds if
    // the editor goes while this box is open.
    juce::AlertWindow::showAsync (options, [safeThis = SafeEditor (this), proceed = std::move (proceed)] (int result)
                                  {
                                      if (result == 1 && safeThis != nullptr)
                                          proceed();
                                  });
}

void OVLEditor::connectTo (const juce::String& address, const juce::String& serial)
{
    // A refusal leaves the instance on the unit in use; the processor keeps its held unit.
    if (! processor.switchToUnit (address, serial))
        showInfo ("No device", "No device responded at " + address + ".\nStaying on the current device.");

    // Runs whether or not the switch was accepted.
    rebuildPresetPanel();
}
