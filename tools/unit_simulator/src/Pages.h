#pragma once

#include <cstddef>
#include <string>

namespace sim::pages {

struct Identity {
    std::string name;
    std::string serial;
    int dataPort = 0;
};

// Each answer is a complete HTTP/1.1 response closing the connection. A non-zero
// minimumBytes pads the body in front of the content, so the interesting part sits
// beyond whatever buffer a client might stop at.
std::string deviceInfo(const Identity& identity, std::size_t minimumBytes = 0);
std::string streamInfo(const Identity& identity, std::size_t minimumBytes = 0);
std::string knobAccepted(std::size_t minimumBytes = 0);
std::string notFound();
std::string serverError();
std::string badRequest();
std::string requestTooLarge();

// Filler that may follow a complete answer when a trickle is told to go on forever.
std::string endlessFiller(std::size_t bytes);

}  // namespace sim::pages
