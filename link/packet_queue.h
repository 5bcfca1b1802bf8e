#pragma once

#include "link/packet.h"
#include "platform/cstring.h"

#include <array>
#include <optional>
#include <utility>

inline constexpr int kPacketPoolSize = 501;
inline constexpr int kPacketRingSize = 256; // the 8-bit queue positions reach no further
// Every wait pumps, so a reply handler that sends can run the dispatchers again; beyond this depth
// (all engines together) the queues are left for the handlers up the stack to return to.
inline constexpr int kMaxDispatchDepth = 16;

// The packet pool and queue ring that both engines keep as their own members. Pool entries
// 0..255 are the ring; the rest are spares that stand in for packets still being handled.
namespace PacketQueue {

// Gives every empty entry of the pool its packet.
inline void Allocate(CProtocolPacket* (&pool)[kPacketPoolSize]) {
    for (auto& packet : pool)
        if (!packet) packet = new CProtocolPacket();
}

// The packet at the write position, for the receiver to fill. A pool is some 2 MB and most engines
// of the 16 slots never receive a frame, so a pool gets its packets with its engine's first frame.
inline CProtocolPacket* WriteSlot(CProtocolPacket* (&pool)[kPacketPoolSize], u8 writePos) {
    if (!pool[writePos]) Allocate(pool);
    return pool[writePos];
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

// The oldest queued packet, or null; the positions return to 0 when the queue empties. The packet
// leaves the ring for the first spare not held by a dispatch in progress, and that spare takes its
// ring slot, so no frame received while the packet is handled is ever written into it.
inline CProtocolPacket* Take(CProtocolPacket* (&pool)[kPacketPoolSize], u8& readPos, u8& writePos,
                             u32& queued, u32 held) {
    if (queued == 0 || held >= u32(kPacketPoolSize - kPacketRingSize)) return nullptr;
    CProtocolPacket*& spare = pool[kPacketRingSize + held];
    std::swap(pool[readPos], spare);
    ++readPos;
    if (--queued == 0) readPos = writePos = 0;
    return spare;
}

// Dispatches in progress on this thread, all engines together.
inline int& DispatchDepth() {
    static int depth = 0;
    return depth;
}

// One dispatch of an engine, for the handler's whole run: holds the packet it took (the engine's
// next take uses the next spare), counts the nesting, and gives the log columns back as the
// dispatch up the stack had them, since its handler may still log after the wait that nested.
template <class Engine> class DispatchScope {
public:
    static bool MayEnter(const Engine& engine) {
        return engine.m_nQueued != 0 && DispatchDepth() < kMaxDispatchDepth;
    }

    explicit DispatchScope(Engine& engine) : m_engine(engine) {
        if (DispatchDepth() > 0)
            m_saved.emplace(Columns{engine.m_strLogDate, engine.m_strLogTime, engine.m_strLogDevice,
                                    engine.m_strLogPort, engine.m_strLogNode, engine.m_strLogMessage,
                                    engine.m_strLogTagData});
        ++DispatchDepth();
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;

    // Takes the engine's oldest packet and holds it until this scope ends.
    CProtocolPacket* Take() {
        CProtocolPacket* packet = m_engine.GetPacket();
        if (packet) {
            ++m_engine.m_nHeldPackets;
            m_bHolding = true;
        }
        return packet;
    }

    ~DispatchScope() {
        if (m_bHolding) --m_engine.m_nHeldPackets;
        --DispatchDepth();
        if (!m_saved) return;
        Columns& saved = *m_saved;
        m_engine.m_strLogDate = std::move(saved[0]);
        m_engine.m_strLogTime = std::move(saved[1]);
        m_engine.m_strLogDevice = std::move(saved[2]);
        m_engine.m_strLogPort = std::move(saved[3]);
        m_engine.m_strLogNode = std::move(saved[4]);
        m_engine.m_strLogMessage = std::move(saved[5]);
        m_engine.m_strLogTagData = std::move(saved[6]);
    }

private:
    using Columns = std::array<CString, 7>;
    Engine& m_engine;
    std::optional<Columns> m_saved; // only a nested dispatch has columns to give back
    bool m_bHolding = false;
};

} // namespace PacketQueue
