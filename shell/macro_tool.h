#pragma once

#include "platform/cstring.h"

#include <vector>

// Starts the macro compiler tool at path with these arguments, without a shell and without waiting
// for it; the child is reaped in the background when it ends. False when it could not be started.
bool StartMacroTool(const CString& path, const std::vector<CString>& arguments);

// The macro tool's path from the settings, asking for the file when none exists there (and storing
// the choice); false when the user cancels the question.
bool FindMacroTool(CString& path);
