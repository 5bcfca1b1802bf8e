// Direct builders of the commands addressed to one tag by its ID or EPC, including those that fall
// back to the tag in the field when no ID is given, and the tag counters.

#include "link/zel_commands_data.h"

namespace {

CString IdText(const u8* id) {
    return ZelHexText(id, kTagIdSize);
}
CString EpcText(const u8* epc) {
    return ZelHexText(epc, kEpcSize);
}

// 00 00, start, length, timeout, then the ID or EPC.
void PutAddressedRange(ZelCommandData& data, u16 start, u16 length, u16 timeoutMs, const u8* id, u32 idSize) {
    // The fields are positional, and nothing in them states whether an ID or an EPC follows. With
    // start 16, length 4 and timeout 1000 the fixed part is 00 00 00 10 00 04 03 E8; an ID brings
    // the data to 16 bytes, an EPC to 20.
    data.Put16(0);
    data.Put16(start);
    data.Put16(length);
    data.Put16(timeoutMs);
    data.PutBytes(id, idSize);
}

// Takes ready-made hex text instead of bytes, so the 8-byte ID and 12-byte EPC builders can share
// it. The write builders use it too, and so log the range but not the data written.
CString ReadByIdText(const CString& idText, u16 start, u16 length, u16 timeoutMs) {
    return FormatText("(ID=%s Start=%d, Length=%d, Timeout=%d)", idText.GetString(), start, length,
                      timeoutMs);
}

// Timeout, the ID flag and the 8 ID bytes (zeros without an ID), then the bytes that follow.
bool SendOptionalId(CZelProtocol& engine, u8 opcode, const u8* id, u16 timeoutMs, const u8* extra,
                    const CString& textWithId, const CString& textWithoutId) {
    // A null id decides both the frame content and the log text, so the two stay in step: the ID
    // bytes go out as zeros and the wording leaves the ID out.
    ZelCommandData data;
    data.Put16(timeoutMs);
    data.PutOptionalId(id);
    // extra is a pointer so that a value of 0 can still be sent; null alone means the command has
    // no trailing byte.
    if (extra) data.Put8(*extra);
    return SendZelCommand(engine, opcode, data, id ? textWithId : textWithoutId, timeoutMs);
}

bool SendOptionalIdTimeoutOnly(CZelProtocol& engine, u8 opcode, const u8* id, u16 timeoutMs) {
    return SendOptionalId(engine, opcode, id, timeoutMs, nullptr,
                          FormatText("(ID=%s, Timeout=%d)", IdText(id).GetString(), timeoutMs),
                          FormatText("(Timeout=%d)", timeoutMs));
}

// Block commands carry one-byte block numbers, unlike the 16-bit start and length of
// PutAddressedRange. The data is 2 + 1 + 1 + 2 + 8 = 14 bytes, with the timeout between the count
// and the ID.
bool SendBlocksById(CZelProtocol& engine, u8 opcode, const u8* id, u8 startBlock, u8 blockCount,
                    u16 timeoutMs) {
    ZelCommandData data;
    data.Put16(0);
    data.Put8(startBlock);
    data.Put8(blockCount);
    data.Put16(timeoutMs);
    data.PutBytes(id, kTagIdSize);
    return SendZelCommand(engine, opcode, data,
                          FormatText("(ID=%s) Start Block=%d, Num Blocks=%d, Timeout=%d",
                                     IdText(id).GetString(), startBlock, blockCount, timeoutMs),
                          timeoutMs);
}

// Address, byte count c, timeout, the optional ID, then the low c bytes of the step, most
// significant first; a count beyond the 4 bytes of the step sends zeros for the missing high bytes.
bool SendCounter(CZelProtocol& engine, u8 opcode, const u8* id, u16 address, u8 byteCount, u32 step,
                 u16 timeoutMs, const char* stepSign) {
    ZelCommandData data;
    data.Put16(0);
    data.Put16(address);
    data.Put8(byteCount);
    data.Put16(timeoutMs);
    data.PutOptionalId(id);
    // i is signed so that the loop can end at -1; a count of 0 sends no step bytes. Count 2 with
    // step 0x0102 sends 01 02, and count 6 sends 00 00 followed by all 4 step bytes. The i < 4
    // test also keeps the shift below 32, since shifting a 32-bit value by 32 or more is
    // undefined.
    for (int i = byteCount - 1; i >= 0; --i)
        data.Put8(i < 4 ? step >> (8 * i) : 0);
    // stepSign is log text only: the step bytes are the same for both directions, and the opcode
    // alone tells an increment from a decrement.
    CString text = id ? FormatText("(ID=%s, Address=%d, %d Bytes, Step=%s%d, Timeout=%d)",
                                   IdText(id).GetString(), address, byteCount, stepSign, int(step), timeoutMs)
                      : FormatText("(Address=%d, %d Bytes, Step=%s%d, Timeout=%d)", address, byteCount,
                                   stepSign, int(step), timeoutMs);
    return SendZelCommand(engine, opcode, data, text, timeoutMs);
}

} // namespace

