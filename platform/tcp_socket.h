#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CTcpSocket;

// The event loop that watches sockets and calls back when one becomes readable or writable: Qt's
// socket notifiers in the program, a poll() loop in tests.
class ISocketNotifier {
public:
    virtual ~ISocketNotifier() = default;
    virtual void Watch(CTcpSocket* socket, int fd, bool forRead, bool forWrite) = 0;
    virtual void Unwatch(int fd) = 0;
};

void SetSocketNotifier(ISocketNotifier* notifier);
ISocketNotifier* SocketNotifier();

// A non-blocking TCP client socket. Connect completes later with OnConnect; arriving bytes are
// announced with OnReceive. Error codes are errno values.
class CTcpSocket {
public:
    static constexpr int kSocketError = -1;
    enum { ShutReceives = 0, ShutSends = 1, ShutBoth = 2 };

    CTcpSocket() = default;
    CTcpSocket(const CTcpSocket&) = delete;
    CTcpSocket& operator=(const CTcpSocket&) = delete;
    virtual ~CTcpSocket() { Close(); }

    bool Create();
    // Starts the connect; the outcome, immediate or not, arrives as OnConnect.
    bool Connect(const CString& host, u32 port);
    // kSocketError on failure; never raises SIGPIPE.
    int Send(const u8* data, u32 length);
    // kSocketError on failure, 0 when the peer has closed (the socket is then no longer watched).
    int Receive(u8* buffer, u32 max);
    void ShutDown(int how);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }
    int GetLastError() const { return m_lastError; }

    // Receive notifications stop while the receiver can take no more; the bytes wait in the
    // socket, and the peer is held back by TCP itself.
    void PauseReceive();
    void ResumeReceive();
    bool IsReceivePaused() const { return m_receivePaused; }

    // Called by the event loop.
    void NotifyReadable();
    void NotifyWritable();

protected:
    virtual void OnConnect(int error) { (void)error; }
    virtual void OnReceive(int error) { (void)error; }

private:
    void Watch(bool forRead, bool forWrite);
    void Unwatch();

    int m_fd = -1;
    bool m_connecting = false;
    bool m_watched = false;
    bool m_receivePaused = false;
    int m_pendingConnectError = 0;
    int m_lastError = 0;
};
