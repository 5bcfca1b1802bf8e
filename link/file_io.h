#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstddef>
#include <vector>

// Whole-file reading and writing for the files the program exchanges with devices (.NCFG, .GCFG,
// .BIN): a file is taken in one piece and checked before use, and written so that a failure never
// leaves a partial file behind.

// The system's text for an errno value.
CString ErrnoText(int error);

// The whole of a regular file, but never more than one byte past maxSize, so that an oversized file
// is refused by its caller without being read into memory. False with the reason in error.
bool ReadWholeFile(const CString& path, std::size_t maxSize, std::vector<u8>& contents, CString& error);

// Writes a temporary file beside the target and renames it over the target once complete; a
// failure at any point leaves an existing file as it was. False with the reason in error.
bool WriteFileReplacing(const CString& path, const std::vector<u8>& contents, CString& error);

// The size of the file at path, or -1 when it cannot be found out.
long long FileLength(const CString& path);

// Whether WriteFileReplacing could put a file at path: a temporary file can be made beside it and
// the path names no directory. Nothing is left behind. False with the reason in error.
bool CanReplaceFile(const CString& path, CString& error);
