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

// A network reply frame: LENhi LENlo TYPE OPCODE INSTANCE NODE MONTH DAY HOUR MIN SEC DATABYTES DATA
// [pad], LEN in 16-bit words; DATABYTES is the data count.
inline std::vector<u8> RuvReplyOf(u8 type, u8 opcode, u8 node, const std::vector<u8>& data = {},
                                  const std::vector<u8>& timestamp = {0, 0, 0, 0, 0}) {
    u32 padded = u32(data.size()) + (data.size() & 1);
    u32 len = (12 + padded) / 2;
    std::vector<u8> frame{u8(len >> 8), u8(len), type, opcode, 0x00, node};
    for (std::size_t i = 0; i < 5; ++i)
        frame.push_back(i < timestamp.size() ? timestamp[i] : 0);
    frame.push_back(u8(data.size()));
    frame.insert(frame.end(), data.begin(), data.end());
    if (data.size() & 1) frame.push_back(0x00);
    return frame;
}
