/*
 * Runs CTcpSocket over real loopback connections and checks what it reports through OnConnect and
 * OnReceive. The socket has its descriptor watched by the registered notifier; the notifier here
 * polls and calls NotifyWritable or NotifyReadable, and the results end up in the lists of a
 * recording subclass. Since the outcomes arrive only while the loop runs, the tests wait with
 * RunUntil on those lists instead of reading them straight after a call.
 */
#include "platform/tcp_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// A poll() event loop in the manner of the program's: error and hang-up wake whatever is watched.
class PollNotifier : public ISocketNotifier {
public:
    // Registration is global, so one notifier can serve at a time. The destructor puts null back,
    // which the last test needs for its first check.
    PollNotifier() { SetSocketNotifier(this); }
    ~PollNotifier() override { SetSocketNotifier(nullptr); }

    void Watch(CTcpSocket* socket, int fd, bool forRead, bool forWrite) override {
        // A second call for the same descriptor replaces both flags and does not add to them, so a
        // caller has to pass its whole interest.
        m_watched[fd] = {socket, forRead, forWrite};
    }
    void Unwatch(int fd) override { m_watched.erase(fd); }
    bool IsWatched(int fd) const { return m_watched.count(fd) != 0; }

    // One round of poll and dispatch; returns the notifications delivered.
    int RunOnce(int timeoutMs) {
        // Handlers change m_watched through Watch and Unwatch, so dispatch walks this separate
        // list; erasing from the map while iterating over it would invalidate the loop.
        std::vector<pollfd> fds;
        for (const auto& [fd, watch] : m_watched)
            fds.push_back({fd, short((watch.read ? POLLIN : 0) | (watch.write ? POLLOUT : 0)), 0});
        if (fds.empty()) {
            // Without this pause RunUntil would spin at full load while nothing is watched.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return 0;
        }
        if (poll(fds.data(), fds.size(), timeoutMs) <= 0) return 0;
        int delivered = 0;
        for (const auto& ready : fds) {
            // A handler may have unwatched or closed another socket in this round.
            auto still = [&](bool Interest::*direction) {
                // The interest is read from the map, not from the polled flags, so a change made
                // in NotifyWritable already counts for the read check of the same descriptor.
                auto found = m_watched.find(ready.fd);
                return found != m_watched.end() && found->second.*direction ? found->second.socket : nullptr;
            };
            // poll reports a refused connect as an error or hang-up, so these count as writable
            // for a socket waiting on its connect. A hang-up on a descriptor watched both ways
            // delivers two notifications.
            if (ready.revents & (POLLOUT | POLLERR | POLLHUP)) {
                if (CTcpSocket* socket = still(&Interest::write)) {
                    socket->NotifyWritable();
                    ++delivered;
                }
            }
            if (ready.revents & (POLLIN | POLLERR | POLLHUP)) {
                if (CTcpSocket* socket = still(&Interest::read)) {
                    socket->NotifyReadable();
                    ++delivered;
                }
            }
        }
        return delivered;
    }

    // Runs rounds until done() holds or the limit passes; returns done(). The limit only bounds a
    // failing run: a loaded machine may take long.
    bool RunUntil(const std::function<bool()>& done) {
        auto limit = std::chrono::steady_clock::now() + 20s;
        // The condition is tested first, so one that already holds costs no round.
        while (!done() && std::chrono::steady_clock::now() < limit)
            RunOnce(10);
        return done();
    }

private:
    struct Interest {
        CTcpSocket* socket;
        bool read;
        bool write;
    };
    // The entries hold plain pointers: a socket must be unwatched before it is destroyed, or the
    // next round would call into a dead object.
    std::map<int, Interest> m_watched;
};

// Lists and counters are kept instead of flags so that a notification delivered twice shows up in
// the comparisons.
class RecordingSocket : public CTcpSocket {
public:
    std::vector<int> connects;
    std::vector<u8> received;
    int receiveNotifications = 0;
    int peerCloses = 0;
    std::vector<int> receiveErrors;

protected:
    void OnConnect(int error) override { connects.push_back(error); }
    void OnReceive(int) override {
        ++receiveNotifications;
        // One Receive takes at most 2124 bytes, so the 300000 bytes of the order test need at
        // least 142 calls and rely on readiness being announced again while data is left.
        u8 buffer[2124];
        int got = Receive(buffer, sizeof buffer);
        if (got > 0)
            received.insert(received.end(), buffer, buffer + got);
        else if (got == 0)
            ++peerCloses;
        else
            receiveErrors.push_back(GetLastError());
    }
};

