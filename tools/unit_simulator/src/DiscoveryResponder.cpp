/*
 * Answers UDP discovery probes for one simulated unit from a background thread. start() opens two
 * sockets on the discovery port, one on any address and one on the unit's address, and both report
 * each datagram's destination address and arrival interface. loop() polls both sockets, and
 * receiveFrom() decides whether a datagram is a probe meant for this unit. answer() works from a
 * copy of the behaviour taken under the mutex, so mode, reply text and source address can change
 * while the thread runs. Every received datagram is reported to the recorder as accepted or not.
 */
#include "DiscoveryResponder.h"

#include "InterfaceLookup.h"
#include "Socket.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace sim {
namespace {

// A datagram counts as a probe only when its bytes equal this exactly.
constexpr std::string_view kProbe = "Ciao Mac ist hier";

}  // namespace

DiscoveryResponder::DiscoveryResponder(const UnitConfig& config, Recorder& recorder)
    : config_(config), recorder_(recorder) {}

DiscoveryResponder::~DiscoveryResponder() { stop(); }

void DiscoveryResponder::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    // Only the address part is kept; forThisUnit() compares against it for each probe.
    ownAddress_ = net::makeAddress(config_.address, 0).sin_addr;
    // Both sockets are opened into locals and stored only once set up, so a throw midway leaves
    // the members unchanged and the locals close what was opened.
    net::Fd anySocket = net::openUdpSocket("0.0.0.0", config_.discoveryPort, true);
    net::Fd ownSocket = net::openUdpSocket(config_.address, config_.discoveryPort, true);
    // IP_PKTINFO makes recvmsg deliver the destination address and arrival interface that
    // forThisUnit() checks.
    net::setIntOption(anySocket.get(), IPPROTO_IP, IP_PKTINFO, 1);
    net::setIntOption(ownSocket.get(), IPPROTO_IP, IP_PKTINFO, 1);
    anySocket_ = std::move(anySocket);
    ownSocket_ = std::move(ownSocket);
    // Reset so that an earlier stop() does not end the new loop at once.
    stop_.reset();
    running_ = true;
    thread_ = std::thread([this] { loop(); });
}

void DiscoveryResponder::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
    }
    // The signal is raised outside the lock. loop() checks it between poll slices, so join() waits
    // about one slice plus any reply in progress.
    stop_.request();
    thread_.join();
    // The sockets close only after the join, because the thread polls them without the lock.
    anySocket_.reset();
    ownSocket_.reset();
}

void DiscoveryResponder::setMode(DiscoveryMode mode) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.mode = mode;
}

DiscoveryMode DiscoveryResponder::mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_.mode;
}

void DiscoveryResponder::setRawReply(std::optional<std::string> reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.rawReply = std::move(reply);
}

void DiscoveryResponder::setSpoofSource(std::optional<std::string> address) {
    // The result is discarded; the call only validates the text, and a rejected address leaves the
    // previous setting in place.
    if (address) net::makeAddress(*address, 0);  // reject nonsense now rather than at the next probe
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.spoofSource = std::move(address);
}

void DiscoveryResponder::loop() {
    while (!stop_.requested()) {
        // The array is rebuilt on each pass because poll writes revents into it.
        pollfd entries[2] = {{anySocket_.get(), POLLIN, 0}, {ownSocket_.get(), POLLIN, 0}};
        // A timeout or error just loops back to check the stop signal.
        if (::poll(entries, 2, net::kPollSliceMs) <= 0) continue;
        for (const auto& entry : entries)
            if (entry.revents & POLLIN) receiveFrom(entry.fd);
    }
}

void DiscoveryResponder::receiveFrom(int fd) {
    // A datagram longer than 512 bytes sets MSG_TRUNC and is rejected below.
    char data[512];
    // alignas makes this buffer usable with the CMSG macros.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))];
    sockaddr_in sender{};
    iovec vector{data, sizeof data};
    msghdr message{};
    message.msg_name = &sender;
    message.msg_namelen = sizeof sender;
    message.msg_iov = &vector;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;

    // MSG_DONTWAIT keeps the read from blocking if the datagram poll reported is no longer there.
    const ssize_t received = ::recvmsg(fd, &message, MSG_DONTWAIT);
    if (received < 0) return;

    std::optional<in_pktinfo> info;
    // The last IP_PKTINFO header wins; without one, info stays empty and the datagram is rejected.
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            in_pktinfo copy{};
            // memcpy is used because CMSG_DATA need not be aligned for in_pktinfo.
            std::memcpy(&copy, CMSG_DATA(header), sizeof copy);
            info = copy;
        }
    }

    // A truncated datagram never counts, even if its first bytes match the probe.
    const bool isProbe = !(message.msg_flags & MSG_TRUNC) &&
                         std::string_view(data, static_cast<std::size_t>(received)) == kProbe;
    const bool accepted = isProbe && info && forThisUnit(info->ipi_addr, static_cast<unsigned>(info->ipi_ifindex));
    if (accepted) answer(sender);
    recorder_.recordProbe(accepted);  // after answering, so a counted probe has its replies counted too
}

bool DiscoveryResponder::forThisUnit(const in_addr& destination, unsigned arrivalInterface) const {
    // Unicast from a local sender travels over loopback, so its interface proves nothing;
    // being addressed to us is enough.
    if (destination.s_addr == ownAddress_.s_addr) return true;

    const auto own = net::interfaceCarrying(ownAddress_);
    // If no interface carries the address, no broadcast is accepted.
    if (!own || own->index != arrivalInterface) return false;
    const bool limitedBroadcast = destination.s_addr == htonl(INADDR_BROADCAST);
    const bool subnetBroadcast = std::any_of(own->broadcasts.begin(), own->broadcasts.end(),
                                             [&](const in_addr& b) { return b.s_addr == destination.s_addr; });
    return limitedBroadcast || subnetBroadcast;
}

void DiscoveryResponder::answer(const sockaddr_in& requester) {
    Behaviour behaviour;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied under the lock, so one answer uses a single consistent mode, reply and source
        // even if a setter runs meanwhile.
        behaviour = behaviour_;
    }
    // A Silent unit still has the probe counted as accepted in receiveFrom(), but nothing is sent.
    if (behaviour.mode == DiscoveryMode::Silent) return;

    // With name unit1 and serial 42, the default reply is unit1: "42".
    const std::string reply = behaviour.rawReply ? *behaviour.rawReply : config_.name + ": \"" + config_.serial + "\"";
    net::Fd spoofSocket;
    // Replies normally leave from the own-address socket, so their source port is the discovery
    // port even when the probe came in on the any-address socket.
    int fd = ownSocket_.get();
    if (behaviour.spoofSource) {
        try {
            // This temporary socket is bound to the spoofed address with a system-chosen port, and
            // it closes when spoofSocket goes out of scope.
            spoofSocket = net::openUdpSocket(*behaviour.spoofSource, 0, false);
        } catch (const std::exception&) {
            return;  // the address is not configured here; nothing could be sent from it
        }
        fd = spoofSocket.get();
    }

    // AnswerTwice sends two identical datagrams, and each successful send is counted.
    const int copies = behaviour.mode == DiscoveryMode::AnswerTwice ? 2 : 1;
    for (int i = 0; i < copies; ++i)
        if (net::sendDatagram(fd, reply, requester)) recorder_.recordDiscoveryReply();
}

}  // namespace sim
