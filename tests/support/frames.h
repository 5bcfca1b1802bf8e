#pragma once

#include "platform/types.h"

#include <vector>

// A direct frame: 02 02 LENhi LENlo OPCODE DATA 03.
inline std::vector<u8> ZelFrameOf(u8 opcode, const std::vector<u8>& data = {}) {
    u32 len = u32(data.size()) + 1;
    std::vector<u8> frame{0x02, 0x02, u8(len >> 8), u8(len), opcode};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(0x03);
    return frame;
}
