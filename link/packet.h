#pragma once

#include "platform/types.h"

// One received frame, the record of both engines' queues. Created with every field zero.
class CProtocolPacket {
public:
    virtual ~CProtocolPacket() = default;

    u32 m_nDataCount = 0;
    u32 m_nFrameLength = 0;
    u8 m_aData[kFrameBufferSize] = {};
    u8 m_aFrame[kFrameBufferSize] = {};
    u8 m_nType = 0;     // network only
    u8 m_nOpcode = 0;
    u8 m_nInstance = 0; // network only
    u8 m_nNode = 0;     // network only
    u8 m_aTimestamp[5] = {}; // network only
};

// Read-only view of a packet's data bounded by its data count: a byte past the end reads as 0,
// never as a stale byte of an earlier frame in the reused pool packet.
class PacketData {
public:
    explicit PacketData(const CProtocolPacket& packet)
        : m_data(packet.m_aData), m_count(packet.m_nDataCount < kFrameBufferSize ? packet.m_nDataCount
                                                                                   : u32(kFrameBufferSize)) {}
    PacketData(const u8* data, u32 count) : m_data(data), m_count(count) {}

    u32 Count() const { return m_count; }
    bool Has(u32 count) const { return m_count >= count; }
    u8 operator[](u32 index) const { return index < m_count ? m_data[index] : 0; }
    u16 Word(u32 index) const { return u16((*this)[index] << 8 | (*this)[index + 1]); }
    // Copies at most max bytes starting at index, zero-filling what lies past the end; returns the
    // number of real bytes copied.
    u32 CopyTo(u32 index, u8* destination, u32 max) const;
    const u8* Raw() const { return m_data; }

private:
    const u8* m_data;
    u32 m_count;
};
