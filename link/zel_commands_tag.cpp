// Direct builders of the commands on the tag in the field and of the continuous reads.

#include "link/zel_commands_data.h"

#include "link/node.h"

namespace {

// Affects only the parameter text of MultitagContinuousReadData; the mode byte is still sent when
// it has this value.
constexpr u8 kNoAnticollisionMode = 0xFF;

// Builds the commands for the tag in the field and for continuous reading. The tag commands put a
// timeout in the data and also give it to SendZelCommand as the tag timeout, while the flash and
// continuous reads pass none and use the connection's own.
CString TimeoutText(u32 timeoutMs) {
    return FormatText("(Timeout=%d)", int(timeoutMs));
}

CString RangeText(u32 start, u32 length, u32 timeoutMs) {
    return FormatText("(Start=%d, Length=%d, Timeout=%d)", int(start), int(length), int(timeoutMs));
}

// Callers should keep the timeout at or below 65535: the frame carries the low 16 bits, while the
// engine and the text get the whole value.
bool SendTimeoutOnly(CZelProtocol& engine, u8 opcode, u32 timeoutMs) {
    ZelCommandData data;
    data.Put16(timeoutMs);
    return SendZelCommand(engine, opcode, data, TimeoutText(timeoutMs), timeoutMs);
}

// Start block, block count (one byte each) and timeout.
bool SendBlockRange(CZelProtocol& engine, u8 opcode, u32 startBlock, u32 blockCount, u32 timeoutMs) {
    // Start and count must be at most 255, because Put8 keeps the low byte and 256 would be sent
    // as 0.
    ZelCommandData data;
    data.Put8(startBlock);
    data.Put8(blockCount);
    data.Put16(timeoutMs);
    return SendZelCommand(engine, opcode, data, RangeText(startBlock, blockCount, timeoutMs), timeoutMs);
}

} // namespace

bool CZelProtocol::TagReadId(u8, u32 timeoutMs) {
    return SendTimeoutOnly(*this, 0x07, timeoutMs);
}
// Sends the same opcode and data as TagReadId; only the parameter type of the timeout differs.
bool CZelProtocol::TagReadTid(u8, u16 timeoutMs) {
    return SendTimeoutOnly(*this, 0x07, timeoutMs);
}
bool CZelProtocol::TagSearch(u8, u32 timeoutMs) {
    return SendTimeoutOnly(*this, 0x08, timeoutMs);
}
bool CZelProtocol::TagReadEpc(u8, u16 timeoutMs) {
    return SendTimeoutOnly(*this, 0xC2, timeoutMs);
}
bool CZelProtocol::TagReadEpcAll(u8, u16 timeoutMs) {
    return SendTimeoutOnly(*this, 0xC4, timeoutMs);
}

bool CZelProtocol::TagRead(u8, u32 start, u32 length, u32 timeoutMs) {
    ZelCommandData data;
    data.Put16(start);
    data.Put16(length);
    data.Put16(timeoutMs);
    return SendZelCommand(*this, 0x05, data, RangeText(start, length, timeoutMs), timeoutMs);
}

// The fill byte follows the timeout and is sent once, so the data stay at seven bytes for any
// length.
bool CZelProtocol::TagFill(u8, u32 start, u32 length, u32 timeoutMs, u8 fill) {
    ZelCommandData data;
    data.Put16(start);
    data.Put16(length);
    data.Put16(timeoutMs);
    data.Put8(fill);
    return SendZelCommand(*this, 0x04, data,
                          FormatText("(Start=%d, Length=%d, Timeout=%d, Data=%02X)", int(start), int(length),
                                     int(timeoutMs), fill),
                          timeoutMs);
}

// Six bytes precede the payload, so a length above ZelFrame::kMaxDataCount - 6 is refused before
// anything is sent. data must hold length bytes; null writes zeros.
bool CZelProtocol::TagWrite(u8, u32 start, u32 length, u32 timeoutMs, const u8* data) {
    ZelCommandData command;
    command.Put16(start);
    command.Put16(length);
    command.Put16(timeoutMs);
    command.PutBytes(data, length);
    return SendZelCommand(*this, 0x06, command, RangeText(start, length, timeoutMs), timeoutMs);
}

bool CZelProtocol::TagLockBlocks(u8, u32 startBlock, u32 blockCount, u32 timeoutMs) {
    return SendBlockRange(*this, 0x27, startBlock, blockCount, timeoutMs);
}

bool CZelProtocol::TagGetBlockStatus(u8, u32 startBlock, u32 blockCount, u32 timeoutMs) {
    return SendBlockRange(*this, 0x29, startBlock, blockCount, timeoutMs);
}

bool CZelProtocol::ReadFlash(u8, u16 address, u16 length) {
    ZelCommandData data;
    data.Put16(address);
    data.Put16(length);
    return SendZelCommand(*this, 0xA6, data, FormatText("(Address %d, Length %d)", address, length));
}

