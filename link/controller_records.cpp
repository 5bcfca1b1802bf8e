/*
 * Converts controller records between their in-memory structs and fixed wire layouts, and turns
 * type, interface and version bytes into display text. Each encoder and its decoder use the same
 * byte offsets, so a layout change has to be made in both. The functions share no state beyond
 * constant name tables: encoders fill the caller's array, and decoders write into records the
 * caller owns.
 */
#include "link/controller_records.h"

#include "link/data_text.h"

// Controller types 0..14, then tag types 0..11 from kTagTypeNameBase, then link kinds.
// clang-format off
static const char* const kControllerTypeNames[] = {
    /*  0 */ "Unknown Controller", "Vexa R-14", "Vexa R-4X", "Vexa R-21",
    /*  4 */ "Vexa R-22", "Unknown Controller", "Vexa R-4X", "Vexa R-22",
    /*  8 */ "Unknown Controller", "Vexa R-14", "Unknown Controller", "Vexa S-4X",
    /* 12 */ "Vexa R-36", "Vexa R-55-PN", "Vexa R-55-PB", "None",
    /* 16 */ "Vexa T-5XX-R", "Tag-IT", "Vexa T-5xx-W", "NXP ICode1",
    /* 20 */ "Vexa T-5xx-Y", "Vexa T-5xx-P", "Vexa T-5xx-K", "Reserved8",
    /* 24 */ "Reserved9", "Reserved10", "Unknown", "RS232",
    /* 28 */ "USB", "IND", "TCP", "Quadrel",
};
// clang-format on

const char* GetControllerTypeName(int entry) {
    constexpr int count = int(sizeof kControllerTypeNames / sizeof kControllerTypeNames[0]);
    // The lower bound matters because entry is signed. A tag type must arrive with its base
    // already added: tag type 1 is entry 16, "Vexa T-5XX-R".
    return entry >= 0 && entry < count ? kControllerTypeNames[entry] : kControllerTypeNames[0];
}

const char* GetHostInterfaceName(u8 interfaceByte) {
    static const char* const names[] = {"RS422", "RS232/USB", "RS485", "DeviceNet/Ethernet"};
    // The mask keeps the index within 0 to 3, so every byte value finds a name. For example, 0x43
    // gives index 1, "RS232/USB", and its low bits play no part.
    return names[(interfaceByte >> 6) & 0x03];
}

namespace {

// Only the low 16 bits survive: 0x12345 is written as 0x23 0x45. This matters for the 32-bit start
// and length fields of the configuration block.
void PutWord(u8* out, u32 value) {
    out[0] = u8(value >> 8);
    out[1] = u8(value);
}

// A byte shown as a character; a zero byte adds nothing rather than a NUL inside the text.
CString CharText(u8 byte) {
    return byte ? CString(char(byte), 1) : CString();
}

} // namespace

void EncodeControllerConfig(const ControllerConfigBlock& block, u32 specialSw,
                            u8 out[kControllerConfigWireSize]) {
    PutWord(out + 0, block.m_dwCrStart);
    PutWord(out + 2, block.m_dwCrLength);
    out[4] = block.m_nCrDelay;
    out[5] = block.m_nNodeAddress;
    out[6] = block.m_nAfi;
    // The field is 32 bits wide in memory but has one byte on the wire, so values above 255 lose
    // their upper bits.
    out[7] = u8(block.m_dwProtocol);
    out[8] = block.m_nTagType;
    out[9] = block.m_nAcMode;
    out[10] = block.m_nInterface;
    out[11] = block.m_nOptions1;
    out[12] = u8(specialSw);
    out[13] = block.m_nOptions2;
    out[14] = block.m_nControllerType;
    for (int i = 0; i < 4; ++i)
        out[15 + i] = block.m_aVersion[i];
}

void DecodeControllerConfig(const PacketData& data, u32 offset, ControllerConfigBlock& block,
                            u32& specialSw) {
    block.m_dwCrStart = data.Word(offset + 0);
    block.m_dwCrLength = data.Word(offset + 2);
    block.m_nCrDelay = data[offset + 4];
    block.m_nAfi = data[offset + 6];
    block.m_dwProtocol = data[offset + 7];
    block.m_nTagType = data[offset + 8];
    block.m_nAcMode = data[offset + 9];
    block.m_nInterface = data[offset + 10];
    block.m_nOptions1 = data[offset + 11];
    specialSw = data[offset + 12];
    block.m_nOptions2 = data[offset + 13];
    // The start-up sequence sets this field to 13 or 14 for some device kinds; decoding into the
    // same block replaces that with the reported type.
    block.m_nControllerType = data[offset + 14];
    for (u32 i = 0; i < 4; ++i)
        block.m_aVersion[i] = data[offset + 15 + i];
}

