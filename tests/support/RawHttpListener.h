#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestSupport
{
/** A bare loopback listener that records every request's exact bytes and answers each with a
    fixed text. For checks on what goes over the wire, byte for byte. */
class RawHttpListener
{
public:
    explicit RawHttpListener (std::string answerToSend = "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok")
        : answer (std::move (answerToSend))
    {
        fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int on = 1;
        ::setsockopt (fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof (on));

        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);

        // sin_port stays zero, so the kernel picks a free port; if bind or listen fails, no thread
        // starts and port() stays 0.
        if (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && ::listen (fd, 16) == 0)
        {
            socklen_t length = sizeof (address);
            ::getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length);
            boundPort = ntohs (address.sin_port);
            thread = std::thread ([this] { serve(); });
        }
    }

    ~RawHttpListener()
    {
        // serve polls with a 20 ms timeout, so it sees the flag within about that long and the
        // join below returns.
        stopping = true;

        if (thread.joinable())
            thread.join();

        ::close (fd);
    }

    int port() const noexcept { return boundPort; }

    std::vector<std::string> requests() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received;
    }

private:
    void serve()
    {
        while (! stopping)
        {
            pollfd p { fd, POLLIN, 0 };

            if (::poll (&p, 1, 20) <= 0)
                continue;

            const int client = ::accept4 (fd, nullptr, nullptr, SOCK_CLOEXEC);

            if (client < 0)
                continue;

            std::string request;
            char buffer[1024];

            // Reads until the blank line ending the headers, 16384 bytes, 2 s of silence or the
            // peer closing. A body is not awaited, and a cut-off or empty request is still
            // recorded.
            while (request.find ("\r\n\r\n") == std::string::npos && request.size() < 16384)
            {
                pollfd c { client, POLLIN, 0 };

                if (::poll (&c, 1, 2000) <= 0)
                    break;

                const auto n = ::recv (client, buffer, sizeof (buffer), 0);

                if (n <= 0)
                    break;

                request.append (buffer, (size_t) n);
            }

            {
                const std::lock_guard<std::mutex> lock (mutex);
                received.push_back (request);
            }

            ::send (client, answer.data(), answer.size(), MSG_NOSIGNAL);
            ::close (client);
        }
    }

    const std::string answer;
    int fd = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    std::vector<std::string> received;
    std::thread thread;
};
} // namespace TestSupport
