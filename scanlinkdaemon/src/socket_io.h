#pragma once

// Sending replies and receiving whole request records on a client connection.

#include <chrono>
#include <cstddef>
#include <poll.h>
#include <sys/types.h>

// Sends the n bytes, each try continuing at the first unsent byte; a failed or
// short send counts as one try. n when all bytes went out, else -1 after 11 tries.
ssize_t serverTcpSendWithRetry(int fd, const void* buffer, size_t n, int flags);

// How long in all the scan records of one job may wait for the client to
// make room for them. A client that reads keeps its connection's buffers far
// from full (a record is 16 bytes a block); one that stops reading holds a
// data process no longer, however little room its connection still frees
// now and then.
inline constexpr int kRecordSendTimeoutMs = 30000;

// Sends the scan records of one job, each as serverTcpSendWithRetry does,
// waiting for room only while the job's waits add up to less than timeoutMs.
class RecordSender {
public:
    RecordSender(int fd, int timeoutMs) : fd_(fd), left_(std::chrono::milliseconds(timeoutMs)) {}
    // n when all bytes went out, else -1.
    ssize_t send(const void* buffer, size_t n);

private:
    int fd_;
    std::chrono::steady_clock::duration left_;
};

enum class InputWait { Ready, Interrupted, Failed };
// Waits until fd has input (or end of stream). SIGQUIT interrupts the wait.
InputWait waitForInput(int fd);
// Waits until one of the entries' descriptors has input; their revents tell which.
InputWait waitForInput(pollfd* entries, size_t count);

// How long a request record may take to arrive once its command number came.
inline constexpr int kRecordTimeoutMs = 5000;

// Receives up to `size` bytes, looping over short receives until all arrived,
// the peer closed, or `timeoutMs` passed. Returns the number of bytes received.
size_t receiveWhole(int fd, void* buffer, size_t size, int timeoutMs = kRecordTimeoutMs);
