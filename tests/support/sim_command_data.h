#pragma once

// What the simulated controller's answers share: the data of a command frame and the wire forms of
// its replies.

#include "platform/types.h"
#include "tests/support/frames.h"

#include <cstddef>
#include <vector>

namespace SimWire {

inline constexpr u8 kErrorOpcode = 0xFF;
inline constexpr u32 kMaxLen = 2119; // LEN + 5 bytes fill a 2124-byte buffer
inline constexpr std::size_t kMaxReplyData = kMaxLen - 1;

inline constexpr u8 kErrorGeneralSyntax = 0x21;
inline constexpr u8 kErrorInvalidControllerType = 0x31;
inline constexpr u8 kErrorInvalidCrc = 0x33;
inline constexpr u8 kErrorImproperTagMemoryAccess = 0x69;
inline constexpr u8 kErrorAuthenticationKey = 0x6E;
inline constexpr u8 kErrorCommandParameter = 0x72;
inline constexpr u8 kErrorUnsupportedCommand = 0x77;

// The data bytes of a command frame; bytes past the end read as 0.
class CommandData {
public:
    explicit CommandData(const std::vector<u8>& frame)
        : m_begin(frame.data() + 5), m_count(frame.size() >= 6 ? frame.size() - 6 : 0) {}
    std::size_t Count() const { return m_count; }
    u8 At(std::size_t i) const { return i < m_count ? m_begin[i] : 0; }
    u16 Word(std::size_t i) const { return u16(At(i) << 8 | At(i + 1)); }
    std::vector<u8> Slice(std::size_t from, std::size_t count) const {
        std::vector<u8> bytes;
        for (std::size_t i = from; i < from + count && i < m_count; ++i)
            bytes.push_back(m_begin[i]);
        return bytes;
    }

private:
    const u8* m_begin;
    std::size_t m_count;
};

inline std::vector<u8> ErrorFrame(u8 code) {
    return ZelFrameOf(kErrorOpcode, {code});
}

inline void PutWord(std::vector<u8>& bytes, u16 value) {
    bytes.push_back(u8(value >> 8));
    bytes.push_back(u8(value));
}

} // namespace SimWire