// A nonzero withId both selects opcode 0x0F and appends extra; the two must change together, since
// 0x0D goes out without that byte. A length of 0 is logged as a stop but uses the same frame
// layout.
bool CZelProtocol::ContinuousRead(u8, u32 start, u32 length, u8 delay, u8 withId, u8 extra) {
    ZelCommandData data;
    data.Put16(start);
    data.Put16(length);
    data.Put8(delay);
    if (withId) data.Put8(extra);
    CString text = length == 0
                       ? CString("(STOP)")
                       : FormatText("(Start=%d, Length=%d, Delay=%d)", int(start), int(length), delay);
    return SendZelCommand(*this, withId ? 0x0F : 0x0D, data, text);
}

bool CZelProtocol::MultitagContinuousReadData(u8, u8 afi, u8 anticollisionMode, u16 start, u16 length,
                                              u8 delay, u8 withId, u8 extra) {
    ZelCommandData data;
    data.Put8(afi);
    data.Put8(anticollisionMode);
    data.Put16(start);
    data.Put16(length);
    data.Put8(delay);
    if (withId) data.Put8(extra);
    CString text;
    // What counts as a stop depends on the form: with IDs it is extra being 0, otherwise length
    // being 0. With withId 1, length 0 and extra 1 the text therefore shows the range, not
    // "(STOP)".
    if (withId ? extra == 0 : length == 0)
        text = "(STOP)";
    else if (anticollisionMode != kNoAnticollisionMode)
        text.Format("(AFI=%02X, AntoCollision Mode=%d, Start=%d, Length=%d, Delay=%d)", afi,
                    anticollisionMode, start, length, delay);
    else
        text.Format("(Start=%d, Length=%d, Delay=%d)", start, length, delay);
    return SendZelCommand(*this, withId ? 0x8E : 0x8D, data, text);
}

// Encodes the settings held in the engine's record into data of variable length. The four flag
// bytes go first and decide which fields follow, with no length or marker before a field, so the
// order of the tests below is part of the format. With all flags zero the data are 7 bytes; report
// filters 0x03 and report options 0x02 add 2 + 1 + 4, giving 14.
bool CZelProtocol::ExtendedContinuousRead(u8) {
    const ExtendedCrSettings& cr = Record().m_extCr;
    ZelCommandData data;
    data.Put8(cr.m_nReportFilters);
    data.Put8(cr.m_nReportOptions);
    data.Put8(cr.m_nOperationFilters);
    data.Put8(cr.m_nOperations);

    // Tested in rising bit order. Bits without a test here still reach the controller in the flag
    // byte but add no data.
    if (cr.m_nReportFilters & 0x01) data.Put16(cr.m_wDuplicateDelay);
    if (cr.m_nReportFilters & 0x02) data.Put8(cr.m_nReportAfi);
    if (cr.m_nReportFilters & 0x04) data.Put8(cr.m_nReportEas);
    if (cr.m_nReportFilters & 0x08) data.Put8(cr.m_nReportDsfid);
    // sizeof covers the whole two-dimensional array, so every row is sent; this holds only while
    // the member is an array and not a pointer.
    if (cr.m_nReportFilters & 0x10) data.PutBytes(&cr.m_aReportFilter[0][0], sizeof cr.m_aReportFilter);

    if (cr.m_nReportOptions & 0x02) {
        data.Put16(cr.m_wDataStart);
        data.Put16(cr.m_wDataLength);
    }
    if (cr.m_nReportOptions & 0x04) {
        data.Put16(cr.m_wStatusStart);
        data.Put16(cr.m_wStatusBlocks);
    }

    // The operation filters repeat the report filters' bit values from 0x02 to 0x10 but use their
    // own fields; bit 0x01 adds no delay here.
    if (cr.m_nOperationFilters & 0x02) data.Put8(cr.m_nOperationAfi);
    if (cr.m_nOperationFilters & 0x04) data.Put8(cr.m_nOperationEas);
    if (cr.m_nOperationFilters & 0x08) data.Put8(cr.m_nOperationDsfid);
    if (cr.m_nOperationFilters & 0x10)
        data.PutBytes(&cr.m_aOperationFilter[0][0], sizeof cr.m_aOperationFilter);

    // Of the operation bits only 0x04 and 0x08 carry parameters.
    if (cr.m_nOperations & 0x04) data.Put8(cr.m_nWriteAfi);
    if (cr.m_nOperations & 0x08) {
        data.Put16(cr.m_wLockStart);
        data.Put16(cr.m_wLockBlocks);
    }

    // Mode and timeout close the data whatever the flags say. The timeout goes only into the
    // frame: none is passed to SendZelCommand, so the wait for the reply uses the connection's
    // own.
    data.Put8(cr.m_nAnticollisionMode);
    data.Put16(cr.m_wTimeout);
    return SendZelCommand(*this, 0x9F, data, CString());
}
