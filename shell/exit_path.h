#pragma once

#include <functional>

// The program's exit status: -1 of the original, as Linux reports it.
inline constexpr int kExitStatus = 255;

// Closes the current device's connection when it is connected: its socket for TCP, its port for
// COM, each with its closing log line. The other slots are left to the operating system.
void CloseCurrentConnection();

// Ends the process with the status. The real end flushes the C streams and leaves at once: windows,
// the event loop and the application object are not torn down. Tests put their own end in place;
// null restores the real one.
using ProcessEnd = std::function<void(int status)>;
void SetProcessEnd(ProcessEnd end);
void EndProcess(int status);
