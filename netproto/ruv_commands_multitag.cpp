// Network builders of the multi-tag commands: every tag in the field that AFI, anticollision mode
// and tag limit select. All send with the tag timeout they carry.

#include "netproto/ruv_commands_data.h"

namespace {

// The text is left open after "Taglimit=%d, ": each caller appends its own last fields and the
// closing parenthesis.
CString SelectionText(u8 afi, u8 mode, u8 limit) {
    return FormatText("(AFI=%d, Anticollision Mode=%d, Taglimit=%d, ", afi, mode, limit);
}

// Start block, block count, AFI and mode in P2..P5; the tag limit as the one data byte.
bool SendBlocksAll(CRuvProtocol& engine, u8 node, u8 opcode, u8 afi, u8 mode, u8 limit, u8 startBlock,
                   u8 blockCount, u16 timeoutMs) {
    RuvCommandData data;
    // The limit goes into the data because timeout, start block, block count, AFI and mode already
    // fill P0 to P5.
    data.Put8(limit);
    return SendRuvCommand(
        engine, node, opcode,
        RuvParams{}.Set16(0, timeoutMs).Set8(2, startBlock).Set8(3, blockCount).Set8(4, afi).Set8(5, mode),
        data,
        SelectionText(afi, mode, limit) +
            FormatText("Start=%d, Blocks=%d, Timeout=%d)", startBlock, blockCount, timeoutMs),
        {.timeoutMs = timeoutMs});
}

// AFI, mode, limit and a zero byte, then the bytes to write.
bool SendRangeAll(CRuvProtocol& engine, u8 node, u8 opcode, u8 afi, u8 mode, u8 limit, u16 start, u16 length,
                  u16 timeoutMs, const u8* writeData, u32 writeCount) {
    // Timeout, start and length take two bytes each and use up P0 to P5, so the whole selection
    // moves into the data, ahead of any bytes to write.
    RuvCommandData data;
    data.Put8(afi);
    data.Put8(mode);
    data.Put8(limit);
    data.Put8(0);
    data.PutBytes(writeData, writeCount);
    // Set16 puts the high byte first: a length of 300 (0x012C) gives P4 = 0x01 and P5 = 0x2C. The
    // same timeout goes into P0-P1 and into the options, so the wait matches what the frame tells
    // the controller.
    return SendRuvCommand(engine, node, opcode,
                          RuvParams{}.Set16(0, timeoutMs).Set16(2, start).Set16(4, length), data,
                          SelectionText(afi, mode, limit) +
                              FormatText("Start=%d, Length=%d, Timeout=%d)", start, length, timeoutMs),
                          {.timeoutMs = timeoutMs});
}

// The three selection bytes fit behind the timeout in P2 to P4, so P5 stays 0 and the frame
// carries no data.
bool SendSelection(CRuvProtocol& engine, u8 node, u8 opcode, u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    RuvCommandData data;
    return SendRuvCommand(
        engine, node, opcode, RuvParams{}.Set16(0, timeoutMs).Set8(2, afi).Set8(3, mode).Set8(4, limit), data,
        SelectionText(afi, mode, limit) + FormatText("Timeout=%d)", timeoutMs), {.timeoutMs = timeoutMs});
}

} // namespace

bool CRuvProtocol::TagGetBlockStatusAll(u8 node, u8 afi, u8 mode, u8 limit, u8 startBlock, u8 blockCount,
                                        u16 timeoutMs) {
    return SendBlocksAll(*this, node, 0x90, afi, mode, limit, startBlock, blockCount, timeoutMs);
}

bool CRuvProtocol::TagLockBlocksAll(u8 node, u8 afi, u8 mode, u8 limit, u8 startBlock, u8 blockCount,
                                    u16 timeoutMs) {
    return SendBlocksAll(*this, node, 0x91, afi, mode, limit, startBlock, blockCount, timeoutMs);
}

// withId only switches the opcode; the frame and the logged text are the same either way. length
// is the count to read, so no bytes follow the four selection bytes.
bool CRuvProtocol::TagReadAll(u8 node, u8 afi, u8 mode, u8 limit, u16 start, u16 length, u16 timeoutMs,
                              u8 withId) {
    return SendRangeAll(*this, node, withId ? 0x92 : 0x95, afi, mode, limit, start, length, timeoutMs,
                        nullptr, 0);
}

// length is both the P4-P5 field and the number of bytes taken from data, so a non-null data must
// hold at least that many; null sends zeros. The four selection bytes count towards the frame's
// data limit too, and a write that exceeds it returns false with nothing sent.
bool CRuvProtocol::TagWriteAll(u8 node, u8 afi, u8 mode, u8 limit, u16 start, u16 length, u16 timeoutMs,
                               const u8* data) {
    return SendRangeAll(*this, node, 0x96, afi, mode, limit, start, length, timeoutMs, data, length);
}

bool CRuvProtocol::Inventory(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    return SendSelection(*this, node, 0x97, afi, mode, limit, timeoutMs);
}

// Differs from Inventory in the opcode alone.
bool CRuvProtocol::MultitagSearchAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    return SendSelection(*this, node, 0x98, afi, mode, limit, timeoutMs);
}
