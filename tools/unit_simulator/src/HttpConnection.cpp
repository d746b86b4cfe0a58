/*
 * Serves one accepted HTTP connection according to the current HttpBehaviour. serveConnection()
 * reads and parses the request head, then waits for its ArrivalOrder turn so requests are recorded
 * in accept order, and records the request. It then answers according to the mode: a page, an
 * error, a custom answer, a trickled or padded page, or a silent hold. Waits run in slices of
 * net::kPollSliceMs and watch the stop signal. Held or endless answers also end when the release
 * generation moves past the value read at the start. Completed answers go through finish().
 */
#include "HttpConnection.h"

#include "Pages.h"
#include "Socket.h"
#include "unit_simulator/RequestParsing.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace sim {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Long enough for a connection accepted earlier whose thread ran late on a busy machine; short
// enough that a client which connects and sends nothing holds the others up only briefly.
constexpr milliseconds longestWaitForEarlierConnections{500};

// Gone covers a timeout, the peer closing, a read error or a stop; only Complete carries a
// parsable head.
enum class ReadStatus { Complete, TooLarge, Gone };

struct ReadResult {
    ReadStatus status = ReadStatus::Gone;
    std::string text;
};

// The whole text read so far is searched, so a blank line split across two reads is still found.
bool headComplete(const std::string& text) {
    // Bare "\n\n" too, so a person typing into a terminal client gets an answer.
    return text.find("\r\n\r\n") != std::string::npos || text.find("\n\n") != std::string::npos;
}

ReadResult readRequest(int fd, const ConnectionContext& context) {
    ReadResult result;
    // There is one deadline for the whole request, so a client sending a byte at a time still
    // times out.
    const auto deadline = Clock::now() + context.config.requestTimeout;
    char chunk[2048];
    while (!context.stop.requested()) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return result;  // a client that never finishes its request is dropped
        // Each wait lasts the remaining time capped at one poll slice, so a stop is noticed within
        // a slice.
        const int slice = static_cast<int>(std::min<long long>(left, net::kPollSliceMs));
        const auto waited = net::waitFor(fd, POLLIN, slice);
        if (waited == net::WaitResult::Failed) return result;
        if (waited == net::WaitResult::Timeout) continue;

        const ssize_t received = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // The peer closed before the head ended.
        if (received == 0) return result;
        if (received < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
            return result;
        }
        result.text.append(chunk, static_cast<std::size_t>(received));
        // Completeness is tested before size, so a head ending inside the last chunk is accepted;
        // the text can exceed maxRequestBytes by at most one 2048-byte chunk.
        if (headComplete(result.text)) {
            result.status = ReadStatus::Complete;
            return result;
        }
        if (result.text.size() > context.config.maxRequestBytes) {
            result.status = ReadStatus::TooLarge;
            return result;
        }
    }
    return result;
}

// Keeps the recorder's count of held connections raised for this object's lifetime, including on
// early returns.
class HeldConnection {
public:
    explicit HeldConnection(Recorder& recorder) : recorder_(recorder) { recorder_.heldConnectionStarted(); }
    ~HeldConnection() { recorder_.heldConnectionEnded(); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

private:
    Recorder& recorder_;
};

// Any change of the generation from the value read when serving began counts as a release.
bool released(const ConnectionContext& context, std::uint64_t generation) {
    return context.stop.requested() || context.releaseGeneration.load() != generation;
}

// Keeps the socket open without answering until released, stopped or the peer leaves.
void holdOpen(int fd, const ConnectionContext& context, std::uint64_t generation) {
    HeldConnection held(context.recorder);
    char scratch[1024];
    while (!released(context, generation)) {
        const auto waited = net::waitFor(fd, POLLIN, net::kPollSliceMs);
        if (waited == net::WaitResult::Failed) return;
        if (waited == net::WaitResult::Timeout) continue;
        const ssize_t received = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (received == 0) return;
        // Input is read and thrown away; only the peer closing, a hard error, a release or a stop
        // ends the hold.
        if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    }
}

// Sleeps for the gap in short slices; false when released or stopped meanwhile.
bool waitGap(milliseconds gap, const ConnectionContext& context, std::uint64_t generation) {
    const auto until = Clock::now() + gap;
    while (!released(context, generation)) {
        const auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now());
        if (left.count() <= 0) return true;
        // Sleeps at most one slice at a time, so a release is seen promptly.
        context.stop.sleepFor(std::min(left, milliseconds(net::kPollSliceMs)));
    }
    return false;
}

