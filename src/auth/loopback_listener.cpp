#include "auth/loopback_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cerrno>
#include <string>

namespace morv {
namespace {

constexpr std::string_view kCannotOpen = "Не удалось открыть callback входа.";
constexpr std::string_view kUnavailable = "Callback недоступен.";
constexpr std::string_view kClosed = "Callback входа закрыт.";
// As long a queue as the system allows: a crowd of connections waits there for
// its accept instead of being refused or delayed in the handshake.
constexpr int kBacklog = SOMAXCONN;

// Errors that accept reports for one incoming connection that has already
// failed; the listener itself is fine and the next accept may succeed.
bool is_connection_error(int error) noexcept {
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
        case ENETDOWN:
        case ENOPROTOOPT:
        case EHOSTDOWN:
        case ENONET:
        case EHOSTUNREACH:
        case EOPNOTSUPP:
        case ENETUNREACH:
            return true;
        default:
            return false;
    }
}

}  // namespace

Result<LoopbackListener> LoopbackListener::bind() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.is_open()) return fail(std::string(kCannotOpen));

    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.get(), kBacklog) != 0) {
        return fail(std::string(kCannotOpen));
    }

    sockaddr_in bound{};
    socklen_t bound_size = sizeof bound;
    if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&bound), &bound_size) != 0) {
        return fail(std::string(kCannotOpen));
    }
    return LoopbackListener(std::move(fd), ntohs(bound.sin_port));
}

Status LoopbackListener::set_nonblocking() {
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK) != 0) return fail(std::string(kUnavailable));
    return success();
}

Result<std::optional<LoopbackConnection>> LoopbackListener::accept() {
    UniqueFd connection(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (connection.is_open()) return std::optional<LoopbackConnection>(LoopbackConnection(std::move(connection)));
    if (is_connection_error(errno)) return std::optional<LoopbackConnection>();
    return fail(std::string(kClosed));
}

}  // namespace morv
