#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <atomic>
#include <mutex>
#include <termios.h>
#include <thread>
#include <vector>

// Write timing of a serial port: a write of n bytes may take multiplier * n + constant ms.
struct SerialTimeouts {
    u32 m_nWriteMultiplierMs = 10;
    u32 m_nWriteConstantMs = 50;
};

// A serial port in raw 8N1 without flow control, DTR and RTS on, held exclusively. The kernel keeps
// only a few KiB of input, so a reader thread moves arriving bytes into a 64 KiB ring; Read hands
// them to the caller's thread without waiting.
class CSerialPort {
public:
    static constexpr std::size_t kReceiveRingSize = 65536;

    CSerialPort() = default;
    CSerialPort(const CSerialPort&) = delete;
    CSerialPort& operator=(const CSerialPort&) = delete;
    ~CSerialPort() { Close(); }

    // On failure LastError() holds the errno value and LastErrorText() says why, in words.
    bool Open(const CString& path, u32 baud);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    int Handle() const { return m_fd; }

    // The bytes that have arrived, at most max; 0 at once when none have.
    u32 Read(u8* buffer, u32 max);
    // Bytes the port took within the write timeout.
    u32 Write(const u8* data, u32 length, const SerialTimeouts& timeouts);
    bool GetLineSettings(termios& settings) const;
    // Bytes lost because the receive ring was full.
    std::size_t DroppedBytes() const { return m_dropped.load(); }

    int LastError() const { return m_lastError; }
    const CString& LastErrorText() const { return m_lastErrorText; }

private:
    bool Fail(int error, const CString& path, const char* step);
    void ReaderLoop();

    int m_fd = -1;
    int m_wakeRead = -1;
    int m_wakeWrite = -1;
    bool m_exclusive = false;
    std::thread m_reader;
    std::mutex m_ringLock;
    std::vector<u8> m_ring;
    std::size_t m_ringHead = 0;
    std::size_t m_ringCount = 0;
    std::atomic<std::size_t> m_dropped{0};
    int m_lastError = 0;
    CString m_lastErrorText;
};

// The serial devices of this machine in a stable order: COM n is entry n - 1. The environment
// variable QUILLMARK_SERIAL_PORTS (paths separated by colons) replaces the table.
std::vector<CString> ComPortTable();
// Path of COM n, empty when the table has no such entry.
CString ComPortPath(int port);
