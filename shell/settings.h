#pragma once

#include "platform/cstring.h"

// Values of the profile section "Quillmark" of the per-user settings file. Every write reaches the
// disk at once: the exit path skips normal shutdown, and nothing is written at exit.
CString GetProfileString(const CString& name, const CString& defaultValue);
void WriteProfileString(const CString& name, const CString& value);
// A value that is absent or cannot be read as a decimal int gives the default.
int GetProfileInt(const CString& name, int defaultValue);
void WriteProfileInt(const CString& name, int value);
// On/off values count as on only when they equal 1.
bool IsProfileOn(const CString& name, int defaultValue);

// The macro compiler tool and the I/O log file when no path is stored: the original's file names,
// in the user's home directory.
CString DefaultMacroToolPath();
CString DefaultLogPath();