// A loopback listener on a port the system picks.
class Listener {
public:
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0)
            << std::strerror(errno);
        // The kernel completes connections into the backlog before Accept is called, so a test can
        // wait for its own connect first and accept afterwards.
        EXPECT_EQ(listen(m_fd, 4), 0);
        socklen_t size = sizeof address;
        // The port was left 0 for bind to choose, so the real number has to be read back.
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &size);
        m_port = ntohs(address.sin_port);
    }
    ~Listener() { close(m_fd); }
    u32 Port() const { return m_port; }
    int Accept() { return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int m_fd = -1;
    u32 m_port = 0;
};

// send may take only part of the data, hence the loop. A failure just ends it; the missing bytes
// then show in the receiver's comparison.
void SendAll(int fd, const std::vector<u8>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t sent = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (sent <= 0) return;
        done += std::size_t(sent);
    }
}

class TcpSocketTest : public ::testing::Test {
protected:
    // Connects m_socket to the listener and accepts the peer's end.
    void ConnectToListener() {
        ASSERT_TRUE(m_socket.Create());
        ASSERT_TRUE(m_socket.Connect("127.0.0.1", m_listener.Port()));
        ASSERT_TRUE(m_loop.RunUntil([&] { return !m_socket.connects.empty(); }));
        ASSERT_EQ(m_socket.connects, std::vector<int>{0});
        m_peer = m_listener.Accept();
        ASSERT_GE(m_peer, 0);
    }
    void TearDown() override {
        // A test that closes the peer itself sets m_peer to -1, so the descriptor number is not
        // closed a second time here.
        if (m_peer >= 0) close(m_peer);
    }

    // Declared before m_socket so that the notifier is registered before the socket exists and is
    // still there when the socket is destroyed.
    PollNotifier m_loop;
    Listener m_listener;
    RecordingSocket m_socket;
    int m_peer = -1;
};

TEST_F(TcpSocketTest, ConnectAndReceiveInOrder) {
    ConnectToListener();
    EXPECT_TRUE(m_loop.IsWatched(m_socket.Handle()));

    std::vector<u8> sent(300000);
    // The pattern repeats every 251 bytes, and 2124 leaves a remainder of 116, so a lost or
    // swapped full buffer shifts the values and is noticed.
    for (std::size_t i = 0; i < sent.size(); ++i)
        sent[i] = u8(i % 251);
    // The peer's send blocks once the buffers are full, so it needs its own thread while this one
    // runs the loop that empties them.
    std::thread peer([&] { SendAll(m_peer, sent); });
    EXPECT_TRUE(m_loop.RunUntil([&] { return m_socket.received.size() >= sent.size(); }));
    peer.join();
    EXPECT_EQ(m_socket.received, sent);
    EXPECT_TRUE(m_socket.receiveErrors.empty());
    EXPECT_EQ(m_socket.connects.size(), 1u) << "the connect is announced once";
}

TEST_F(TcpSocketTest, PeerCloseGivesOneEmptyReceiveAndThenSilence) {
    ConnectToListener();
    SendAll(m_peer, {'b', 'y', 'e'});
    close(m_peer);
    m_peer = -1;

    ASSERT_TRUE(m_loop.RunUntil([&] { return m_socket.peerCloses > 0; }));
    EXPECT_EQ(m_socket.received, (std::vector<u8>{'b', 'y', 'e'}));
    // A closed connection stays readable, so a socket still watched would be notified again in
    // each round.
    EXPECT_FALSE(m_loop.IsWatched(m_socket.Handle()));
    int notifications = m_socket.receiveNotifications;
    EXPECT_EQ(m_loop.RunOnce(0), 0);
    EXPECT_EQ(m_socket.receiveNotifications, notifications);
    EXPECT_EQ(m_socket.peerCloses, 1);
}

