#pragma once

#include "link/packet.h"

inline constexpr int kPacketPoolSize = 501;
inline constexpr int kPacketRingSize = 256; // the 8-bit queue positions reach no further

// The packet pool and queue ring that both engines keep as their own members.
namespace PacketQueue {

inline void Allocate(CProtocolPacket* (&pool)[kPacketPoolSize]) {
    for (auto& packet : pool)
        packet = new CProtocolPacket();
}

inline void Free(CProtocolPacket* (&pool)[kPacketPoolSize]) {
    for (auto*& packet : pool) {
        delete packet;
        packet = nullptr;
    }
}

inline bool IsFull(u32 queued) {
    return queued >= u32(kPacketRingSize);
}

// Queues the packet at the write position after the caller filled it.
inline void Commit(u8& writePos, u32& queued) {
    ++writePos;
    ++queued;
}

// The oldest queued packet, or null; the positions return to 0 when the queue empties.
inline CProtocolPacket* Take(CProtocolPacket* const (&pool)[kPacketPoolSize], u8& readPos, u8& writePos,
                             u32& queued) {
    if (queued == 0) return nullptr;
    CProtocolPacket* packet = pool[readPos];
    ++readPos;
    if (--queued == 0) readPos = writePos = 0;
    return packet;
}

} // namespace PacketQueue
