/*
 * Cuts the test process off from the machine's network. enterPrivateNetwork either creates a fresh
 * network namespace or accepts one the process already runs in, and records the result in a flag.
 * inPrivateNetwork, runCommand and haveIpTool all read that flag, so shell commands run only once
 * isolation is known.
 */
#include "PrivateNetwork.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace simtest {
namespace {

bool privateNetwork = false;

bool sameNamespace(const char* first, const char* second) {
    struct stat a {}, b {};
    // A failed stat reports the namespaces as shared, so in doubt the process is treated as not
    // private.
    if (::stat(first, &a) != 0 || ::stat(second, &b) != 0) return true;  // unknown counts as shared
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool bringLoopbackUp() {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // Read-modify-write of the flags: a new namespace's loopback starts down, and adding only
    // IFF_UP keeps its other flags.
    bool ok = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (ok) {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        ok = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    ::close(fd);
    return ok;
}

}  // namespace

void enterPrivateNetwork() {
    if (::unshare(CLONE_NEWNET) == 0) {
        privateNetwork = bringLoopbackUp();
        if (!privateNetwork) std::cerr << "simtest: could not bring up loopback in the private namespace\n";
        return;
    }
    // Without the right to make one, an already separate namespace (e.g. 'unshare -n') will do.
    privateNetwork = !sameNamespace("/proc/self/ns/net", "/proc/1/ns/net");
}

bool inPrivateNetwork() { return privateNetwork; }

bool runCommand(const std::string& command) {
    if (!privateNetwork) return false;  // never touch the machine's own interfaces
    return std::system(command.c_str()) == 0;
}

bool haveIpTool() { return privateNetwork && std::system("ip -V >/dev/null 2>&1") == 0; }

}  // namespace simtest
