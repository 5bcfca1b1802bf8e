#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <functional>

inline constexpr u32 kMacroFileMaxLength = 255;

// A compiled macro file (.MACRO): the macro body exactly as the controller takes it, 1 to 255
// bytes, with no header, length or checksum.
struct CompiledMacroFile {
    u8 body[kMacroFileMaxLength] = {};
    u8 length = 0;
};

enum class MacroFileResult {
    Read,
    NotOpened,      // missing, unreadable, or not a regular file (a FIFO or device is never read)
    TriggerEnabled, // the caller's check refused the load
    BadLength,      // not between 1 and 255 bytes
    Short,          // fewer bytes arrived than the file holds, or it changed while read
};

// Opens the file, asks mayLoad (the macro's trigger must be disabled), checks its length, then
// reads it whole, once. The file is read only when all of that passed; file holds the body only
// when the result is Read.
MacroFileResult ReadCompiledMacroFile(const CString& path, const std::function<bool()>& mayLoad,
                                      CompiledMacroFile& file);

// The description a loaded file gives its slot: its name after the last '/', extension kept.
CString MacroFileDescription(const CString& path);
