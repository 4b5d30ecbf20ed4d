#include "listener.h"

#include "connection_process.h"
#include "daemon_log.h"
#include "quit_signal.h"
#include "scan_protocol.h"
#include "socket_io.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBacklog = 20;

int openListeningSocket()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int reuse = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kScanCommandPort);
    // Only the SANE backend on this machine is served.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    logError("[TaliroScanSDK] bind port:%d\n", kScanCommandPort);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        logError("[TaliroScanSDK] bind err\n");
        std::exit(1);
    }
    if (listen(fd, kBacklog) != 0) {
        logError("[TaliroScanSDK] listen err\n");
        std::exit(1);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

// Out of descriptors or memory: wait a little instead of failing again at once.
bool isResourceShortage(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

void pauseAfterShortage()
{
    timespec pause{1, 0};
    nanosleep(&pause, nullptr);
}

// The places of the connections served, one per connection until every
// process of it has ended: its connection process and the data processes
// that one forks, which may outlive it. A place is a pipe whose write end
// only those processes hold (they inherit it); the listener keeps the read
// end, which reports the end of the stream once the last of them has ended.
class ConnectionPlaces {
public:
    bool full() const { return readEnds_.size() >= static_cast<size_t>(kMaxConnectionProcesses); }
    void add(int readEnd) { readEnds_.push_back(readEnd); }

    // The listening socket first, then one entry per place.
    std::vector<pollfd> waitEntries(int listenFd) const
    {
        std::vector<pollfd> entries{{listenFd, POLLIN, 0}};
        for (int readEnd : readEnds_)
            entries.push_back({readEnd, POLLIN, 0});
        return entries;
    }

    // Frees the places whose entries (from waitEntries) report their end.
    void freeEnded(const std::vector<pollfd>& entries)
    {
        for (size_t i = 1; i < entries.size(); ++i) {
            if (entries[i].revents == 0)
                continue;
            close(entries[i].fd);
            readEnds_.erase(std::find(readEnds_.begin(), readEnds_.end(), entries[i].fd));
        }
    }

    // A connection process keeps none of them.
    void closeAll()
    {
        for (int readEnd : readEnds_)
            close(readEnd);
        readEnds_.clear();
    }

private:
    std::vector<int> readEnds_;
};

}  // namespace

int mainProc(UsbScanner& usb, NetworkScanner& network, const std::string& scanDir)
{
    VuroInitDbg(scanDir);
    const int listenFd = openListeningSocket();
    ConnectionPlaces places;
    while (flag) {
        std::vector<pollfd> entries = places.waitEntries(listenFd);
        const InputWait wait = waitForInput(entries.data(), entries.size());
        if (wait == InputWait::Interrupted) {
            logQuitSignal();
            logError("[TaliroScanSDK] accept err\n");
            continue;
        }
        if (wait == InputWait::Failed) {
            logError("[TaliroScanSDK] accept err\n");
            pauseAfterShortage();
            continue;
        }
        // Ended connections first, so their places are free for the connections that wait.
        places.freeEnded(entries);
        if (entries[0].revents == 0)
            continue;
        const int clientFd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (clientFd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                continue;
            logError("[TaliroScanSDK] accept err\n");
            if (isResourceShortage(error))
                pauseAfterShortage();
            continue;
        }
        if (places.full()) {
            logError("[TaliroScanSDK] %d connections open, conn closed\n", kMaxConnectionProcesses);
            close(clientFd);
            continue;
        }
        fcntl(clientFd, F_SETFL, fcntl(clientFd, F_GETFL) & ~O_NONBLOCK);
        int place[2] = {-1, -1};
        const pid_t pid = pipe2(place, O_CLOEXEC) == 0 ? fork() : -1;
        if (pid < 0) {
            logError("[TaliroScanSDK] fork pro err\n");
            if (place[0] >= 0)
                close(place[0]);
        } else if (pid == 0) {
            close(listenFd);
            places.closeAll();
            close(place[0]);
            runConnectionProcess(clientFd, usb, network, scanDir);
        } else {
            places.add(place[0]);
            logInfo("[TaliroScanSDK] new conn pid:%d\n", static_cast<int>(pid));
        }
        if (place[1] >= 0)
            close(place[1]);
        close(clientFd);
    }
    logQuitSignal();
    logInfo("[TaliroScanSDK] parent pro exit\n");
    close(listenFd);
    places.closeAll();
    return 0;
}
