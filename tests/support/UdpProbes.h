#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace TestSupport
{
/** Whether any UDP socket of this network namespace is bound to port, as the kernel reports
    it: the way to know a receive thread is listening before sending to it. */
inline bool isUdpPortBound (int port)
{
    std::ifstream table ("/proc/self/net/udp");
    std::string line;
    std::getline (table, line); // header

    while (std::getline (table, line))
    {
        std::istringstream fields (line);
        std::string slot, local;
        fields >> slot >> local;

        const auto colon = local.find (':');

        if (colon != std::string::npos && std::stoi (local.substr (colon + 1), nullptr, 16) == port)
            return true;
    }

    return false;
}

/** How many threads of this process carry exactly this name (Linux keeps 15 characters). */
inline int countThreadsNamed (const std::string& name)
{
    int count = 0;

    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string threadName;
        std::getline (comm, threadName);

        if (threadName == name.substr (0, 15))
            ++count;
    }

    return count;
}

/** A UDP socket bound to a port on all addresses without SO_REUSEADDR, as a program that does
    not share its port would hold it. Binding fails while any other socket holds the port. */
class ExclusiveUdpPort
{
public:
    explicit ExclusiveUdpPort (int port)
    {
        fd = ::socket (AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_ANY);
        address.sin_port = htons ((uint16_t) port);

        bound = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    }

    ~ExclusiveUdpPort() { release(); }

    ExclusiveUdpPort (const ExclusiveUdpPort&) = delete;
    ExclusiveUdpPort& operator= (const ExclusiveUdpPort&) = delete;

    bool isBound() const noexcept { return bound; }

    void release()
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
        bound = false;
    }

private:
    int fd = -1;
    bool bound = false;
};
} // namespace TestSupport
