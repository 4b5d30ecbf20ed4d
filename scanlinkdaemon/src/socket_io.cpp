/*
 * Sends and receives on client sockets without blocking past a limit. Sends go through
 * transferWithRetry, each try being a single send call, and waits use ppoll with SIGQUIT unblocked
 * so a quit signal interrupts them. RecordSender keeps one time budget in left_ that all its sends
 * draw from, and receiveWhole works to a single deadline.
 */
#include "socket_io.h"

#include "retry_transfer.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <sys/socket.h>

namespace {

// The process's signal mask without SIGQUIT: the mask during a wait.
sigset_t maskDuringWait()
{
    sigset_t mask;
    // Reads the current mask without changing it; ppoll installs the result only for the wait.
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    sigdelset(&mask, SIGQUIT);
    return mask;
}

// poll() for input with SIGQUIT let through; >0 ready, 0 timed out, <0 error (errno set).
int pollInput(pollfd* entries, size_t count, const timespec* timeout)
{
    // Every entry is reset to POLLIN, whatever events the caller had set.
    for (size_t i = 0; i < count; ++i)
        entries[i].events = POLLIN;
    const sigset_t mask = maskDuringWait();
    return ppoll(entries, count, timeout, &mask);
}

using Clock = std::chrono::steady_clock;

// A wait as ppoll takes it; false when nothing is left of it.
bool asTimespec(Clock::duration wait, timespec& timeout)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    if (nanoseconds <= 0)
        return false;
    // 1.5 s gives {1, 500000000}.
    timeout = {static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
    return true;
}

int pollInput(int fd, const timespec* timeout)
{
    pollfd entry{fd, POLLIN, 0};
    return pollInput(&entry, 1, timeout);
}

}  // namespace

ssize_t serverTcpSendWithRetry(int fd, const void* buffer, size_t n, int flags)
{
    const bool sent = transferWithRetry(buffer, n, [&](const char* first, size_t count) {
        return send(fd, first, count, flags);
    });
    return sent ? static_cast<ssize_t>(n) : -1;
}

ssize_t RecordSender::send(const void* buffer, size_t n)
{
    const bool sent = transferWithRetry(buffer, n, [&](const char* first, size_t count) -> ssize_t {
        for (;;) {
            const ssize_t result = ::send(fd_, first, count, MSG_DONTWAIT);
            // Any byte count, 0 included, or a hard error goes back to transferWithRetry; a full
            // buffer or an interrupt leads to a wait for room.
            if (result >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return result;
            timespec wait{};
            if (!asTimespec(left_, wait))
                return -1;
            const Clock::time_point waitStart = Clock::now();
            pollfd entry{fd_, POLLOUT, 0};
            const int ready = ppoll(&entry, 1, &wait, nullptr);
            // The time spent waiting, ready or not, is taken from the budget that later records of
            // the same sender share.
            left_ -= Clock::now() - waitStart;
            if (ready < 0 && errno != EINTR)
                return -1;
        }
    });
    return sent ? static_cast<ssize_t>(n) : -1;
}

InputWait waitForInput(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return waitForInput(&entry, 1);
}

InputWait waitForInput(pollfd* entries, size_t count)
{
    if (pollInput(entries, count, nullptr) > 0)
        return InputWait::Ready;
    // With no timeout ppoll never returns 0, so errno tells an interrupt from a failure.
    return errno == EINTR ? InputWait::Interrupted : InputWait::Failed;
}

size_t receiveWhole(int fd, void* buffer, size_t size, int timeoutMs)
{
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char* bytes = static_cast<char*>(buffer);
    size_t received = 0;
    while (received < size) {
        const ssize_t result = recv(fd, bytes + received, size - received, MSG_DONTWAIT);
        if (result > 0) {
            received += static_cast<size_t>(result);
            continue;
        }
        // EAGAIN and EINTR fall through to a wait bounded by what is left until the deadline.
        if (result == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            break;
        timespec left{};
        if (!asTimespec(deadline - Clock::now(), left))
            break;
        if (pollInput(fd, &left) < 0 && errno != EINTR)
            break;
    }
    return received;
}
