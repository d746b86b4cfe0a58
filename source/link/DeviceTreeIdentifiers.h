#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The shared names of the device tree's properties and child types. Every object that reads or
// writes the tree uses these constants, so a watcher's test is a comparison of pooled strings,
// never of characters. Each including file gets its own copies; they compare equal because the
// framework pools the text. Several names are kept only because saved host states carry them.
//
// The 56th name is the text "22"; C++ cannot spell that as a name, hence ID_22.
namespace QAW::DeviceTreeIds
{
static const juce::Identifier PORT { "PORT" };
static const juce::Identifier METER_IMAGE_INDEX { "METER_IMAGE_INDEX" };
static const juce::Identifier NUM_METER_IMAGES { "NUM_METER_IMAGES" };
static const juce::Identifier KNOB_RESOLUTION { "KNOB_RESOLUTION" };
static const juce::Identifier BRIGHTNESS_SCREEN_LED { "BRIGHTNESS_SCREEN_LED" };
static const juce::Identifier BALANCE { "BALANCE" };
static const juce::Identifier LIMIT_FPS { "LIMIT_FPS" };
static const juce::Identifier PLUGIN_SIZE { "PLUGIN_SIZE" };
static const juce::Identifier DUAL_MONO { "DUAL_MONO" };
static const juce::Identifier PROTOOLS_IGNORE { "PROTOOLS_IGNORE" };
static const juce::Identifier TCP_QUIT { "TCP_QUIT" };
static const juce::Identifier TCP_EXIT { "TCP_EXIT" };
static const juce::Identifier SLAVE_CONNECTED_IP { "SLAVE_CONNECTED_IP" };
static const juce::Identifier BROADCAST { "BROADCAST" };
static const juce::Identifier BROADCAST_DOWN { "BROADCAST_DOWN" };
static const juce::Identifier DEVICE_NAME { "DEVICE_NAME" };
static const juce::Identifier DEVICE_FINDER { "DEVICE_FINDER" };
static const juce::Identifier DEVICE_PORT { "DEVICE_PORT" };
static const juce::Identifier DEVICE_IP { "DEVICE_IP" };
static const juce::Identifier DEVICE_IP_LIST { "DEVICE_IP_LIST" };
static const juce::Identifier DEVICE_COUNT { "DEVICE_COUNT" };
static const juce::Identifier DEVICE_CHECKER { "DEVICE_CHECKER" };
static const juce::Identifier DEVICE_FINDER_RESULT { "DEVICE_FINDER_RESULT" };
static const juce::Identifier DEVICE_FINDER_SEARCHING { "DEVICE_FINDER_SEARCHING" };
static const juce::Identifier DEVICE_QAW_TYPE { "DEVICE_QAW_TYPE" };
static const juce::Identifier DNAME_ARRAY { "DNAME_ARRAY" };
static const juce::Identifier DNAME_ITEM { "DNAME_ITEM" };
static const juce::Identifier CONNECTION { "CONNECTION" };
static const juce::Identifier EXIT_LOAD_AND_SAFE { "EXIT_LOAD_AND_SAFE" };
static const juce::Identifier SERVER { "SERVER" };
static const juce::Identifier SLAVE_INDEX { "SLAVE_INDEX" };
static const juce::Identifier IMAGE_PATH { "IMAGE_PATH" };
static const juce::Identifier APPDATA_PATH { "APPDATA_PATH" };
static const juce::Identifier IP_LOADED { "IP_LOADED" };
static const juce::Identifier KONNEKTOR_SKALE { "KONNEKTOR_SKALE" };
static const juce::Identifier IMAGE_LEVEL { "IMAGE_LEVEL" };
static const juce::Identifier IMAGE_STATE { "IMAGE_STATE" };
static const juce::Identifier PLUGIN_HEIGHT { "PLUGIN_HEIGHT" };
static const juce::Identifier PLUGIN_WIDTH { "PLUGIN_WIDTH" };
static const juce::Identifier BACKGROUND_COLOUR { "BACKGROUND_COLOUR" };
static const juce::Identifier FRAME_COLOUR { "FRAME_COLOUR" };
static const juce::Identifier SERIAL { "SERIAL" };
static const juce::Identifier SERIAL_ARRAY { "SERIAL_ARRAY" };
static const juce::Identifier SERIAL_ARRAY_ITEM { "SERIAL_ARRAY_ITEM" };
static const juce::Identifier SERIAL_ALERT_WRONG_SERIAL { "SERIAL_ALERT_WRONG_SERIAL" };
static const juce::Identifier TOGGLE_KONNEKTOR_SKALE { "TOGGLE_KONNEKTOR_SKALE" };
static const juce::Identifier KNOB_SOLUTION_TOGGLE { "KNOB_SOLUTION_TOGGLE" };
static const juce::Identifier IN_SEND_SEQUENCE { "IN_SEND_SEQUENCE" };
static const juce::Identifier SEARCHING_DEVICE_NUMBER { "SEARCHING_DEVICE_NUMBER" };
static const juce::Identifier PLUGIN_COUNT { "PLUGIN_COUNT" };
static const juce::Identifier BYPASS { "BYPASS" };
static const juce::Identifier AUTOGAIN { "AUTOGAIN" };
static const juce::Identifier MANUAL_OVERRIDE { "MANUAL_OVERRIDE" };
static const juce::Identifier INITIALIZED { "INITIALIZED" };
static const juce::Identifier COMP { "COMP" };
static const juce::Identifier ID_22 { "22" };
static const juce::Identifier PLUGIN_INIT { "PLUGIN_INIT" };
static const juce::Identifier MOUSE_DRAG { "MOUSE_DRAG" };
static const juce::Identifier UDP_CONNECTED { "UDP_CONNECTED" };
static const juce::Identifier UDP_JSON_DATA { "UDP_JSON_DATA" };
static const juce::Identifier UDP_CONNECTION_REASON { "UDP_CONNECTION_REASON" };
static const juce::Identifier UDP_JSON_DATA_KNOBS { "UDP_JSON_DATA_KNOBS" };
static const juce::Identifier UDP_JSON_DATA_COMP { "UDP_JSON_DATA_COMP" };
static const juce::Identifier HTTP_PORT { "HTTP_PORT" };

// Outside the shared vocabulary: only the processor and the window use it. Why this instance
// holds no unit; empty when there is nothing to say.
static const juce::Identifier ARBITRATION_REASON { "ARBITRATION_REASON" };
} // namespace QAW::DeviceTreeIds

namespace QAW
{
/** The longest SERIAL the program keeps. A unit's serial is ten characters; the device finder
    takes none longer from a unit's page, and a restored state that holds a longer one was
    written by no build. Held, a serial travels into every save and into the text that says why
    its unit is not in use. */
inline constexpr int maximumSerialLength = 64;
} // namespace QAW
