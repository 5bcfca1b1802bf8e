#include "shell/socket_notifier.h"

#include <QSocketNotifier>

#include <poll.h>

// The notifiers are children of this object and go with it.
QtSocketNotifier::~QtSocketNotifier() = default;

// A notifier may be the one whose signal is being delivered: it is silenced now and deleted later.
void QtSocketNotifier::Retire(QSocketNotifier* notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
}

void QtSocketNotifier::Watch(CTcpSocket* socket, int fd, bool forRead, bool forWrite) {
    if (fd < 0 || !socket) return;
    if (!forRead && !forWrite) {
        Unwatch(fd);
        return;
    }
    Watched& watched = m_watched[fd];
    watched.socket = socket;
    watched.forRead = forRead;
    watched.forWrite = forWrite;
    if (!watched.input) {
        watched.input = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        connect(watched.input, &QSocketNotifier::activated, this, [this, fd] { Dispatch(fd); });
    }
    watched.input->setEnabled(true);
    if (forWrite && !watched.output) {
        watched.output = new QSocketNotifier(qintptr(fd), QSocketNotifier::Write, this);
        connect(watched.output, &QSocketNotifier::activated, this, [this, fd] { Dispatch(fd); });
    } else if (!forWrite && watched.output) {
        Retire(watched.output);
        watched.output = nullptr;
    }
    if (watched.output) watched.output->setEnabled(true);
}

void QtSocketNotifier::Unwatch(int fd) {
    auto it = m_watched.find(fd);
    if (it == m_watched.end()) return;
    Retire(it->second.input);
    Retire(it->second.output);
    m_watched.erase(it);
}

// One notification per event, decided the way the test loop decides it: a watched write wins when
// the socket is writable, has failed or was hung up; otherwise any event of a watched read.
void QtSocketNotifier::Dispatch(int fd) {
    auto it = m_watched.find(fd);
    if (it == m_watched.end()) return;
    const Watched watched = it->second;
    pollfd ready{fd, short((watched.forRead ? POLLIN : 0) | (watched.forWrite ? POLLOUT : 0)), 0};
    if (poll(&ready, 1, 0) < 0) return;
    if (ready.revents & POLLNVAL) {
        Unwatch(fd); // closed behind the watch: nothing will ever come
        return;
    }
    // The socket's handler may unwatch, watch anew or destroy it: nothing of the entry is used after.
    if (watched.forWrite && (ready.revents & (POLLOUT | POLLERR | POLLHUP))) {
        watched.socket->NotifyWritable();
        return;
    }
    if (watched.forRead && ready.revents) {
        watched.socket->NotifyReadable();
        return;
    }
    // A write watch woken by input it does not take: stay quiet until the socket is writable, else
    // the level-triggered input would wake the loop again and again.
    if (!watched.forRead && ready.revents && it->second.input) it->second.input->setEnabled(false);
}
