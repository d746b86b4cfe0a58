/*
 * Builds a veth pair inside the private namespace with ip commands, then relaxes the sysctls that
 * would drop traffic between its two local ends and waits until both ends report a running
 * carrier. ready_ records whether every step succeeded and gates addAddress and removeAddress.
 * Nothing is attempted outside a private namespace.
 */
#include "VethPair.h"

#include "PrivateNetwork.h"

#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

namespace simtest {
namespace {

bool writeSysctl(const std::string& path, const std::string& value) {
    std::ofstream file("/proc/sys/net/ipv4/conf/" + path);
    file << value;
    return static_cast<bool>(file);
}

bool running(const std::string& name) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags & IFF_RUNNING);
    ::close(fd);
    return up;
}

// The carrier comes up asynchronously after "ip link set up".
bool waitRunning(const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!running(name)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace

VethPair::VethPair(std::string first, std::string second) : first_(std::move(first)), second_(std::move(second)) {
    if (!inPrivateNetwork()) return;
    if (!runCommand("ip link add " + first_ + " type veth peer name " + second_)) return;
    // rp_filter is zeroed both under all and per interface, since the kernel applies the larger of
    // the two; accept_local lets each end take packets whose source is a local address.
    bool ok = writeSysctl("all/rp_filter", "0");
    for (const auto& end : {first_, second_}) {
        ok = ok && writeSysctl(end + "/accept_local", "1") && writeSysctl(end + "/rp_filter", "0") &&
             runCommand("ip link set " + end + " up");
    }
    ready_ = ok && waitRunning(first_) && waitRunning(second_);
}

VethPair::~VethPair() {
    // Deleting one end of a veth pair removes its peer too; errors are silenced because the pair
    // may never have been created.
    if (inPrivateNetwork()) runCommand("ip link del " + first_ + " 2>/dev/null");
}

bool VethPair::addAddress(const std::string& end, const std::string& cidr) {
    return ready_ && runCommand("ip addr add " + cidr + " dev " + end);
}

bool VethPair::removeAddress(const std::string& end, const std::string& cidr) {
    return ready_ && runCommand("ip addr del " + cidr + " dev " + end);
}

}  // namespace simtest
