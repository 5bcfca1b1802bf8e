/*
 * Opens a pseudo-terminal in raw mode and moves bytes through its master end, while whoever opens
 * the slave path sees a serial port. The master is non-blocking, so a full buffer makes the write
 * loop wait and retry. A separate helper publishes such paths, joined by colons, in an environment
 * variable.
 */
#include "tests/support/pty_pair.h"

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair() {
    char name[256] = {};
    termios raw{};
    // Raw mode stops the terminal layer from echoing or translating bytes, so binary values such
    // as 0x03 or 0x0D pass unchanged.
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) == 0) {
        m_slavePath = name;
        fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    }
}

PtyPair::~PtyPair() {
    if (m_slave >= 0) close(m_slave);
    if (m_master >= 0) close(m_master);
}

void PtyPair::Write(const std::vector<u8>& bytes) const {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(m_master, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += std::size_t(n);
        else
            poll(nullptr, 0, 1);
    }
}

std::vector<u8> PtyPair::ReadAvailable(int waitMs, int lingerMs) const {
    std::vector<u8> result;
    pollfd fd{m_master, POLLIN, 0};
    // Each chunk restarts the lingerMs wait, so the total time can exceed waitMs + lingerMs.
    while (poll(&fd, 1, result.empty() ? waitMs : lingerMs) > 0 && (fd.revents & POLLIN)) {
        u8 buffer[4096];
        ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0) break;
        result.insert(result.end(), buffer, buffer + n);
    }
    return result;
}

void SetSerialPortsEnv(const std::vector<CString>& paths) {
    CString joined;
    for (const auto& path : paths) {
        if (!joined.IsEmpty()) joined += ":";
        joined += path;
    }
    setenv("QUILLMARK_SERIAL_PORTS", joined.GetString(), 1);
}
