/*
 * Runs the unit's web server. start creates the wake eventfd, opens the listener unless the mode
 * is Refuse, and launches acceptLoop on its own thread. That thread polls the wake event and the
 * listener one slice at a time, opens or closes the listener to match the mode, and gives each
 * accepted socket a worker thread running serveConnection. Setters change behaviour_ under mutex_,
 * and workers read a copy of it through context_. setMode also waits until the accept thread has
 * applied its ticket, and stop joins the accept thread, which joins every worker before it
 * returns.
 */
#include "HttpServer.h"

#include "Socket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace sim {

HttpServer::HttpServer(const UnitConfig& config, KnobPanel& panel, Recorder& recorder)
    : config_(config),
      recorder_(recorder),
      context_{config, panel, recorder, stop_, [this] { return behaviour(); }, releaseGeneration_} {}

HttpServer::~HttpServer() { stop(); }

// Returns a copy made under the lock, so a connection keeps consistent settings even if a setter
// runs while it is serving.
HttpBehaviour HttpServer::behaviour() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_;
}

void HttpServer::start() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (running_) return;
    // The eventfd is created once and kept across stop and start; being non-blocking, the drain in
    // acceptLoop never stalls.
    if (!wakeEvent_.valid()) {
        wakeEvent_.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!wakeEvent_.valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
    }
    // In Refuse mode port() still reports the configured port, which the accept thread later opens
    // on. When listening, boundPort gives the real one: with httpPort 0 the kernel picks one, and
    // reopens reuse it.
    port_ = config_.httpPort;
    if (behaviour_.mode != HttpMode::Refuse) {
        listener_ = net::openTcpListener(config_.address, config_.httpPort);
        port_ = net::boundPort(listener_.get());
    }
    // The listener now matches behaviour_.mode, so every change asked so far counts as applied and
    // no setMode waits on it.
    listenerChangesDone_ = listenerChangesAsked_;
    // acceptLoop leaves as soon as stop_ reports a request, so a request left by an earlier stop()
    // is cleared before the thread starts.
    stop_.reset();
    running_ = true;
    acceptThread_ = std::thread([this] { acceptLoop(); });
}

void HttpServer::stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!running_) return;
        running_ = false;
        stop_.request();
        wake();
    }
    listenerSettled_.notify_all();
    // Joined outside the lock because the accept thread takes mutex_ in applyListenerState.
    acceptThread_.join();
}

void HttpServer::wake() {
    if (!wakeEvent_.valid()) return;
    const std::uint64_t one = 1;
    // Adding to the eventfd counter makes poll return at once instead of after a full slice.
    [[maybe_unused]] const auto written = ::write(wakeEvent_.get(), &one, sizeof one);
}

void HttpServer::setMode(HttpMode mode) {
    std::unique_lock<std::mutex> lock(mutex_);
    behaviour_.mode = mode;
    // Each change gets a higher ticket. When not running, start applies the mode and marks the
    // ticket done.
    const std::uint64_t ticket = ++listenerChangesAsked_;
    if (!running_) return;
    wake();
    // Gives up after two seconds and returns anyway; the accept thread keeps retrying a failed
    // reopen each slice.
    listenerSettled_.wait_for(lock, std::chrono::seconds(2),
                              [&] { return listenerChangesDone_ >= ticket || !running_; });
}

HttpMode HttpServer::mode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return behaviour_.mode;
}

void HttpServer::setDelay(std::chrono::milliseconds delay) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.delay = delay;
}

void HttpServer::setTrickle(const TrickleOptions& options) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.trickle = options;
}

void HttpServer::setLargeBytes(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.largeBytes = bytes;
}

void HttpServer::setCustomAnswer(const std::string& path, std::string answer) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.customAnswers[path] = std::move(answer);
}

void HttpServer::clearCustomAnswer(const std::string& path) {
    std::lock_guard<std::mutex> lock(mutex_);
    behaviour_.customAnswers.erase(path);
}

void HttpServer::acceptLoop() {
    while (!stop_.requested()) {
        // Runs on every pass, not only after a wake, so a reopen that failed is retried each
        // slice.
        applyListenerState();
        pollfd entries[2] = {{wakeEvent_.get(), POLLIN, 0}, {listener_.get(), POLLIN, 0}};
        // With no listener only the wake entry is polled.
        const nfds_t count = listener_.valid() ? 2 : 1;
        if (::poll(entries, count, net::kPollSliceMs) > 0) {
            if (entries[0].revents & POLLIN) {
                std::uint64_t drained = 0;
                // Reading resets the eventfd counter so it stops signalling.
                [[maybe_unused]] const auto read = ::read(wakeEvent_.get(), &drained, sizeof drained);
            }
            if (count == 2 && (entries[1].revents & POLLIN)) acceptPending();
        }
        reapWorkers(false);
    }
    // The listener closes first so no new connections arrive, then every worker is joined.
    listener_.reset();
    reapWorkers(true);
}

void HttpServer::applyListenerState() {
    std::unique_lock<std::mutex> lock(mutex_);
    const bool wanted = behaviour_.mode != HttpMode::Refuse;
    const std::uint64_t ticket = listenerChangesAsked_;
    // The socket work runs unlocked so setters are not blocked. The ticket is read before that
    // work, so a mode change arriving meanwhile gets a higher ticket and waits for the next pass.
    lock.unlock();

    if (!wanted) {
        listener_.reset();  // pending connections in the backlog are reset with it
    } else if (!listener_.valid()) {
        try {
            listener_ = net::openTcpListener(config_.address, port_.load());
            port_ = net::boundPort(listener_.get());
        } catch (const std::exception&) {
            // The port may be busy for a moment; the next slice tries again.
        }
    }

    lock.lock();
    // Published even when the reopen failed, so setMode stops waiting.
    listenerChangesDone_ = ticket;
    lock.unlock();
    listenerSettled_.notify_all();
}

void HttpServer::acceptPending() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t length = sizeof peer;
        net::Fd socket(::accept4(listener_.get(), reinterpret_cast<sockaddr*>(&peer), &length,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!socket.valid()) return;  // EAGAIN once the backlog is empty; anything else waits a slice
        // Counted before the limit check, so connections closed for being over maxConnections are
        // recorded too.
        recorder_.recordConnection();
        if (static_cast<int>(workers_.size()) >= config_.maxConnections) continue;  // closed right away

        // Shared by the worker and its list entry; it turns true only after serveConnection
        // returns, so reapWorkers can join without blocking.
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            // The arrival turn is taken here, in accept order, not when the thread starts.
            std::thread thread([this, done, peer, socket = std::move(socket), turn = arrivals_.take()]() mutable {
                serveConnection(std::move(socket), peer, std::move(turn), context_);
                *done = true;
            });
            workers_.push_back(Worker{std::move(thread), std::move(done)});
        } catch (const std::system_error&) {
            // Out of threads: this client is dropped, the unit keeps serving the others.
        }
    }
}

// With all set it blocks until each worker finishes; otherwise it joins only workers whose done
// flag is set.
void HttpServer::reapWorkers(bool all) {
    for (auto it = workers_.begin(); it != workers_.end();) {
        if (all || it->done->load()) {
            it->thread.join();
            it = workers_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace sim
