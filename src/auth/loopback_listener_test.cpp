/*
 * Exercises the listener and its accepted connections over real loopback sockets, with the client
 * driven from the same thread. That works because the kernel completes handshakes into the listen
 * queue, so a client can connect and send before accept is called. The tests take their listeners
 * from one non-blocking helper, so an accept with nothing queued returns instead of hanging the
 * run.
 */
#include "auth/loopback_listener.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

#include "auth/loopback_test_client.h"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::LoopbackTestClient;
using testing::port_refuses;

LoopbackListener bound_nonblocking() {
    auto listener = LoopbackListener::bind();
    if (!listener) ADD_FAILURE() << listener.message();
    Status nonblocking = listener->set_nonblocking();
    if (!nonblocking) ADD_FAILURE() << nonblocking.message();
    return std::move(*listener);
}

TEST(LoopbackListener, BindsAPortOfItsOwnOn127001) {
    LoopbackListener first = bound_nonblocking();
    // The first listener must still be open here; once closed, its port could be handed out again.
    LoopbackListener second = bound_nonblocking();
    EXPECT_NE(first.port(), 0);
    EXPECT_NE(first.port(), second.port());
    EXPECT_TRUE(LoopbackTestClient(first.port()).connected());
}

TEST(LoopbackListener, AcceptReportsNoWaitingConnectionAtOnce) {
    LoopbackListener listener = bound_nonblocking();
    const auto started = std::chrono::steady_clock::now();
    auto accepted = listener.accept();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    ASSERT_TRUE(accepted) << accepted.message();
    // The outer result is a success while the optional inside it is empty: no connection is not an
    // error.
    EXPECT_FALSE(*accepted);
}

TEST(LoopbackListener, AcceptsAConnectionThatSendsAndReceives) {
    LoopbackListener listener = bound_nonblocking();
    LoopbackTestClient client(listener.port());
    ASSERT_TRUE(client.send("ping"));

    std::optional<LoopbackConnection> connection;
    // Retries an empty accept up to 100 times, 10 ms apart, so about one second passes before the
    // assertion below gives up.
    for (int tries = 0; tries < 100 && !connection; ++tries) {
        auto accepted = listener.accept();
        ASSERT_TRUE(accepted) << accepted.message();
        if (*accepted) connection = std::move(**accepted);
        else std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(connection);

    std::array<unsigned char, 16> buffer{};
    const auto received = connection->receive(buffer, 1000ms);
    ASSERT_EQ(received.kind, LoopbackConnection::Received::Kind::bytes);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(buffer.data()), received.count), "ping");
    // "ping" has been consumed and the client is still open, so the wait runs out with nothing_yet
    // rather than closed.
    EXPECT_EQ(connection->receive(buffer, 50ms).kind, LoopbackConnection::Received::Kind::nothing_yet);

    connection->send_without_waiting("pong");
    // Destroying the connection closes its socket, which ends the client's stream after "pong".
    connection.reset();
    EXPECT_EQ(client.receive_all(), "pong");
}

TEST(LoopbackListener, ClosedListenerRefusesConnectionsAndReportsItselfBroken) {
    LoopbackListener listener = bound_nonblocking();
    const std::uint16_t port = listener.port();
    listener.close();
    EXPECT_FALSE(listener.is_open());
    EXPECT_TRUE(port_refuses(port));

    // With the descriptor gone, accept4 fails with an errno outside the per-connection list, hence
    // an error and not an empty optional.
    auto accepted = listener.accept();
    ASSERT_FALSE(accepted);
    EXPECT_EQ(accepted.message(), "Callback входа закрыт.");
    EXPECT_FALSE(listener.set_nonblocking());
    EXPECT_EQ(listener.set_nonblocking().message(), "Callback недоступен.");
}

TEST(LoopbackListener, ClosesWithItsOwner) {
    std::uint16_t port = 0;
    {
        LoopbackListener listener = bound_nonblocking();
        port = listener.port();
        LoopbackListener moved = std::move(listener);
        // The move hands over the descriptor, leaving `moved` to close it at the end of the block.
        EXPECT_FALSE(listener.is_open());
        EXPECT_TRUE(moved.is_open());
    }
    EXPECT_TRUE(port_refuses(port));
}

}  // namespace
}  // namespace morv
