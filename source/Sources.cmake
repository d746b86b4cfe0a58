# Every source file of the shared code, compiled once into the library that all deliverables
# and the tests link.
set(ORVALITH_SHARED_SOURCES
    ${PROJECT_SOURCE_DIR}/source/platform/Ipv4Address.cpp
    ${PROJECT_SOURCE_DIR}/source/platform/MonotonicClock.cpp
    ${PROJECT_SOURCE_DIR}/source/platform/NetworkInterfaces.cpp
    ${PROJECT_SOURCE_DIR}/source/platform/SocketHandle.cpp
    ${PROJECT_SOURCE_DIR}/source/platform/TcpStream.cpp
    ${PROJECT_SOURCE_DIR}/source/platform/UdpSocket.cpp
    ${PROJECT_SOURCE_DIR}/source/platform/UserFolders.cpp
    ${PROJECT_SOURCE_DIR}/source/link/DeviceTreeSnapshot.cpp
    ${PROJECT_SOURCE_DIR}/source/link/KnobBatchProcessor.cpp
    ${PROJECT_SOURCE_DIR}/source/link/LogWriter.cpp
    ${PROJECT_SOURCE_DIR}/source/link/UDPReceiver.cpp
    ${PROJECT_SOURCE_DIR}/source/link/UdpStreamHub.cpp
    ${PROJECT_SOURCE_DIR}/modules/qaw_broadcast/Broadcast.cpp
    ${PROJECT_SOURCE_DIR}/modules/qaw_device_finder/DeviceFinder.cpp
    ${PROJECT_SOURCE_DIR}/modules/qaw_tcp_ip/TcpIp.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ConnectionManager.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ConnectionReactions.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ControlTables.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/DeviceLinkSettings.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/DeviceLinkStartup.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/DeviceSettingsFile.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/DeviceTreeReactions.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/HostState.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/HostStateSnapshot.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/IncomingUnitData.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/InstanceRegistry.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ManualConnection.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/OutgoingKnobChanges.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ParameterLayout.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/PluginProcessor.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/RescanAndIdentify.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/UnitLinkSnapshot.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/UnitProbe.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/SafeParameters.cpp
    ${PROJECT_SOURCE_DIR}/source/presets/LegacyPresetReader.cpp
    ${PROJECT_SOURCE_DIR}/source/presets/PresetFileReading.cpp
    ${PROJECT_SOURCE_DIR}/source/presets/PresetManager.cpp
    ${PROJECT_SOURCE_DIR}/source/presets/PresetNames.cpp
    ${PROJECT_SOURCE_DIR}/source/presets/PresetPanel.cpp
    ${PROJECT_SOURCE_DIR}/source/presets/PresetState.cpp)

# The editor's parts keep their own list.
include(${PROJECT_SOURCE_DIR}/source/editor/Sources.cmake)
