#pragma once

#include "platform/cstring.h"

#include <vector>

// Starts the program at path with exactly this argument vector (argv[0] included, whatever it
// says), without a shell and without a search of PATH, and returns without waiting for it; the
// child is reaped in the background when it ends. The child inherits no descriptor above standard
// error. False when the program could not be started.
bool StartDetachedProcess(const CString& path, const std::vector<CString>& argv);

// Whether path names a regular file (after following links).
bool IsRegularFile(const CString& path);
