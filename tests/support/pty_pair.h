#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <vector>

// A pseudo-terminal whose slave stands in for a serial device; the test holds the master.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const CString& SlavePath() const { return m_slavePath; }
    int Master() const { return m_master; }
    void Write(const std::vector<u8>& bytes) const;
    // What has arrived on the master within the time (real milliseconds); once bytes come, reading
    // goes on while more follow within lingerMs, so a frame written in pieces comes whole.
    std::vector<u8> ReadAvailable(int waitMs = 0, int lingerMs = 20) const;

private:
    int m_master = -1;
    int m_slave = -1; // kept open so the master never sees a hang-up between opens
    CString m_slavePath;
};

// Makes the given paths the COM port table (COM1 first).
void SetSerialPortsEnv(const std::vector<CString>& paths);
