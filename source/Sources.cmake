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
    ${PROJECT_SOURCE_DIR}/source/link/DatagramText.cpp
    ${PROJECT_SOURCE_DIR}/source/link/DeviceTreeSnapshot.cpp
    ${PROJECT_SOURCE_DIR}/source/link/KnobBatchProcessor.cpp
    ${PROJECT_SOURCE_DIR}/source/link/LogWriter.cpp
    ${PROJECT_SOURCE_DIR}/source/link/UDPReceiver.cpp
    ${PROJECT_SOURCE_DIR}/source/link/UdpStreamHub.cpp
    ${PROJECT_SOURCE_DIR}/modules/qaw_broadcast/Broadcast.cpp
    ${PROJECT_SOURCE_DIR}/modules/qaw_device_finder/DeviceFinder.cpp
    ${PROJECT_SOURCE_DIR}/modules/qaw_tcp_ip/TcpIp.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ControlTables.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/HostStateBlock.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/ParameterLayout.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/PluginProcessor.cpp
    ${PROJECT_SOURCE_DIR}/source/processor/SafeParameters.cpp)
