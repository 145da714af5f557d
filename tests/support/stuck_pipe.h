// A named pipe that no one writes to: opening it for reading blocks until a
// writer comes. A test hands its path to code that must refuse it at once;
// if that code is stuck in the open instead, the guard's thread comes as a
// writer after a while, so a fault fails the test rather than hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace mevix::test {

class StuckPipe {
public:
    explicit StuckPipe(std::string path) : path_(std::move(path)) {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        guard_ = std::thread([this] {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!done_ && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // Without blocking: this succeeds only while a reader waits in
            // its open, and lets that open return.
            while (!done_) {
                const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    released_ = true;
                    close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    ~StuckPipe() {
        done_ = true;
        guard_.join();
        unlink(path_.c_str());
    }
    bool made() const { return made_; }
    // Whether a reader had to be let go: the code under test blocked.
    bool released() const { return released_; }
    // Call once the code under test has returned.
    void finish() { done_ = true; }

private:
    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::atomic<bool> released_{false};
    std::thread guard_;
};

}  // namespace mevix::test
