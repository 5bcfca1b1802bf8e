// Direct builders of the commands without data, the controller configuration, macros and triggers.

#include "link/zel_commands_data.h"

#include "link/shell_services.h"

namespace {

// Turns requests for controller, macro and trigger operations into an opcode plus data bytes and
// hands them to SendZelCommand. Commands without data take the shorter path through
// SendZelCommandWithoutData; the others first fill a local ZelCommandData in wire order, so the
// order of the Put calls is the frame layout. The leading unnamed u8 parameter has no effect on
// the frame. Setting and deleting share one opcode for macros (0x70) and one for triggers (0x56),
// so only the data bytes tell them apart.
constexpr u32 kMacroBodyWireSize = 254;
// Fourth data byte of opcode 0x70 when a body follows; a delete leaves that byte zero. GetMacro
// puts kMacroRead in the same position of opcode 0x71.
constexpr u8 kMacroWithBody = 0xFE;
constexpr u8 kMacroRead = 0xFF;

CString MacroText(u8 macro) {
    return FormatText("(Macro=%d)", macro);
}
CString TriggerText(u8 trigger) {
    return FormatText("(Trigger=%d)", trigger);
}

} // namespace

bool CZelProtocol::GetControllerInputs(u8) {
    return SendZelCommandWithoutData(*this, 0x11);
}
bool CZelProtocol::GetControllerOutputs(u8) {
    return SendZelCommandWithoutData(*this, 0x12);
}
bool CZelProtocol::ResetController(u8) {
    return SendZelCommandWithoutData(*this, 0x35);
}
bool CZelProtocol::ResetRc632(u8) {
    return SendZelCommandWithoutData(*this, 0x59);
}
bool CZelProtocol::ResetTagCounter(u8) {
    return SendZelCommandWithoutData(*this, 0x5F);
}
bool CZelProtocol::GetBluetoothMacAddress(u8) {
    return SendZelCommandWithoutData(*this, 0x74);
}
bool CZelProtocol::PowerOff(u8) {
    return SendZelCommandWithoutData(*this, 0x77);
}
bool CZelProtocol::GetBluetoothConfiguration(u8) {
    return SendZelCommandWithoutData(*this, 0x78);
}
// Shares opcode 0xA8 with GetIpAddress, which adds one data byte; here the data area stays empty.
bool CZelProtocol::GetControllerIpAddress(u8) {
    return SendZelCommandWithoutData(*this, 0xA8);
}
bool CZelProtocol::GetUhfConfiguration(u8) {
    return SendZelCommandWithoutData(*this, 0xC1);
}
bool CZelProtocol::SaveRegisterValues(u8) {
    return SendZelCommandWithoutData(*this, 0xDC);
}
bool CZelProtocol::RestoreDefaultRegistersValues(u8) {
    return SendZelCommandWithoutData(*this, 0xDD);
}

bool CZelProtocol::GetControllerStatus(u8) {
    return true;
}
bool CZelProtocol::GetMacroList(u8) {
    return true;
}

bool CZelProtocol::SetControllerConfiguration(u8, u32 start, u32 length, u32 delay, u8 nodeAddress, u8 afi,
                                              u8 protocol, u8 tagType, u8 acMode, u8 interfaceByte,
                                              u8 options1, u8 specialSw, u8 options2, u8 controllerType,
                                              u8 version0, u8 version1, u8 version2, u8 version3) {
    // The dialog runs only when the option bit is set. Cancelling it returns false before anything
    // is encoded, so no frame goes out.
    if ((options1 & kOption1TagPresenceDetect) && Shell().RunTagPresenceDetectDlg() == IDCANCEL) return false;

    ControllerConfigBlock config;
    config.m_dwCrStart = start;
    config.m_dwCrLength = length;
    // The block holds the delay in one byte, so callers must stay at or below 255; 300 would
    // become 44.
    config.m_nCrDelay = u8(delay);
    config.m_nNodeAddress = nodeAddress;
    config.m_nAfi = afi;
    config.m_dwProtocol = protocol;
    config.m_nTagType = tagType;
    config.m_nAcMode = acMode;
    config.m_nInterface = interfaceByte;
    config.m_nOptions1 = options1;
    config.m_nOptions2 = options2;
    config.m_nControllerType = controllerType;
    config.m_aVersion[0] = version0;
    config.m_aVersion[1] = version1;
    config.m_aVersion[2] = version2;
    config.m_aVersion[3] = version3;
    u8 wire[kControllerConfigWireSize];
    // specialSw is passed beside the block because no field of config is filled from it.
    EncodeControllerConfig(config, specialSw, wire);
    ZelCommandData data;
    data.PutBytes(wire, sizeof wire);
    return SendZelCommand(*this, 0x36, data, CString());
}

