#pragma once

#include "link/app_state.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <array>
#include <vector>

// COM port numbers the probe looks at; the connect flow's scan never finds a higher one present.
inline constexpr int kFirstProbedComPort = 1;
inline constexpr int kLastProbedComPort = 31;

// Marks in app.m_bComPortPresent which of COM1..COM31 exist in the port table and can be opened
// right now, and returns the table it probed (COM n is entry n - 1). A port that this program or
// another one holds cannot be opened and counts as absent. Opening is non-blocking, so the probe
// costs milliseconds, not a hang on a dead line.
std::vector<CString> ProbeComPortTable(CAppState& app);

// Bytes that bring a controller on a serial line into its service mode, sent one at a time.
inline constexpr std::array<u8, 6> kServiceModeWakeSequence = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
inline constexpr int kServiceModeWakePauseMs = 20;
inline constexpr u32 kServiceModeWakeBaud = 115200;

enum class WakeResult { Sent, PortNotOpened, WriteFailed };

// Opens the port at 115200 baud, writes the wake sequence with a short pause of the thread between
// bytes (about 100 ms in all) and closes the port again. Stops at the first byte the port refuses.
WakeResult SendServiceModeWake(const CString& path);
