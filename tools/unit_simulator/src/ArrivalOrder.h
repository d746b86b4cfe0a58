#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>

namespace sim {

// Connections apply and record what they carry in the order they were accepted, as a unit that
// serves one connection after another does. With a thread per connection, a thread that happens
// to run late would otherwise put an older knob request behind a newer one, on the panel and in
// the record, although the client sent them one after the other.
class ArrivalOrder {
public:
    class Turn;

    // Accept thread only: the next connection's place in line.
    Turn take();

private:
    void waitFor(std::uint64_t ticket, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> lock(mutex_);
        turned_.wait_for(lock, limit, [&] { return nextTurn_ >= ticket; });
    }

    void done(std::uint64_t ticket) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ticket != nextTurn_) {
                finishedEarly_.insert(ticket);
                return;
            }
            ++nextTurn_;
            while (finishedEarly_.erase(nextTurn_) > 0) ++nextTurn_;
        }
        turned_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable turned_;
    std::uint64_t issued_ = 0;  // accept thread only
    std::uint64_t nextTurn_ = 0;
    std::set<std::uint64_t> finishedEarly_;
};

// One connection's place in line; gives it up when finished or destroyed, on every path.
class ArrivalOrder::Turn {
public:
    Turn(ArrivalOrder& order, std::uint64_t ticket) : order_(&order), ticket_(ticket) {}
    Turn(Turn&& other) noexcept : order_(other.order_), ticket_(other.ticket_) { other.order_ = nullptr; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    Turn& operator=(Turn&&) = delete;
    ~Turn() { finish(); }

    // Waits until every connection accepted earlier has finished its turn. Bounded: a client
    // that connects and sends nothing holds the line only this long, never for the whole read
    // time-out.
    void wait(std::chrono::milliseconds limit) const {
        if (order_ != nullptr) order_->waitFor(ticket_, limit);
    }

    void finish() {
        if (order_ != nullptr) order_->done(ticket_);
        order_ = nullptr;
    }

private:
    ArrivalOrder* order_;
    std::uint64_t ticket_;
};

inline ArrivalOrder::Turn ArrivalOrder::take() { return Turn(*this, issued_++); }

}  // namespace sim
