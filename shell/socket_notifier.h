#pragma once

#include "platform/tcp_socket.h"

#include <QObject>

#include <map>

class QSocketNotifier;

// Connect and receive notifications of the TCP sockets from Qt's event loop. A socket is writable
// for a watched write also when poll reports an error or a hang-up, which is how a refused connect
// shows. Watching an fd again replaces the earlier watch; a socket may unwatch itself (or be
// replaced) from inside its own notification.
class QtSocketNotifier final : public QObject, public ISocketNotifier {
    Q_OBJECT
public:
    QtSocketNotifier() = default;
    ~QtSocketNotifier() override;

    void Watch(CTcpSocket* socket, int fd, bool forRead, bool forWrite) override;
    void Unwatch(int fd) override;

    bool IsWatched(int fd) const { return m_watched.count(fd) != 0; }

private:
    struct Watched {
        CTcpSocket* socket = nullptr;
        bool forRead = false;
        bool forWrite = false;
        // Read-type events (input, hang-up, error): the read watch, and the hang-up of a watched write.
        QSocketNotifier* input = nullptr;
        QSocketNotifier* output = nullptr;
    };

    void Dispatch(int fd);
    static void Retire(QSocketNotifier* notifier);

    std::map<int, Watched> m_watched;
};
