// A plain TCP client on 127.0.0.1 for the tests of the loopback listener.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/unique_fd.h"

namespace morv::testing {

inline UniqueFd connect_loopback(std::uint16_t port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fd.reset();
    return fd;
}

// True when nothing listens on the port any more.
inline bool port_refuses(std::uint16_t port) {
    const UniqueFd fd = connect_loopback(port);
    return !fd.is_open() && errno == ECONNREFUSED;
}

// True when the other end has answered or closed the connection.
inline bool answered_or_closed(const UniqueFd& connection) {
    pollfd watched{connection.get(), POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
}

class LoopbackTestClient {
public:
    explicit LoopbackTestClient(std::uint16_t port) : fd_(connect_loopback(port)) {
        const timeval bound{10, 0};  // a test that goes wrong must not hang
        ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    }

    bool connected() const { return fd_.is_open(); }

    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Everything the server sends until it closes the connection.
    std::string receive_all() {
        std::string received;
        char chunk[1024];
        for (;;) {
            const ssize_t count = ::recv(fd_.get(), chunk, sizeof chunk, 0);
            if (count <= 0) return received;
            received.append(chunk, static_cast<std::size_t>(count));
        }
    }

private:
    UniqueFd fd_;
};

}  // namespace morv::testing
