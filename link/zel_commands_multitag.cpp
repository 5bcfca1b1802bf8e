// Direct builders of the multi-tag commands: every tag in the field, chosen by AFI, with the
// anticollision mode and tag limit first in the data.

#include "link/zel_commands_data.h"

namespace {

// Builds and sends the commands that address several tags at once. This helper writes the three
// selection bytes that open the data of every command here; the builder then appends its ranges,
// timeout and payload in wire order. The timeout is used twice: 16 bits of it go into the frame,
// and the whole value goes to SendZelCommand as the tag timeout. Builders whose data have the same
// layout share one send helper and differ only in opcode. A false result can mean that the data
// did not fit one frame.
void PutSelection(ZelCommandData& data, u8 afi, u8 anticollisionMode, u8 tagLimit) {
    data.Put8(afi);
    data.Put8(anticollisionMode);
    data.Put8(tagLimit);
}

// The cast is there because %d reads an int while the timeout is a u32.
CString SelectionText(u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs) {
    return FormatText("(AFI=%02X, Anticollision Mode=%d, Taglimit=%d, Timeout=%d)", afi, anticollisionMode,
                      tagLimit, int(timeoutMs));
}

CString RangeText(u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length, u16 timeoutMs) {
    return FormatText("(AFI=%02X, Anticollision Mode=%d, Taglimit=%d, Start=%d, Length=%d, Timeout=%d)", afi,
                      anticollisionMode, tagLimit, start, length, timeoutMs);
}

// Sends five data bytes: the selection and the timeout. The u32 timeout should stay at or below
// 65535, since Put16 keeps the low 16 bits while the engine gets the full value: 70000 would go
// out as 4464 (11 70).
bool SendSelectionTimeout(CZelProtocol& engine, u8 opcode, u8 afi, u8 anticollisionMode, u8 tagLimit,
                          u32 timeoutMs) {
    ZelCommandData data;
    PutSelection(data, afi, anticollisionMode, tagLimit);
    data.Put16(timeoutMs);
    return SendZelCommand(engine, opcode, data, SelectionText(afi, anticollisionMode, tagLimit, timeoutMs),
                          timeoutMs);
}

// Block number and count take one byte each, for seven data bytes in all. AFI 0, mode 1, limit 4,
// start 2, count 3 and timeout 1000 give 00 01 04 02 03 03 E8.
bool SendBlocksAll(CZelProtocol& engine, u8 opcode, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock,
                   u8 blockCount, u16 timeoutMs) {
    ZelCommandData data;
    PutSelection(data, afi, anticollisionMode, tagLimit);
    data.Put8(startBlock);
    data.Put8(blockCount);
    data.Put16(timeoutMs);
    return SendZelCommand(
        engine, opcode, data,
        FormatText(
            "(AFI=%02X, Anticollision Mode=%d, Taglimit=%d, Start Block=%d, Num Blocks=%d, Timeout=%d)", afi,
            anticollisionMode, tagLimit, startBlock, blockCount, timeoutMs),
        timeoutMs);
}

} // namespace

bool CZelProtocol::Inventory(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs) {
    return SendSelectionTimeout(*this, 0x87, afi, anticollisionMode, tagLimit, timeoutMs);
}

bool CZelProtocol::MultitagSearchAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs) {
    return SendSelectionTimeout(*this, 0x88, afi, anticollisionMode, tagLimit, timeoutMs);
}

bool CZelProtocol::TagGetInfoAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    return SendSelectionTimeout(*this, 0xBD, afi, anticollisionMode, tagLimit, timeoutMs);
}

// The choice lies in the opcode alone: a nonzero set picks 0xB4, zero picks 0xB5, and the data
// bytes are the same for both.
bool CZelProtocol::TagSetEasBitAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs, u8 set) {
    return SendSelectionTimeout(*this, set ? 0xB4 : 0xB5, afi, anticollisionMode, tagLimit, timeoutMs);
}

bool CZelProtocol::TagLockEasBitAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    return SendSelectionTimeout(*this, 0xB6, afi, anticollisionMode, tagLimit, timeoutMs);
}

