/*
 * Receives one reply from a network printer and drops datagrams from any other IPv4 address, all
 * within one overall deadline. Each pass works out the time left, polls for that long and reads
 * without blocking, so interruptions and readiness that came to nothing retry inside the same
 * budget.
 */
#include "udp_receive.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>

ssize_t ReceiveFromPrinter(int fd, const in_addr& printer, unsigned char* buffer, std::size_t capacity,
                           int timeoutMs)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // The time left is worked out again on each pass, so dropped datagrams cannot stretch the
        // wait. For example, with 1000 ms and a foreign datagram at 300 ms, the next poll waits
        // about 700 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0)
            return -1;
        pollfd wait{fd, POLLIN, 0};
        const int ready = poll(&wait, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return -1;
        sockaddr_in sender{};
        socklen_t senderSize = sizeof sender;
        std::memset(buffer, 0, capacity);
        const ssize_t got =
            recvfrom(fd, buffer, capacity, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            continue;
        if (got < 0)
            return -1;
        // The printer answers from a port of its choosing; only its address counts.
        if (sender.sin_family == AF_INET && sender.sin_addr.s_addr == printer.s_addr)
            return got;
    }
}