// Closing with unread input makes the kernel reset the connection, which can destroy an
// answer the client has not read yet; so signal the end, then swallow what is left.
void finish(int fd, const ConnectionContext& context) {
    ::shutdown(fd, SHUT_WR);
    // Draining is capped at one second, so a client that keeps sending cannot hold the thread.
    const auto deadline = Clock::now() + milliseconds(1000);
    char scratch[2048];
    while (!context.stop.requested() && Clock::now() < deadline) {
        const auto waited = net::waitFor(fd, POLLIN, net::kPollSliceMs);
        if (waited == net::WaitResult::Failed) return;
        if (waited == net::WaitResult::Timeout) continue;
        const ssize_t received = ::recv(fd, scratch, sizeof scratch, MSG_DONTWAIT);
        if (received == 0) return;
        if (received < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    }
}

void send(int fd, const std::string& answer, const ConnectionContext& context) {
    // The connection is finished only after a complete send; after a failed or stopped send the
    // socket just closes.
    if (net::sendAll(fd, answer.data(), answer.size(), context.stop) == net::SendResult::Sent) finish(fd, context);
}

void trickle(int fd, const std::string& answer, const TrickleOptions& options, const ConnectionContext& context,
             std::uint64_t generation) {
    // A chunkBytes of 0 is treated as 1. A 10-byte answer with 4-byte chunks goes out as 4, 4 and
    // 2 bytes, with a gap before the second and third chunks.
    const std::size_t chunk = std::max<std::size_t>(1, options.chunkBytes);
    for (std::size_t offset = 0; offset < answer.size(); offset += chunk) {
        if (offset > 0 && !waitGap(options.gap, context, generation)) return;
        const std::size_t size = std::min(chunk, answer.size() - offset);
        if (net::sendAll(fd, answer.data() + offset, size, context.stop) != net::SendResult::Sent) return;
    }
    // Without forever, the answer is finished like any other.
    if (!options.forever) return finish(fd, context);

    // With forever, one chunk of filler follows each gap until a release, a stop or a failed send,
    // and the connection counts as held meanwhile.
    HeldConnection held(context.recorder);
    const std::string filler = pages::endlessFiller(chunk);
    while (waitGap(options.gap, context, generation))
        if (net::sendAll(fd, filler.data(), filler.size(), context.stop) != net::SendResult::Sent) return;
}

std::string pageFor(const std::string& path, const pages::Identity& identity, std::size_t minimumBytes) {
    // Only /dinfo and /info use the identity; every unknown path gets the not-found page and
    // ignores minimumBytes.
    if (path == "/dinfo") return pages::deviceInfo(identity, minimumBytes);
    if (path == "/info") return pages::streamInfo(identity, minimumBytes);
    if (path == "/knob") return pages::knobAccepted(minimumBytes);
    return pages::notFound();
}

void recordRequest(const RequestHead& head, const sockaddr_in& peer, const ConnectionContext& context) {
    const std::string peerAddress = net::addressText(peer.sin_addr);
    if (head.path == "/knob") {
        // Applied and recorded on arrival, before any delay, so order reflects the wire.
        KnobQuery query = parseKnobQuery(head.query);
        context.panel.apply(query.pairs);
        KnobRequest request;
        request.target = head.target;
        request.rawQuery = head.query;
        request.pairs = std::move(query.pairs);
        request.malformed = query.malformed;
        request.arrival = Clock::now();
        request.peerAddress = peerAddress;
        request.peerPort = ntohs(peer.sin_port);
        context.recorder.recordKnobRequest(std::move(request));
    }
    // Every parsed request is recorded by path, whether or not it is a knob request.
    context.recorder.recordRequest(head.path, peerAddress);
}

}  // namespace

void serveConnection(net::Fd socket, const sockaddr_in& peer, ArrivalOrder::Turn turn,
                     const ConnectionContext& context) {
    const int fd = socket.get();
    // Nothing is read, and the socket closes when its Fd goes out of scope.
    if (context.behaviour().mode == HttpMode::CloseAtOnce) return;
    // Captured before reading, so a release issued while the request is still arriving also ends a
    // later hold.
    const std::uint64_t generation = context.releaseGeneration.load();

    const ReadResult request = readRequest(fd, context);
    // A request that never completed gets no answer; the connection just closes.
    if (request.status == ReadStatus::Gone) return;

    const auto head = request.status == ReadStatus::Complete ? parseRequestHead(request.text) : std::nullopt;
    if (!head) {
        // The turn is given up before a bad request is answered, because nothing is recorded for
        // it.
        turn.finish();
        return send(fd, request.status == ReadStatus::TooLarge ? pages::requestTooLarge() : pages::badRequest(),
                    context);
    }

    // Waits at most this long for earlier connections to record first, keeping the recorded order
    // close to accept order.
    turn.wait(longestWaitForEarlierConnections);
    recordRequest(*head, peer, context);
    turn.finish();

    // The behaviour is read again here, so a change made while the request was arriving applies to
    // this answer, even if the mode checked at the start differs.
    const HttpBehaviour behaviour = context.behaviour();
    // A stop during the delay drops the answer.
    if (behaviour.delay.count() > 0 && !context.stop.sleepFor(behaviour.delay)) return;

    const auto custom = behaviour.customAnswers.find(head->path);
    // A custom answer for the path overrides every mode, including Silent.
    if (custom != behaviour.customAnswers.end()) return send(fd, custom->second, context);

    const pages::Identity identity{context.config.name, context.config.serial, context.config.dataPort};
    switch (behaviour.mode) {
        case HttpMode::Silent:
            return holdOpen(fd, context, generation);
        case HttpMode::NotFound:
            return send(fd, pages::notFound(), context);
        case HttpMode::ServerError:
            return send(fd, pages::serverError(), context);
        case HttpMode::Trickle:
            return trickle(fd, pageFor(head->path, identity, 0), behaviour.trickle, context, generation);
        case HttpMode::Large:
            return send(fd, pageFor(head->path, identity, behaviour.largeBytes), context);
        case HttpMode::Normal:
        case HttpMode::Refuse:       // accepted just before the listener went away
        case HttpMode::CloseAtOnce:  // switched while this request was being read
            return send(fd, pageFor(head->path, identity, 0), context);
    }
}

}  // namespace sim
