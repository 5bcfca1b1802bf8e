// Network builders of the commands to one controller: identity, configuration, macros, triggers,
// inputs and outputs, clock, reader-chip registers, UHF settings and the firmware download.

#include "netproto/ruv_commands_data.h"

#include "link/connection.h"
#include "link/controller_records.h"

namespace {

constexpr u32 kMaxNameLength = 255; // P5 counts the characters in one byte
constexpr u8 kClearFlashBlock = 0x80;
// The register image runs from 0x11 through 0x3D: 0x2D registers, so the last is 0x11 + 0x2D - 1.
constexpr u16 kFirstRegister = 0x0011;
constexpr u16 kRegisterCount = 0x002D;

// Sends a command whose only argument is a number in P0, with no data. The number is also the
// single argument of the format, so the format must hold exactly one integer conversion.
bool SendNumbered(CRuvProtocol& engine, u8 node, u8 opcode, u8 number, const char* format) {
    RuvCommandData data;
    return SendRuvCommand(engine, node, opcode, RuvParams{}.Set8(0, number), data,
                          FormatText(format, number));
}

// P0 = number (0 when none), P5 = the characters; data = the characters without a terminator.
bool SendName(CRuvProtocol& engine, u8 node, u8 opcode, u8 number, const CString& name,
              const CString& paramText) {
    const u32 length = u32(name.GetLength());
    // Checked before anything is built: a length of 256 does not fit the one byte of P5. The
    // refusal is logged for the node, and false tells the caller that nothing was sent.
    if (length > kMaxNameLength) {
        engine.LogDetail(node, FormatText("Command not sent: name too long (%u characters)", length));
        return false;
    }
    RuvCommandData data;
    // An empty name is allowed and gives a command with P5 = 0 and no data.
    data.PutBytes(reinterpret_cast<const u8*>(name.GetString()), length);
    return SendRuvCommand(engine, node, opcode, RuvParams{}.Set8(0, number).Set8(5, length), data, paramText);
}

} // namespace

// This and the other commands without arguments differ only in their opcode.
// SendRuvCommandWithoutData supplies default parameters, no data and an empty parameter text, and
// its result is passed on unchanged.
bool CRuvProtocol::CommandIdle(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x00);
}
bool CRuvProtocol::GetControllerName(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x30);
}
bool CRuvProtocol::GetControllerStatus(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x31);
}
bool CRuvProtocol::GetTriggers(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x39);
}
bool CRuvProtocol::GetControllerInputs(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x3B);
}
bool CRuvProtocol::GetControllerOutputs(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x3C);
}
bool CRuvProtocol::InitializeController(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x53);
}
bool CRuvProtocol::ResetController(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x54);
}
bool CRuvProtocol::DeleteAllMacros(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x56);
}
bool CRuvProtocol::DisableAllTriggers(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x58);
}
bool CRuvProtocol::ResetRc632(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x59);
}
bool CRuvProtocol::ClearPendingResponsesForNode(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x79);
}
bool CRuvProtocol::SaveRegisterValues(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x7E);
}
bool CRuvProtocol::RestoreDefaultRegistersValues(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0x7F);
}
bool CRuvProtocol::GetUhfConfiguration(u8 node) {
    return SendRuvCommandWithoutData(*this, node, 0xC1);
}

// Sent without a wait: the dispatcher asks for each macro's name when the list comes.
bool CRuvProtocol::GetMacroList(u8 node) {
    // The wait mode holds for this one send; SendRuvCommand sets the connection back to
    // WAIT_RESPONSE afterwards.
    return SendRuvCommandWithoutData(*this, node, 0x35, {.waitMode = WAIT_NONE});
}

