/*
 * Copies from a bounded view: count 10, index 8 and max 4 give two real bytes and two zeros.
 */
#include "link/packet.h"

#include <algorithm>
#include <cstring>

u32 PacketData::CopyTo(u32 index, u8* destination, u32 max) const {
    u32 real = index < m_count ? std::min(max, m_count - index) : 0;
    if (real) std::memcpy(destination, m_data + index, real);
    if (real < max) std::memset(destination + real, 0, max - real);
    return real;
}
