#pragma once

// Bounds a test's wait on pipes planted in a folder: once `limit` has
// passed, every pipe in the folder is opened for reading and for writing,
// again and again, which lets go whatever an open of one of them holds, and
// the watch tells that it had to.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace testsupport {

class PipeWatch {
public:
    PipeWatch(std::string folder, std::chrono::seconds limit) : folder_(std::move(folder)), limit_(limit)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~PipeWatch() { stop(); }
    PipeWatch(const PipeWatch&) = delete;
    PipeWatch& operator=(const PipeWatch&) = delete;

    // Ends the watch; true when something was still held at the limit.
    bool stop()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable())
            thread_.join();
        return held_;
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (wake_.wait_for(lock, limit_, [this] { return done_; }))
            return;
        held_ = true;
        // A writer let go with no reader left gets SIGPIPE: let it fail instead.
        std::signal(SIGPIPE, SIG_IGN);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return done_; })) {
            std::error_code ignored;
            for (const auto& entry : std::filesystem::directory_iterator(folder_, ignored)) {
                if (!entry.is_fifo(ignored))
                    continue;
                for (const int mode : {O_RDONLY, O_WRONLY}) {
                    const int fd = open(entry.path().c_str(), mode | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        close(fd);
                }
            }
        }
    }

    std::string folder_;
    std::chrono::seconds limit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::atomic<bool> held_{false};
    std::thread thread_;
};

}  // namespace testsupport