bool CRuvProtocol::ExecuteMacro(u8 node, u8 macro) {
    return SendNumbered(*this, node, 0x0C, macro, "(Macro=%d)");
}
bool CRuvProtocol::GetMacro(u8 node, u8 macro) {
    return SendNumbered(*this, node, 0x36, macro, "(Macro=%d)");
}
// Sends the same 0x36 command as GetMacro, so a change to GetMacro changes both.
bool CRuvProtocol::GetMacro2(u8 node, u8 macro) {
    return GetMacro(node, macro);
}
bool CRuvProtocol::GetTrigger(u8 node, u8 trigger) {
    return SendNumbered(*this, node, 0x3A, trigger, "(Trigger=%d)");
}
bool CRuvProtocol::GetMacroName(u8 node, u8 macro) {
    return SendNumbered(*this, node, 0x3D, macro, "(Macro=%d)");
}
bool CRuvProtocol::DeleteMacro(u8 node, u8 macro) {
    return SendNumbered(*this, node, 0x55, macro, "(Macro=%d)");
}
bool CRuvProtocol::DisableTrigger(u8 node, u8 trigger) {
    return SendNumbered(*this, node, 0x57, trigger, "(Trigger=%d)");
}

// P0 is 0 because a controller name has no number. The parameter text is empty, so the name is not
// repeated there.
bool CRuvProtocol::SetControllerName(u8 node, const CString& name) {
    return SendName(*this, node, 0x40, 0, name, CString());
}

// The macro number travels in P0 and the name as data. The parameter text carries both, so it is
// formatted even when SendName then refuses the name for its length.
bool CRuvProtocol::SetMacroName(u8 node, u8 macro, const CString& name) {
    return SendName(*this, node, 0x4D, macro, name,
                    FormatText("(Macro=%d,Name=\"%s\")", macro, name.GetString()));
}

// The network form always carries 0 in the special-SW byte.
bool CRuvProtocol::SetControllerConfiguration(u8 node, u16 start, u16 length, u8 delay, u8 nodeAddress,
                                              u8 afi, u8 protocol, u8 tagType, u8 acMode, u8 interfaceByte,
                                              u8 options1, u8 /*specialSw*/, u8 options2, u8 controllerType,
                                              u8 version0, u8 version1, u8 version2, u8 version3) {
    // The arguments are gathered in a block and encoded in one go, so the byte order on the wire
    // is EncodeControllerConfig's concern. The special-SW argument is ignored, whatever the caller
    // passes.
    ControllerConfigBlock block;
    block.m_dwCrStart = start;
    block.m_dwCrLength = length;
    block.m_nCrDelay = delay;
    block.m_nNodeAddress = nodeAddress;
    block.m_nAfi = afi;
    block.m_dwProtocol = protocol;
    block.m_nTagType = tagType;
    block.m_nAcMode = acMode;
    block.m_nInterface = interfaceByte;
    block.m_nOptions1 = options1;
    block.m_nOptions2 = options2;
    block.m_nControllerType = controllerType;
    block.m_aVersion[0] = version0;
    block.m_aVersion[1] = version1;
    block.m_aVersion[2] = version2;
    block.m_aVersion[3] = version3;
    u8 wire[kControllerConfigWireSize];
    EncodeControllerConfig(block, 0, wire);
    RuvCommandData data;
    data.PutBytes(wire, sizeof wire);
    // P5 must equal the number of data bytes; both come from kControllerConfigWireSize.
    return SendRuvCommand(*this, node, 0x43, RuvParams{}.Set8(5, kControllerConfigWireSize), data, CString());
}

// The body must hold at least count bytes. A null body is not refused: PutBytes then sends count
// zero bytes. A count of up to 255 fits P5 as it is.
bool CRuvProtocol::SetMacro(u8 node, u8 macro, u8 count, const u8* body) {
    RuvCommandData data;
    data.PutBytes(body, count);
    return SendRuvCommand(*this, node, 0x46, RuvParams{}.Set8(0, macro).Set8(5, count), data,
                          FormatText("(Macro=%d)", macro));
}

// One byte before the record, as in the trigger list the controller sends back.
bool CRuvProtocol::SetTrigger(u8 node, u8 trigger, const TriggerRecord& record) {
    u8 wire[kTriggerWireSize];
    EncodeTrigger(record, wire);
    RuvCommandData data;
    // This leading byte is part of the data, which is why P5 is kTriggerWireSize + 1. Dropping it
    // would shift the whole record by one byte and make P5 wrong.
    data.Put8(0);
    data.PutBytes(wire, sizeof wire);
    return SendRuvCommand(*this, node, 0x49, RuvParams{}.Set8(0, trigger).Set8(5, kTriggerWireSize + 1), data,
                          FormatText("(Trigger=%d)", trigger));
}

