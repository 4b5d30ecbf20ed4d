/*
 * Runs each scan job in its own forked child, kept in child_ as a HeldChild with a pidfd. start
 * first stops any earlier child, then forks; the child calls releaseQuitSignal, reopens the debug
 * log in scanDir_, runs the job and leaves with _exit(0). stop kills through the pidfd and waits
 * on it, while the destructor releases and closes without killing.
 */
#include "data_process.h"

#include "daemon_log.h"
#include "quit_signal.h"

#include <cerrno>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int sendSignal(int pidFd, int sig) { return static_cast<int>(syscall(SYS_pidfd_send_signal, pidFd, sig, nullptr, 0)); }

bool hasEnded(int pidFd)
{
    // A pidfd reads as ready once its process has ended; timeout 0 makes this a check only.
    pollfd entry{pidFd, POLLIN, 0};
    return poll(&entry, 1, 0) > 0;
}

void waitUntilEnded(int pidFd)
{
    pollfd entry{pidFd, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

}  // namespace

ForkedDataProcess::ForkedDataProcess(std::string scanDir) : scanDir_(std::move(scanDir)) {}

ForkedDataProcess::~ForkedDataProcess()
{
    release();
    forget();
}

bool ForkedDataProcess::start(std::function<void()> job)
{
    stop();
    HeldChild child = forkHeld();
    if (child.pid == 0) {
        releaseQuitSignal();
        VuroReopenDbg(scanDir_);
        job();
        _exit(0);
    }
    if (child.pid < 0)
        return false;
    child_ = child;
    return true;
}

void ForkedDataProcess::release() { releaseChild(child_); }

bool ForkedDataProcess::stop()
{
    if (child_.pid <= 0)
        return false;
    release();
    const bool running = !hasEnded(child_.pidFd) && sendSignal(child_.pidFd, SIGKILL) == 0;
    if (running)
        waitUntilEnded(child_.pidFd);
    forget();
    return running;
}

void ForkedDataProcess::forget()
{
    if (child_.pidFd >= 0)
        close(child_.pidFd);
    child_ = HeldChild{};
}
