// Network builders of the commands to one tag chosen by its ID (8 bytes) or EPC (12 bytes), and the
// tag memory counters. The two bytes right before an ID or EPC are always zero.

#include "netproto/ruv_commands_data.h"

namespace {

CString IdText(const u8* id, u32 size) {
    return "(ID=" + RuvHexText(id, size);
}

RuvParams RangeParams(u16 timeoutMs, u16 start, u16 length) {
    return RuvParams{}.Set16(0, timeoutMs).Set16(2, start).Set16(4, length);
}

// Start block and count in P2 and P3, then the ID as the whole data.
bool SendBlocksById(CRuvProtocol& engine, u8 node, u8 opcode, const u8* id, u8 startBlock, u8 blockCount,
                    u16 timeoutMs) {
    RuvCommandData data;
    data.PutBytes(id, kRuvTagIdSize);
    return SendRuvCommand(engine, node, opcode,
                          RuvParams{}.Set16(0, timeoutMs).Set8(2, startBlock).Set8(3, blockCount), data,
                          IdText(id, kRuvTagIdSize) + FormatText(", Start=%d, Blocks=%d, Timeout=%d)",
                                                                 startBlock, blockCount, timeoutMs),
                          {.timeoutMs = timeoutMs});
}

// 00 00, the ID or EPC, then the bytes to write.
bool SendAddressed(CRuvProtocol& engine, u8 node, u8 opcode, const u8* id, u32 idSize, u16 start, u16 length,
                   u16 timeoutMs, const u8* writeData, u32 writeCount, const CString& text) {
    RuvCommandData data;
    data.PutZeros(2);
    data.PutBytes(id, idSize);
    data.PutBytes(writeData, writeCount);
    return SendRuvCommand(engine, node, opcode, RangeParams(timeoutMs, start, length), data, text,
                          {.timeoutMs = timeoutMs});
}

// Flag and byte count c, the ID or zeros, then the low c bytes of the step, most significant first;
// a count beyond the 4 bytes of the step sends zeros for the missing high bytes.
bool SendCounter(CRuvProtocol& engine, u8 node, u8 opcode, const u8* id, u16 address, u8 byteCount, u32 step,
                 u16 timeoutMs) {
    RuvCommandData data;
    data.Put8(id ? 1 : 0);
    data.Put8(byteCount);
    data.PutIdOrZeros(id);
    for (int i = byteCount - 1; i >= 0; --i)
        data.Put8(i < 4 ? step >> (8 * i) : 0);
    CString text =
        FormatText("Address=%d, %d Bytes, Step=%d, Timeout=%d)", address, byteCount, int(step), timeoutMs);
    text = id ? IdText(id, kRuvTagIdSize) + ", " + text : "(" + text;
    return SendRuvCommand(engine, node, opcode, RuvParams{}.Set16(0, timeoutMs).Set16(2, address), data, text,
                          {.timeoutMs = timeoutMs});
}

} // namespace

bool CRuvProtocol::TagGetBlockStatusById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs) {
    return SendBlocksById(*this, node, 0xA0, id, startBlock, blockCount, timeoutMs);
}

bool CRuvProtocol::TagLockBlocksById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs) {
    return SendBlocksById(*this, node, 0xA1, id, startBlock, blockCount, timeoutMs);
}

bool CRuvProtocol::TagFillDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs, u8 fill) {
    return SendAddressed(
        *this, node, 0xA4, epc, kRuvEpcSize, start, length, timeoutMs, &fill, 1,
        IdText(epc, kRuvEpcSize) +
            FormatText(", Start=%d, Length=%d, Timeout=%d, Data=%02X)", start, length, timeoutMs, fill));
}

bool CRuvProtocol::TagReadDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs) {
    return SendAddressed(*this, node, 0xA5, id, kRuvTagIdSize, start, length, timeoutMs, nullptr, 0,
                         IdText(id, kRuvTagIdSize) +
                             FormatText(", Start=%d, Length=%d, Timeout=%d)", start, length, timeoutMs));
}

bool CRuvProtocol::TagReadDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs) {
    return SendAddressed(*this, node, 0xA5, epc, kRuvEpcSize, start, length, timeoutMs, nullptr, 0,
                         IdText(epc, kRuvEpcSize) +
                             FormatText(", Start=%d, Length=%d, Timeout=%d)", start, length, timeoutMs));
}

bool CRuvProtocol::TagWriteDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs,
                                    const u8* data) {
    return SendAddressed(*this, node, 0xA6, id, kRuvTagIdSize, start, length, timeoutMs, data, length,
                         IdText(id, kRuvTagIdSize) +
                             FormatText("), Start=%d, Length=%d, Timeout=%d", start, length, timeoutMs));
}

bool CRuvProtocol::TagWriteDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs,
                                     const u8* data) {
    return SendAddressed(*this, node, 0xA6, epc, kRuvEpcSize, start, length, timeoutMs, data, length,
                         IdText(epc, kRuvEpcSize) +
                             FormatText(", Start=%d, Length=%d, Timeout=%d)", start, length, timeoutMs));
}

// The EPC starts in P4, right after the two zero bytes of P2-P3, and runs on into the data.
bool CRuvProtocol::TagReadTidByEpc(u8 node, const u8* epc, u16 timeoutMs) {
    u8 bytes[kRuvEpcSize] = {};
    if (epc)
        for (u32 i = 0; i < kRuvEpcSize; ++i)
            bytes[i] = epc[i];
    RuvCommandData data;
    data.PutBytes(bytes + 2, kRuvEpcSize - 2);
    return SendRuvCommand(
        *this, node, 0xA7, RuvParams{}.Set16(0, timeoutMs).Set8(4, bytes[0]).Set8(5, bytes[1]), data,
        IdText(epc, kRuvEpcSize) + FormatText(",Timeout=%d)", timeoutMs), {.timeoutMs = timeoutMs});
}

bool CRuvProtocol::TagIncrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step,
                                      u16 timeoutMs) {
    return SendCounter(*this, node, 0xD0, id, address, byteCount, step, timeoutMs);
}

bool CRuvProtocol::TagDecrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step,
                                      u16 timeoutMs) {
    return SendCounter(*this, node, 0xD1, id, address, byteCount, step, timeoutMs);
}