// Only the low bytes of mask and values travel.
bool CRuvProtocol::SetControllerOutputs(u8 node, u16 mask, u16 values) {
    // Mask and values each take two bytes with the first fixed at 0, four in all as P5 says: mask
    // 0x0003 with values 0x0001 travels as 00 03 00 01.
    RuvCommandData data;
    data.Put8(0);
    data.Put8(mask);
    data.Put8(0);
    data.Put8(values);
    return SendRuvCommand(*this, node, 0x4C, RuvParams{}.Set8(5, 4), data,
                          FormatText("(Mask=%02X, Values=%02X)", mask, values));
}

bool CRuvProtocol::SetControllerTime(u8 node, u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second) {
    RuvCommandData data;
    // The year goes high byte first, so 2024 is sent as 07 E8. With the five single bytes after it
    // that makes the 7 in P5. The fields are sent as given, without a range check.
    data.Put16(year);
    data.Put8(month);
    data.Put8(day);
    data.Put8(hour);
    data.Put8(minute);
    data.Put8(second);
    return SendRuvCommand(*this, node, 0x4E, RuvParams{}.Set8(5, 7), data,
                          FormatText("(dd/mm/yyyy=%02d/%02d/%04d hh:mm:ss=%02d:%02d:%02d)", day, month, year,
                                     hour, minute, second));
}

bool CRuvProtocol::GetRegisters(u8 node) {
    RuvCommandData data;
    // P2 holds the first register and P4 the number of registers, the same layout that
    // SetRegisters uses for writing.
    return SendRuvCommand(*this, node, 0x7C, RuvParams{}.Set16(2, kFirstRegister).Set16(4, kRegisterCount),
                          data, CString());
}

// Writes a single register per command: the count at P4 is fixed at 1 and the one data byte is the
// new value.
bool CRuvProtocol::SetRegisters(u8 node, u8 address, u8 value) {
    RuvCommandData data;
    data.Put8(value);
    return SendRuvCommand(*this, node, 0x7D, RuvParams{}.Set16(2, address).Set16(4, 1), data,
                          FormatText("(Address=%02X, Value=%02X)", address, value));
}

bool CRuvProtocol::SetUhfConfiguration(u8 node, const UhfConfigBlock& uhf) {
    // The encoded size also goes into P5, so the buffer, the data and the count all follow from
    // kUhfConfigWireSize.
    u8 wire[kUhfConfigWireSize];
    EncodeUhfConfig(uhf, wire);
    RuvCommandData data;
    data.PutBytes(wire, sizeof wire);
    return SendRuvCommand(*this, node, 0xC0, RuvParams{}.Set8(5, kUhfConfigWireSize), data, CString());
}

bool CRuvProtocol::DownloadSoftwareClearFlashBlock(u8 node, u8 block) {
    RuvCommandData data;
    // Clearing shares opcode 0x09 with DownloadSoftware and is told apart by bit 7 of the block
    // number: block 3 is sent as 0x83. No data and no count go with it.
    return SendRuvCommand(*this, node, 0x09, RuvParams{}.Set16(2, block | kClearFlashBlock), data,
                          FormatText("(Clear Flash Block %d)", block));
}

// The block number must stay below 0x80, since 0x83 here would carry the same number as clearing
// block 3. The data must hold count bytes, and the parameter text stays empty, so the entry names
// no block.
bool CRuvProtocol::DownloadSoftware(u8 node, u8 block, const u8* blockData, u8 count) {
    RuvCommandData data;
    data.PutBytes(blockData, count);
    return SendRuvCommand(*this, node, 0x09, RuvParams{}.Set16(2, block).Set16(4, count), data, CString());
}

// The value is 16 bits wide and starts at P0, unlike the download commands, which put their block
// number at P2. There is no data.
bool CRuvProtocol::FinalizeDownload(u8 node, u16 value) {
    RuvCommandData data;
    return SendRuvCommand(*this, node, 0x0A, RuvParams{}.Set16(0, value), data, CString());
}
