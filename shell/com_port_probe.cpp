/*
 * Finds usable serial ports by opening them, and wakes a controller over one of them. The probe
 * refreshes the shared presence flags and returns the table that turns a COM number into the path
 * the wake routine needs.
 */
#include "shell/com_port_probe.h"

#include "platform/serial_port.h"
#include "platform/trace.h"

#include <chrono>
#include <thread>

std::vector<CString> ProbeComPortTable(CAppState& app) {
    std::vector<CString> table = ComPortTable();
    for (int port = kFirstProbedComPort; port <= kLastProbedComPort; ++port) {
        app.m_bComPortPresent[port] = 0;
        // The flag is already cleared, so with a table of 4 entries COM5 to COM31 read as absent.
        if (std::size_t(port) > table.size()) continue;
        CSerialPort probe;
        termios settings{};
        // A path that opens but yields no line settings counts as absent too.
        if (probe.Open(table[std::size_t(port) - 1], 9600) && probe.GetLineSettings(settings))
            app.m_bComPortPresent[port] = 1;
        else
            Trace("probe: Com%d: %s\n", port, probe.LastErrorText().GetString());
    }
    return table;
}

WakeResult SendServiceModeWake(const CString& path) {
    CSerialPort port;
    if (path.IsEmpty()) return WakeResult::PortNotOpened;
    if (!port.Open(path, kServiceModeWakeBaud)) {
        Trace("wake: %s\n", port.LastErrorText().GetString());
        return WakeResult::PortNotOpened;
    }
    const SerialTimeouts timeouts;
    for (std::size_t i = 0; i < kServiceModeWakeSequence.size(); ++i) {
        // No pause before the first byte: six bytes make five pauses of 20 ms.
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(kServiceModeWakePauseMs));
        if (port.Write(&kServiceModeWakeSequence[i], 1, timeouts) != 1) return WakeResult::WriteFailed;
    }
    return WakeResult::Sent;
}
