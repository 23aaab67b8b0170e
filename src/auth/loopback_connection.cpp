/*
 * Moves bytes over one accepted socket without letting a slow peer hold up the caller: receiving
 * is bounded by a poll timeout, and sending stops once the kernel takes no more. MSG_DONTWAIT
 * makes this hold even when the socket itself is in blocking mode.
 */
#include "auth/loopback_connection.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace morv {

LoopbackConnection::Received LoopbackConnection::receive(std::span<unsigned char> into,
                                                         std::chrono::milliseconds wait) {
    pollfd watched{fd_.get(), POLLIN, 0};
    const int ready = ::poll(&watched, 1, static_cast<int>(wait.count()));
    if (ready < 0) return {errno == EINTR ? Received::Kind::nothing_yet : Received::Kind::failed};
    if (ready == 0) return {Received::Kind::nothing_yet};

    // Poll's readiness can be stale, so a blocking recv here could outlast `wait`.
    const ssize_t count = ::recv(fd_.get(), into.data(), into.size(), MSG_DONTWAIT);
    if (count > 0) return {Received::Kind::bytes, static_cast<std::size_t>(count)};
    if (count == 0) return {Received::Kind::closed};
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return {Received::Kind::nothing_yet};
    return {Received::Kind::failed};
}

void LoopbackConnection::send_without_waiting(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // After a short send, say 3 of 10 bytes, the loop goes on with the remaining 7.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
}

}  // namespace morv
