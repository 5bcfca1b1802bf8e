#include "platform/tcp_socket.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

ISocketNotifier* g_socketNotifier = nullptr;

// Numeric addresses first, so that a dotted address never waits for a name server.
int ResolveIpv4(const CString& host, u32 port, sockaddr_in& address) {
    if (port > 65535) return EINVAL;
    for (int flags : {AI_NUMERICHOST, 0}) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = flags;
        addrinfo* found = nullptr;
        if (getaddrinfo(host.GetString(), nullptr, &hints, &found) != 0 || !found) continue;
        std::memcpy(&address, found->ai_addr, sizeof address);
        freeaddrinfo(found);
        address.sin_port = htons(u16(port));
        return 0;
    }
    return EHOSTUNREACH;
}

} // namespace

void SetSocketNotifier(ISocketNotifier* notifier) {
    g_socketNotifier = notifier;
}

ISocketNotifier* SocketNotifier() {
    return g_socketNotifier;
}

bool CTcpSocket::Create() {
    Close();
    m_fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) {
        m_lastError = errno;
        return false;
    }
    return true;
}

bool CTcpSocket::Connect(const CString& host, u32 port) {
    if (m_fd < 0) {
        m_lastError = EBADF;
        return false;
    }
    sockaddr_in address{};
    int error = ResolveIpv4(host, port, address);
    if (error == 0 && connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS && errno != EINTR)
        error = errno;
    // Even an immediate failure is reported the usual way, as OnConnect from the event loop.
    m_connecting = true;
    m_pendingConnectError = error;
    if (error != 0) m_lastError = error;
    Watch(false, true);
    return error == 0;
}

int CTcpSocket::Send(const u8* data, u32 length) {
    if (m_fd < 0) {
        m_lastError = EBADF;
        return kSocketError;
    }
    ssize_t sent = send(m_fd, data, length > INT_MAX ? INT_MAX : length, MSG_NOSIGNAL);
    if (sent < 0) {
        m_lastError = errno;
        return kSocketError;
    }
    return int(sent);
}

int CTcpSocket::Receive(u8* buffer, u32 max) {
    if (m_fd < 0) {
        m_lastError = EBADF;
        return kSocketError;
    }
    // recv of 0 bytes would look like the peer's close.
    if (max == 0) return 0;
    ssize_t got = recv(m_fd, buffer, max > INT_MAX ? INT_MAX : max, 0);
    if (got < 0) {
        m_lastError = errno;
        // After a hard error the socket stays readable; watching it on would repeat the failure.
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) Unwatch();
        return kSocketError;
    }
    // The peer has closed: the socket stays readable for good, so it is watched no more.
    if (got == 0) Unwatch();
    return int(got);
}

void CTcpSocket::PauseReceive() {
    if (m_fd < 0 || m_connecting || !m_watched) return;
    Unwatch();
    m_receivePaused = true;
}

void CTcpSocket::ResumeReceive() {
    if (!m_receivePaused) return;
    m_receivePaused = false;
    if (m_fd >= 0) Watch(true, false);
}

void CTcpSocket::ShutDown(int how) {
    if (m_fd < 0) return;
    int direction = how == ShutReceives ? SHUT_RD : how == ShutSends ? SHUT_WR : SHUT_RDWR;
    if (shutdown(m_fd, direction) != 0 && errno != ENOTCONN) m_lastError = errno;
}

void CTcpSocket::Close() {
    Unwatch();
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
    m_connecting = false;
    m_receivePaused = false;
    m_pendingConnectError = 0;
}

void CTcpSocket::NotifyReadable() {
    if (m_fd < 0) return;
    OnReceive(0);
}

void CTcpSocket::NotifyWritable() {
    if (m_fd < 0 || !m_connecting) return;
    int error = m_pendingConnectError;
    if (error == 0) {
        socklen_t size = sizeof error;
        if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
    }
    m_connecting = false;
    m_pendingConnectError = 0;
    if (error != 0) {
        m_lastError = error;
        Unwatch();
    } else {
        Watch(true, false);
    }
    // The handler may close or even destroy this socket: nothing of it is touched afterwards.
    OnConnect(error);
}

void CTcpSocket::Watch(bool forRead, bool forWrite) {
    if (!forRead && !forWrite) {
        Unwatch();
        return;
    }
    ISocketNotifier* notifier = SocketNotifier();
    if (!notifier || m_fd < 0) return;
    notifier->Watch(this, m_fd, forRead, forWrite);
    m_watched = true;
}

void CTcpSocket::Unwatch() {
    if (!m_watched) return;
    m_watched = false;
    if (ISocketNotifier* notifier = SocketNotifier()) notifier->Unwatch(m_fd);
}
