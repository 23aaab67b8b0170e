// One connection accepted by the loopback listener.
#pragma once

#include <chrono>
#include <cstddef>
#include <span>
#include <string_view>

#include "common/unique_fd.h"

namespace morv {

class LoopbackConnection {
public:
    struct Received {
        enum class Kind { bytes, nothing_yet, closed, failed };
        Kind kind;
        std::size_t count = 0;  // for bytes only
    };

    explicit LoopbackConnection(UniqueFd fd) noexcept : fd_(std::move(fd)) {}

    // Waits at most `wait` for data, then takes what has arrived, up to the size
    // of `into`. `closed` is the peer's orderly end of its stream.
    Received receive(std::span<unsigned char> into, std::chrono::milliseconds wait);

    // Sends as much of `bytes` as the connection accepts without waiting; a failure
    // or the rest is dropped. A peer that has gone raises no signal.
    void send_without_waiting(std::string_view bytes);

    // The socket, to be watched for readiness together with others; it stays
    // owned here.
    int descriptor() const noexcept { return fd_.get(); }

private:
    UniqueFd fd_;
};

}  // namespace morv
