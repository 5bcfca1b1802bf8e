#pragma once

#include "link/node.h"
#include "platform/cstring.h"

#include <array>

// What a simulated (offline) controller shows, the same in both protocols.
void FillPlaceholderConfiguration(CNode& record);
// Versions, firmware CRC, loader version, module and MFR ID#.
void FillPlaceholderIdentity(CNode& record);
// The "# Device Type", "# S/W Version" and "# Loader Version" lines of a placeholder info reply.
std::array<CString, 3> PlaceholderInfoLines(const CNode& record);
