#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

// Text of a gateway's or hub's own 8-bit error code (last error and error history): "No Error" for
// 0, the fixed texts of 0x80..0x95, an empty text for every other code.
CString GatewayErrorText(u8 code);