bool CZelProtocol::TagEasAlarmAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    return SendSelectionTimeout(*this, 0xB7, afi, anticollisionMode, tagLimit, timeoutMs);
}

// Two AFI values travel in one frame: afi comes first and selects the tags, newAfi comes after the
// timeout and is the value to write. Swapping them would select by the new value. The parameter
// text shows only the new one.
bool CZelProtocol::TagWriteAfiAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs, u8 newAfi) {
    ZelCommandData data;
    PutSelection(data, afi, anticollisionMode, tagLimit);
    data.Put16(timeoutMs);
    data.Put8(newAfi);
    return SendZelCommand(*this, 0xBA, data,
                          FormatText("(Anticollision Mode=%d, Taglimit=%d,Timeout=%d, New AFI=%02X)",
                                     anticollisionMode, tagLimit, timeoutMs, newAfi),
                          timeoutMs);
}

// Has the same data layout as SendSelectionTimeout but is built here, because its parameter text
// leaves out the AFI.
bool CZelProtocol::TagLockAfiAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs) {
    ZelCommandData data;
    PutSelection(data, afi, anticollisionMode, tagLimit);
    data.Put16(timeoutMs);
    return SendZelCommand(
        *this, 0xBB, data,
        FormatText("(Anticollision Mode=%d, Taglimit=%d,Timeout=%d)", anticollisionMode, tagLimit, timeoutMs),
        timeoutMs);
}

// The fill byte is sent once, after the timeout, whatever the length; the frame is ten bytes even
// for a long range.
bool CZelProtocol::TagFillAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length,
                              u16 timeoutMs, u8 fill) {
    ZelCommandData data;
    PutSelection(data, afi, anticollisionMode, tagLimit);
    data.Put16(start);
    data.Put16(length);
    data.Put16(timeoutMs);
    data.Put8(fill);
    return SendZelCommand(
        *this, 0x84, data,
        FormatText(
            "(Data=%02X, AFI=%02X, Anticollision Mode=%d, Taglimit=%d, Start=%d, Length=%d, Timeout=%d)",
            fill, afi, anticollisionMode, tagLimit, start, length, timeoutMs),
        timeoutMs);
}

// withId changes only the opcode, 0x82 when nonzero and 0x85 when zero. The range and timeout are
// laid out the same way, so both forms share RangeText.
bool CZelProtocol::TagReadAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length,
                              u16 timeoutMs, u8 withId) {
    ZelCommandData data;
    PutSelection(data, afi, anticollisionMode, tagLimit);
    data.Put16(start);
    data.Put16(length);
    data.Put16(timeoutMs);
    return SendZelCommand(*this, withId ? 0x82 : 0x85, data,
                          RangeText(afi, anticollisionMode, tagLimit, start, length, timeoutMs), timeoutMs);
}

// Nine bytes precede the payload, so length can be at most ZelFrame::kMaxDataCount - 9; a longer
// one is refused whole and nothing is written to the tags. The caller must supply length readable
// bytes, or null to write zeros.
bool CZelProtocol::TagWriteAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length,
                               u16 timeoutMs, const u8* data) {
    ZelCommandData command;
    PutSelection(command, afi, anticollisionMode, tagLimit);
    command.Put16(start);
    command.Put16(length);
    command.Put16(timeoutMs);
    // Must use the same length as the field above, or the announced count and the bytes that
    // follow would disagree.
    command.PutBytes(data, length);
    return SendZelCommand(*this, 0x86, command,
                          RangeText(afi, anticollisionMode, tagLimit, start, length, timeoutMs), timeoutMs);
}

bool CZelProtocol::TagLockBlocksAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock,
                                    u8 blockCount, u16 timeoutMs) {
    return SendBlocksAll(*this, 0x81, afi, anticollisionMode, tagLimit, startBlock, blockCount, timeoutMs);
}

// Differs from TagLockBlocksAll by opcode only, 0x80 against 0x81, so a mix-up would turn a status
// query into a lock request.
bool CZelProtocol::TagGetBlockStatusAll(u8, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock,
                                        u8 blockCount, u16 timeoutMs) {
    return SendBlocksAll(*this, 0x80, afi, anticollisionMode, tagLimit, startBlock, blockCount, timeoutMs);
}
