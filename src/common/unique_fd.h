// Sole owner of one file descriptor: closed on destruction and on reset.
#pragma once

#include <unistd.h>

#include <utility>

namespace morv {

class UniqueFd {
public:
    UniqueFd() noexcept = default;
    // Takes ownership; a negative value means no descriptor.
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    // Leaves the source at -1, so its destructor closes nothing.
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        // Without this test, a self-move would close the descriptor still in use.
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { reset(); }

    int get() const noexcept { return fd_; }
    bool is_open() const noexcept { return fd_ >= 0; }

    void reset() noexcept {
        // The member becomes -1 before close runs, so a later reset or the destructor cannot close
        // a number that the system has since reused.
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

}  // namespace morv