// The node address is unnamed because a direct frame has no field for it. The fill byte comes
// after the ID, for 17 data bytes in all.
bool CZelProtocol::TagFillDataById(u8, const u8* id, u16 start, u16 length, u16 timeoutMs, u8 fill) {
    ZelCommandData data;
    PutAddressedRange(data, start, length, timeoutMs, id, kTagIdSize);
    data.Put8(fill);
    return SendZelCommand(*this, 0x94, data,
                          FormatText("(ID=%s), Start=%d, Length=%d, Timeout=%d, Data=%02X )",
                                     IdText(id).GetString(), start, length, timeoutMs, fill),
                          timeoutMs);
}

// Shares opcode 0x94 with the ID form; the frame differs only in the longer address, giving 21
// data bytes instead of 17.
bool CZelProtocol::TagFillDataByEpc(u8, const u8* epc, u16 start, u16 length, u16 timeoutMs, u8 fill) {
    ZelCommandData data;
    PutAddressedRange(data, start, length, timeoutMs, epc, kEpcSize);
    data.Put8(fill);
    return SendZelCommand(*this, 0x94, data,
                          FormatText("(ID=%s, Start=%d, Length=%d, Timeout=%d, Data=%02X )",
                                     EpcText(epc).GetString(), start, length, timeoutMs, fill),
                          timeoutMs);
}

bool CZelProtocol::TagReadDataById(u8, const u8* id, u16 start, u16 length, u16 timeoutMs) {
    ZelCommandData data;
    PutAddressedRange(data, start, length, timeoutMs, id, kTagIdSize);
    return SendZelCommand(*this, 0x95, data, ReadByIdText(IdText(id), start, length, timeoutMs), timeoutMs);
}

bool CZelProtocol::TagReadDataByEpc(u8, const u8* epc, u16 start, u16 length, u16 timeoutMs) {
    ZelCommandData data;
    PutAddressedRange(data, start, length, timeoutMs, epc, kEpcSize);
    return SendZelCommand(*this, 0x95, data, ReadByIdText(EpcText(epc), start, length, timeoutMs), timeoutMs);
}

bool CZelProtocol::TagWriteDataById(u8, const u8* id, u16 start, u16 length, u16 timeoutMs, const u8* data) {
    ZelCommandData command;
    PutAddressedRange(command, start, length, timeoutMs, id, kTagIdSize);
    // length serves both as the header field and as the number of bytes copied from data, so the
    // caller must supply at least that many. Length 4 gives 16 + 4 = 20 data bytes.
    command.PutBytes(data, length);
    return SendZelCommand(*this, 0x96, command, ReadByIdText(IdText(id), start, length, timeoutMs),
                          timeoutMs);
}

bool CZelProtocol::TagWriteDataByEpc(u8, const u8* epc, u16 start, u16 length, u16 timeoutMs,
                                     const u8* data) {
    ZelCommandData command;
    PutAddressedRange(command, start, length, timeoutMs, epc, kEpcSize);
    command.PutBytes(data, length);
    // The log shows the first 8 bytes of the EPC, in the text of the ID form.
    return SendZelCommand(*this, 0x96, command, ReadByIdText(IdText(epc), start, length, timeoutMs),
                          timeoutMs);
}

bool CZelProtocol::TagReadTidByEpc(u8, const u8* epc, u16 timeoutMs) {
    ZelCommandData data;
    // This command has no start or length: only 00 00, the timeout and the 12 EPC bytes, 16 in
    // all.
    data.Put16(0);
    data.Put16(timeoutMs);
    data.PutBytes(epc, kEpcSize);
    return SendZelCommand(*this, 0x97, data,
                          FormatText("(ID=%s, Timeout=%d)", EpcText(epc).GetString(), timeoutMs), timeoutMs);
}

