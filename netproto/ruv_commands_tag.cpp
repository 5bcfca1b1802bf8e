// Network builders of the commands to the one tag in a controller's field: reads, writes, block
// locks, searches, the continuous-read mode and the EPC commands of a UHF reader.

#include "netproto/ruv_commands_data.h"

namespace {

// P0-P1 timeout, P2-P3 start, P4-P5 length or count.
RuvParams RangeParams(u16 timeoutMs, u16 start, u16 length) {
    // The setters chain on a temporary, so the finished parameter block is returned by value and
    // no builder shares it with another.
    return RuvParams{}.Set16(0, timeoutMs).Set16(2, start).Set16(4, length);
}

CString RangeText(u16 start, u16 length, u16 timeoutMs) {
    return FormatText("(Start=%d, Length=%d, Timeout=%d)", start, length, timeoutMs);
}

// Serves the commands that need no more than a range, so the data part stays empty. The one
// timeout argument fills P0-P1, the log text and the send option, which keeps the three in
// agreement.
bool SendRange(CRuvProtocol& engine, u8 node, u8 opcode, u16 start, u16 length, u16 timeoutMs) {
    RuvCommandData data;
    return SendRuvCommand(engine, node, opcode, RangeParams(timeoutMs, start, length), data,
                          RangeText(start, length, timeoutMs), {.timeoutMs = timeoutMs});
}

// For commands without a range: only P0-P1 are set, and the data stays empty.
bool SendTimeoutOnly(CRuvProtocol& engine, u8 node, u8 opcode, u16 timeoutMs) {
    RuvCommandData data;
    return SendRuvCommand(engine, node, opcode, RuvParams{}.Set16(0, timeoutMs), data,
                          FormatText("(Timeout=%d)", timeoutMs), {.timeoutMs = timeoutMs});
}

} // namespace

bool CRuvProtocol::TagLockBlocks(u8 node, u16 start, u16 count, u16 timeoutMs) {
    return SendRange(*this, node, 0x02, start, count, timeoutMs);
}

bool CRuvProtocol::TagGetBlockStatus(u8 node, u16 start, u16 count, u16 timeoutMs) {
    return SendRange(*this, node, 0x03, start, count, timeoutMs);
}

// One fill byte is sent whatever the length: filling 100 bytes puts 100 in P4-P5 and still a
// single byte in the data.
bool CRuvProtocol::TagFill(u8 node, u16 start, u16 length, u16 timeoutMs, u8 fill) {
    RuvCommandData data;
    data.Put8(fill);
    return SendRuvCommand(
        *this, node, 0x04, RangeParams(timeoutMs, start, length), data,
        FormatText("(Start=%d, Length=%d, Timeout=%d, Data=%02X)", start, length, timeoutMs, fill),
        {.timeoutMs = timeoutMs});
}

bool CRuvProtocol::TagRead(u8 node, u16 start, u16 length, u16 timeoutMs) {
    return SendRange(*this, node, 0x05, start, length, timeoutMs);
}

// The caller's buffer must hold at least length bytes, because the same number goes into P4-P5 and
// sets how many bytes are taken from it.
bool CRuvProtocol::TagWrite(u8 node, u16 start, u16 length, u16 timeoutMs, const u8* data) {
    RuvCommandData bytes;
    bytes.PutBytes(data, length);
    return SendRuvCommand(*this, node, 0x06, RangeParams(timeoutMs, start, length), bytes,
                          RangeText(start, length, timeoutMs), {.timeoutMs = timeoutMs});
}

bool CRuvProtocol::TagReadId(u8 node, u16 timeoutMs) {
    return SendTimeoutOnly(*this, node, 0x07, timeoutMs);
}
// Shares opcode 0x07 with TagReadId, so a reply cannot tell which of the two was called; the
// dispatcher formats it by controller type instead.
bool CRuvProtocol::TagReadTid(u8 node, u16 timeoutMs) {
    return SendTimeoutOnly(*this, node, 0x07, timeoutMs);
}
bool CRuvProtocol::TagSearch(u8 node, u16 timeoutMs) {
    return SendTimeoutOnly(*this, node, 0x08, timeoutMs);
}
bool CRuvProtocol::TagReadEpc(u8 node, u16 timeoutMs) {
    return SendTimeoutOnly(*this, node, 0xC2, timeoutMs);
}
bool CRuvProtocol::TagReadEpcAll(u8 node, u16 timeoutMs) {
    return SendTimeoutOnly(*this, node, 0xC4, timeoutMs);
}

// A length of 0 stops the mode. The extra byte travels only with the ID form.
bool CRuvProtocol::ContinuousRead(u8 node, u16 start, u16 length, u8 delay, u8 withId, u8 extra) {
    RuvCommandData data;
    CString text =
        length == 0 ? CString("(STOP)") : FormatText("(Start=%d, Length=%d, Delay=%d)", start, length, delay);
    // P0 and P1 hold the extra byte and the delay here, not a timeout, and no timeout option is
    // passed. With start 0, length 16, delay 2 and extra 3, the ID form sends 0x0F with P0=3,
    // P1=2, P4-P5=16; the plain form sends 0x0D with P0=0.
    return SendRuvCommand(
        *this, node, withId ? 0x0F : 0x0D,
        RuvParams{}.Set8(0, withId ? extra : 0).Set8(1, delay).Set16(2, start).Set16(4, length), data, text);
}

// The EPC buffer must hold kRuvEpcSize bytes, since both the data and the log text read that many.
bool CRuvProtocol::TagWriteEpc(u8 node, const u8* epc, u16 timeoutMs) {
    RuvCommandData data;
    data.PutBytes(epc, kRuvEpcSize);
    // The size goes into P5 alone, as a single byte, unlike the 16-bit lengths of the range
    // commands.
    return SendRuvCommand(*this, node, 0xC3, RuvParams{}.Set16(0, timeoutMs).Set8(5, kRuvEpcSize), data,
                          "(EPC ID=" + RuvHexText(epc, kRuvEpcSize) + FormatText(") Timeout=%d", timeoutMs),
                          {.timeoutMs = timeoutMs});
}