bool CZelProtocol::GetMacro(u8, u8 macro) {
    ZelCommandData data;
    data.Put8(macro);
    data.Put16(0);
    data.Put8(kMacroRead);
    return SendZelCommand(*this, 0x71, data, MacroText(macro));
}

// The body area has a fixed size: a shorter body is padded with zeros and a length of 255 is cut
// to 254. The data are therefore 1 + 2 + 1 + 254 = 258 bytes for any length, and a null body is
// sent as zeros.
bool CZelProtocol::SetMacro(u8, u8 macro, u8 length, const u8* body) {
    u32 used = length < kMacroBodyWireSize ? length : kMacroBodyWireSize;
    ZelCommandData data;
    data.Put8(macro);
    data.Put16(0);
    data.Put8(kMacroWithBody);
    data.PutBytes(body, used);
    data.PutZeros(kMacroBodyWireSize - used);
    return SendZelCommand(*this, 0x70, data, MacroText(macro));
}

// A delete is the set opcode with zeros in place of the marker and no body. Macro 0 gives the same
// four zero bytes as DeleteAllMacros, so number 0 addresses all macros here.
bool CZelProtocol::DeleteMacro(u8, u8 macro) {
    ZelCommandData data;
    data.Put8(macro);
    data.PutZeros(3);
    return SendZelCommand(*this, 0x70, data, MacroText(macro));
}

bool CZelProtocol::DeleteAllMacros(u8) {
    ZelCommandData data;
    data.PutZeros(4);
    return SendZelCommand(*this, 0x70, data, "(Delete All Macros)");
}

bool CZelProtocol::ExecuteMacro(u8, u8 macro) {
    ZelCommandData data;
    data.Put8(macro);
    return SendZelCommand(*this, 0x72, data, MacroText(macro));
}

bool CZelProtocol::GetTrigger(u8, u8 trigger) {
    ZelCommandData data;
    data.Put8(trigger);
    return SendZelCommand(*this, 0x57, data, TriggerText(trigger));
}

// The number comes first, then the encoded record of exactly kTriggerWireSize bytes, the same
// length that DisableTrigger fills with zeros.
bool CZelProtocol::SetTrigger(u8, u8 trigger, const TriggerRecord& record) {
    ZelCommandData data;
    data.Put8(trigger);
    u8 wire[kTriggerWireSize];
    EncodeTrigger(record, wire);
    data.PutBytes(wire, sizeof wire);
    return SendZelCommand(*this, 0x56, data, TriggerText(trigger));
}

bool CZelProtocol::DisableTrigger(u8, u8 trigger) {
    ZelCommandData data;
    data.Put8(trigger);
    data.PutZeros(kTriggerWireSize);
    return SendZelCommand(*this, 0x56, data, TriggerText(trigger));
}

// The extra 1 covers the trigger number, so the bytes equal those of DisableTrigger for trigger 0;
// only the parameter text differs.
bool CZelProtocol::DisableAllTriggers(u8) {
    ZelCommandData data;
    data.PutZeros(1 + kTriggerWireSize);
    return SendZelCommand(*this, 0x56, data, "(Disable All Triggers)");
}