bool CZelProtocol::TagGetInfoById(u8, const u8* id, u16 timeoutMs) {
    ZelCommandData data;
    // Here the timeout leads, without the 00 00 of the range commands, and a constant 0x01 stands
    // before the ID. The ID is required, since this builder has no form without one.
    data.Put16(timeoutMs);
    data.Put8(0x01);
    data.PutBytes(id, kTagIdSize);
    return SendZelCommand(*this, 0xBC, data,
                          FormatText("(ID=%s  Timeout=%d)", IdText(id).GetString(), timeoutMs), timeoutMs);
}

bool CZelProtocol::TagLockBlocksById(u8, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs) {
    return SendBlocksById(*this, 0x91, id, startBlock, blockCount, timeoutMs);
}

bool CZelProtocol::TagGetBlockStatusById(u8, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs) {
    return SendBlocksById(*this, 0x90, id, startBlock, blockCount, timeoutMs);
}

bool CZelProtocol::TagWriteEpc(u8, const u8* epc, u16 timeoutMs) {
    ZelCommandData data;
    // The EPC goes first and the timeout last, the reverse of the order in the other builders.
    data.PutBytes(epc, kEpcSize);
    data.Put16(timeoutMs);
    return SendZelCommand(*this, 0xC3, data,
                          FormatText("(EPC ID=%s) Timeout=%d", EpcText(epc).GetString(), timeoutMs),
                          timeoutMs);
}

bool CZelProtocol::TagWriteAfi(u8, const u8* id, u16 timeoutMs, u8 newAfi) {
    // The address of the by-value parameter is enough, because SendOptionalId reads the byte
    // before it returns. Both log texts are built here, and the one that matches id is used.
    return SendOptionalId(
        *this, 0xB8, id, timeoutMs, &newAfi,
        FormatText("(ID=%s, New AFI=%02X, Timeout=%d)", IdText(id).GetString(), newAfi, timeoutMs),
        FormatText("(New AFI=%02X, Timeout=%d)", newAfi, timeoutMs));
}

bool CZelProtocol::TagLockAfi(u8, const u8* id, u16 timeoutMs) {
    return SendOptionalIdTimeoutOnly(*this, 0xB9, id, timeoutMs);
}

bool CZelProtocol::TagWriteDsfid(u8, const u8* id, u16 timeoutMs, u8 newDsfid) {
    return SendOptionalId(
        *this, 0xBE, id, timeoutMs, &newDsfid,
        FormatText("(ID=%s, New DSFID=%02X, Timeout=%d)", IdText(id).GetString(), newDsfid, timeoutMs),
        FormatText("(New DSFID=%02X, Timeout=%d)", newDsfid, timeoutMs));
}

bool CZelProtocol::TagLockDsfid(u8, const u8* id, u16 timeoutMs) {
    return SendOptionalIdTimeoutOnly(*this, 0xBF, id, timeoutMs);
}

bool CZelProtocol::TagSetEasBit(u8, const u8* id, u16 timeoutMs, u8 set) {
    // Setting and clearing are two opcodes with the same data; any nonzero set chooses 0xB0 and
    // zero chooses 0xB1.
    return SendOptionalIdTimeoutOnly(*this, set ? 0xB0 : 0xB1, id, timeoutMs);
}

bool CZelProtocol::TagLockEasBit(u8, const u8* id, u16 timeoutMs) {
    return SendOptionalIdTimeoutOnly(*this, 0xB2, id, timeoutMs);
}

bool CZelProtocol::TagEasAlarm(u8, const u8* id, u16 timeoutMs) {
    return SendOptionalIdTimeoutOnly(*this, 0xB3, id, timeoutMs);
}

bool CZelProtocol::TagIncrementMemory(u8, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs) {
    return SendCounter(*this, 0xD0, id, address, byteCount, step, timeoutMs, "");
}

bool CZelProtocol::TagDecrementMemory(u8, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs) {
    return SendCounter(*this, 0xD1, id, address, byteCount, step, timeoutMs, "-");
}
