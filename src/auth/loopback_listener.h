// A TCP listener on 127.0.0.1 at a port the system chooses, closed with its owner.
#pragma once

#include <cstdint>
#include <optional>

#include "auth/loopback_connection.h"
#include "common/result.h"
#include "common/unique_fd.h"

namespace morv {

class LoopbackListener {
public:
    // Binds to 127.0.0.1 port 0 and listens; fails with "Не удалось открыть callback входа.".
    static Result<LoopbackListener> bind();

    // Makes accept return at once when no connection is waiting; fails with
    // "Callback недоступен.".
    Status set_nonblocking();

    std::uint16_t port() const noexcept { return port_; }
    bool is_open() const noexcept { return fd_.is_open(); }
    void close() noexcept { fd_.reset(); }
    // The socket, to be watched for waiting connections; it stays owned here.
    int descriptor() const noexcept { return fd_.get(); }

    // A waiting connection, or nullopt when none is waiting (in non-blocking mode).
    // A connection that failed before it was taken also counts as none waiting.
    // Any other failure means the listener is broken: "Callback входа закрыт.".
    Result<std::optional<LoopbackConnection>> accept();

private:
    LoopbackListener(UniqueFd fd, std::uint16_t port) noexcept : fd_(std::move(fd)), port_(port) {}

    UniqueFd fd_;
    std::uint16_t port_;
};

}  // namespace morv
