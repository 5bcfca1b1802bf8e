#pragma once

#include "platform/types.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <vector>

// The byte sequences one after another.
inline std::vector<u8> Concat(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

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

// A network command frame: FF dest LENhi LENlo AA OPCODE 00 dest P0..P5 DATA [pad 0], LEN in 16-bit
// words from LENhi on.
inline std::vector<u8> RuvCommandFrameOf(u8 destination, u8 opcode, const std::array<u8, 6>& params = {},
                                         const std::vector<u8>& data = {}) {
    u32 len = 6 + (u32(data.size()) + 1) / 2;
    std::vector<u8> frame{0xFF, destination, u8(len >> 8), u8(len), 0xAA, opcode, 0x00, destination};
    frame.insert(frame.end(), params.begin(), params.end());
    frame.insert(frame.end(), data.begin(), data.end());
    if (data.size() & 1) frame.push_back(0x00);
    return frame;
}

// A network reply frame with its header bytes given whole, optionally behind the FF node prefix.
inline std::vector<u8> RuvReplyFrameOf(u8 type, u8 opcode, u8 node, const std::vector<u8>& data,
                                       const std::array<u8, 5>& stamp, std::optional<u8> prefixNode = {}) {
    std::vector<u8> frame;
    if (prefixNode) frame = {0xFF, *prefixNode};
    std::vector<u8> body = RuvReplyOf(type, opcode, node, data, std::vector<u8>(stamp.begin(), stamp.end()));
    frame.insert(frame.end(), body.begin(), body.end());
    return frame;
}