TEST_F(TcpSocketTest, SendAfterPeerCloseFailsWithoutSigpipe) {
    ConnectToListener();
    close(m_peer);
    m_peer = -1;
    const u8 data[64] = {};
    // The first send may still be taken; the peer's reset fails a later one.
    int result = 0;
    // The loop is not run here, so the failure has to come from Send itself. 200 attempts 5 ms
    // apart allow the reset at least a second.
    for (int attempt = 0; attempt < 200 && result != CTcpSocket::kSocketError; ++attempt) {
        result = m_socket.Send(data, sizeof data);
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(result, CTcpSocket::kSocketError);
    EXPECT_TRUE(m_socket.GetLastError() == EPIPE || m_socket.GetLastError() == ECONNRESET)
        << m_socket.GetLastError();
}

TEST_F(TcpSocketTest, SendReachesThePeer) {
    ConnectToListener();
    const u8 data[] = {0x02, 0x00, 0xFF, 0x03};
    ASSERT_EQ(m_socket.Send(data, sizeof data), int(sizeof data));
    u8 got[8] = {};
    ASSERT_EQ(recv(m_peer, got, sizeof got, 0), ssize_t(sizeof data));
    EXPECT_EQ(std::memcmp(got, data, sizeof data), 0);
}

TEST_F(TcpSocketTest, ConnectToAClosedPortIsRefused) {
    u32 closedPort = 0;
    {
        // Once this listener is destroyed, its port is one that nobody listens on.
        Listener gone;
        closedPort = gone.Port();
    }
    ASSERT_TRUE(m_socket.Create());
    // The result is not checked because a refusal may come at once or later; OnConnect has to
    // report it either way.
    m_socket.Connect("127.0.0.1", closedPort);
    ASSERT_TRUE(m_loop.RunUntil([&] { return !m_socket.connects.empty(); }));
    EXPECT_EQ(m_socket.connects, std::vector<int>{ECONNREFUSED});
    EXPECT_FALSE(m_loop.IsWatched(m_socket.Handle()));
    EXPECT_EQ(m_socket.GetLastError(), ECONNREFUSED);
}

TEST_F(TcpSocketTest, ImmediateConnectFailureStillArrivesAsOnConnect) {
    ASSERT_TRUE(m_socket.Create());
    // Ports end at 65535. Cut to 16 bits, 70000 would become 4464 and the connect would go to a
    // wrong port instead of failing.
    EXPECT_FALSE(m_socket.Connect("127.0.0.1", 70000));
    EXPECT_TRUE(m_socket.connects.empty()) << "the outcome comes from the event loop, not from Connect";
    ASSERT_TRUE(m_loop.RunUntil([&] { return !m_socket.connects.empty(); }));
    EXPECT_EQ(m_socket.connects, std::vector<int>{EINVAL});
    EXPECT_FALSE(m_loop.IsWatched(m_socket.Handle()));
}

TEST_F(TcpSocketTest, CloseUnwatchesAndForgetsTheDescriptor) {
    ConnectToListener();
    // Kept because Handle() gives -1 after Close, and asking whether -1 is watched would prove
    // nothing.
    int fd = m_socket.Handle();
    m_socket.ShutDown(CTcpSocket::ShutBoth);
    m_socket.Close();
    EXPECT_FALSE(m_socket.IsOpen());
    EXPECT_EQ(m_socket.Handle(), -1);
    EXPECT_FALSE(m_loop.IsWatched(fd));
    u8 buffer[8];
    EXPECT_EQ(m_socket.Receive(buffer, sizeof buffer), CTcpSocket::kSocketError);
    EXPECT_EQ(m_socket.Send(buffer, sizeof buffer), CTcpSocket::kSocketError);

    // A shut-down of a socket never connected is no error.
    ASSERT_TRUE(m_socket.Create());
    // The system answers ENOTCONN to a shut-down without a connection; that the last error is
    // still EBADF shows it was not recorded.
    m_socket.ShutDown(CTcpSocket::ShutSends);
    EXPECT_EQ(m_socket.GetLastError(), EBADF) << "unchanged since the failed send";
}

TEST(TcpSocketNotifier, WithoutANotifierNothingIsWatched) {
    ASSERT_EQ(SocketNotifier(), nullptr);
    Listener listener;
    RecordingSocket socket;
    ASSERT_TRUE(socket.Create());
    // Connect reports success, yet with no loop to deliver the outcome OnConnect is not called.
    EXPECT_TRUE(socket.Connect("127.0.0.1", listener.Port()));
    socket.Close();
    EXPECT_TRUE(socket.connects.empty());
}

} // namespace