CString FormatSoftwareVersion(const ControllerConfigBlock& block) {
    const u8* v = block.m_aVersion;
    if (block.m_nControllerType == kControllerTypeUhf || v[0] >= 3)
        return FormatText("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
    return FormatText("%d.%d.", v[0], v[1]) + CharText(v[2]) + FormatText(".%d", v[3]);
}

// Single bytes at 0, 5 and 6 put the words at odd offsets, so the fields are written one by one
// instead of copying the struct.
void EncodeTrigger(const TriggerRecord& trigger, u8 out[kTriggerWireSize]) {
    out[0] = trigger.m_nCondition;
    PutWord(out + 1, trigger.m_wInputMask);
    PutWord(out + 3, trigger.m_wInputLevels);
    out[5] = trigger.m_nMode;
    out[6] = trigger.m_nAction;
    PutWord(out + 7, trigger.m_wActionParam);
    PutWord(out + 9, trigger.m_wOutputLevels);
    PutWord(out + 11, trigger.m_wParam3);
    PutWord(out + 13, trigger.m_wParam4);
}

void DecodeTrigger(const PacketData& data, u32 offset, TriggerRecord& trigger) {
    trigger.m_nCondition = data[offset + 0];
    trigger.m_wInputMask = data.Word(offset + 1);
    trigger.m_wInputLevels = data.Word(offset + 3);
    trigger.m_nMode = data[offset + 5];
    trigger.m_nAction = data[offset + 6];
    trigger.m_wActionParam = data.Word(offset + 7);
    trigger.m_wOutputLevels = data.Word(offset + 9);
    trigger.m_wParam3 = data.Word(offset + 11);
    trigger.m_wParam4 = data.Word(offset + 13);
}

void EncodeUhfConfig(const UhfConfigBlock& uhf, u8 out[kUhfConfigWireSize]) {
    PutWord(out + 0, uhf.m_wPower);
    out[2] = uhf.m_nRegion;
    out[3] = uhf.m_nProtocol;
    out[4] = uhf.m_nQ;
    out[5] = uhf.m_nModulation;
    out[6] = uhf.m_nInventoryType;
    // Session takes bits 0-1, target bit 2, selected bit 3 and channel bits 4-7. Session 2, target
    // set, selected clear and channel 5 pack to 0x56. The masks stop an oversized session or
    // channel from spilling into neighbouring bits.
    out[7] = u8((uhf.m_nSession & 0x03) | (uhf.m_bTarget ? 0x04 : 0) | (uhf.m_bSelected ? 0x08 : 0) |
                (uhf.m_nChannel & 0x0F) << 4);
    out[8] = u8((uhf.m_bHopping ? 0x01 : 0) | (uhf.m_bChooseNearest ? 0x02 : 0));
}

void DecodeUhfConfig(const PacketData& data, u32 offset, UhfConfigBlock& uhf) {
    uhf.m_wPower = data.Word(offset + 0);
    uhf.m_nRegion = data[offset + 2];
    uhf.m_nProtocol = data[offset + 3];
    uhf.m_nQ = data[offset + 4];
    uhf.m_nModulation = data[offset + 5];
    uhf.m_nInventoryType = data[offset + 6];
    const u8 flags = data[offset + 7];
    uhf.m_nSession = flags & 0x03;
    uhf.m_bTarget = (flags >> 2) & 1;
    uhf.m_bSelected = (flags >> 3) & 1;
    // The flags byte is unsigned, so the shift alone leaves a channel of 0 to 15.
    uhf.m_nChannel = flags >> 4;
    const u8 options = data[offset + 8];
    uhf.m_bHopping = options & 1;
    uhf.m_bChooseNearest = (options >> 1) & 1;
}

void DecodeControllerInfo(const PacketData& data, u8 heldControllerType, ControllerInfo& info) {
    for (u32 i = 0; i < 4; ++i)
        info.m_aVersion[i] = data[1 + i];
    info.m_strFirmwareCrc.Format("%04X", data.Word(6));
    info.m_strLoaderVersion.Format("%d.%d.%d.%d", data[8] >> 4, data[8] & 0x0F, data[9] >> 4, data[9] & 0x0F);

    // Cleared first so that a reused record does not keep the module text of an earlier reply.
    info.m_strEthernetModule.Empty();
    if (heldControllerType > 1 && data[10] == 0x45) {
        if (data[11] == 0x43 && data[12] == 3)
            info.m_strEthernetModule = "Compatible3";
        else
            info.m_strEthernetModule = "QTM-" + CharText(data[11]) + FormatText("%03d", data[12]);
    }

    info.m_nControllerType = data[0];
    // Unlike the module test, this uses the type just taken from the reply. The longer ID needs
    // both the UHF type and a 1 in byte 13.
    const bool longMfrId = info.m_nControllerType == kControllerTypeUhf && data[13] == 1;
    info.m_strMfrId = longMfrId ? FormatHexId(data, 14, 8) : FormatHexId(data, 18, 4);
}
