/*
 * Keeps the model of one node: Init puts a record into its starting state, ApplyControllerInfo and
 * StoreRegisterWindow fill in what replies report, and the remaining methods answer questions
 * about that state, turn it into display text or edit the tag list. Macro and trigger numbers run
 * from 1, so slot 0 of those arrays is not used here. Names live in the profile under the MFR ID,
 * so controller info has to be applied before they are loaded or saved. The tag list stays
 * gapless: entries 0 to count - 1 are in use, with both result texts at the same index as the ID.
 */
#include "link/node.h"

#include "link/shell_services.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// "A=HIGH, C=LOW, " for the set bits of mask among the first bitCount; returns how many were set.
int AppendLevelList(CString& list, u16 mask, u16 levels, int bitCount) {
    int count = 0;
    for (int bit = 0; bit < bitCount; ++bit) {
        if (!(mask & (1u << bit))) continue;
        // Mask 0x05 with levels 0x01 gives "A=HIGH, C=LOW, " and a count of 2. Mask bits at or
        // above bitCount are ignored, and the trailing ", " is left for the caller to keep or cut.
        list.AppendFormat((levels & (1u << bit)) ? "%c=HIGH, " : "%c=LOW, ", 'A' + bit);
        ++count;
    }
    return count;
}

// Size in bytes of the tag memory of a tag type; 0 when the type has no size check.
u32 TagMemorySize(u8 tagType) {
    switch (tagType) {
    case 1: return 112;
    case 2: return 256;
    case 3: return 1024;
    case 4: return 48;
    case 5: return 3440;
    case 6: return 2048;
    default: return 0;
    }
}

// The types left out are either without a size check or, like 1 and 4 with 112 and 48 bytes,
// smaller than the lowest packet limit of 239, so the size check already covers them.
bool HasPacketLimit(u8 tagType) {
    return tagType == 2 || tagType == 3 || tagType == 5 || tagType == 6;
}

} // namespace

// Data byte 0 goes to register 0x11 and byte 44 to register 0x3D. The length is not checked here,
// so the caller must pass at least kRegisterWindowSize bytes.
void CNode::StoreRegisterWindow(const PacketData& data) {
    for (u32 r = kRegisterWindowFirst; r <= kRegisterWindowLast; ++r)
        m_aRegisters[r] = data[r - kRegisterWindowFirst];
}

// Identity comes from the arguments; version, MFR ID and the other controller texts are emptied
// until a reply supplies them. Read and write counts, last data and the tag list are not touched,
// so they survive a repeated Init.
void CNode::Init(CDevice* owner, u8 address, u8 kind, const CString& kindName, const CString& shortKindName,
                 const CString& label, u8 link, u8 protocol) {
    m_nLink = link;
    m_nProtocol = protocol;
    m_strName = "Unnamed Node";
    m_strKindName = kindName;
    m_strShortKindName = shortKindName;
    m_strLabel = label;
    m_nKind = kind;
    m_pDevice = owner;
    m_nAddress = address;

    m_config.m_nNodeAddress = address;
    m_config.m_nControllerType = 0;
    m_config.m_dwProtocol = 0;
    m_config.m_nTagType = 1;
    m_nStatus = NODE_INACTIVE;
    m_config.m_nOptions1 = 0;
    m_config.m_nOptions2 = 0;
    m_config.m_dwCrStart = 0;
    m_config.m_dwCrLength = 0;
    m_config.m_nCrDelay = 0;

    m_strSoftwareVersion.Empty();
    m_strMfrId.Empty();
    m_strLoaderVersion.Empty();
    m_strEthernetModule.Empty();
    m_strFirmwareCrc.Empty();

    m_uhf.m_wPower = 500;
    m_uhf.m_nProtocol = 3;
    m_uhf.m_nInventoryType = 3;
    m_uhf.m_nRegion = 0;
    m_bDownloadBeginAck = 0;
    m_wTagPresence = 0;
    m_wHubInputs = 0;
    m_wHubOutputs = 0;
    m_nSubnetSpeed = 0;

    std::fill(m_aRegisters + 1, m_aRegisters + 41, u8(0));

    for (u8 macro = 1; macro <= kMacroSlots; ++macro) {
        // The length is cleared before UpdateMacroSizeText runs, because that text is derived from
        // it and becomes "Empty" only at 0.
        m_aMacroLength[macro] = 0;
        std::memset(m_aMacroBody[macro], 0, sizeof m_aMacroBody[macro]);
        m_aMacroName[macro] = "?";
        UpdateMacroSizeText(macro);
    }
    for (u8 trigger = 1; trigger <= kTriggerSlots; ++trigger) {
        m_aTriggerText[trigger] = "?";
        m_aTrigger[trigger] = TriggerRecord{};
        // Built after the record has been reset, since GetTriggerText reads the record.
        m_aTriggerText[trigger] = GetTriggerText(trigger);
    }
}

bool CNode::IsHub() const {
    return m_nKind == 18 || m_nKind == 19;
}

bool CNode::IsGateway() const {
    return m_nKind >= 13 && m_nKind <= 17;
}

// The complement of the hub and gateway ranges, so exactly one of the three tests holds for a
// kind. kNodeKindAbsent and kNodeKindBehindGateway count as controllers too: a true result does
// not prove that a node is present.
bool CNode::IsController() const {
    return m_nKind < 13 || m_nKind > 19;
}

// Cuts across the other grouping: kind 15 is also a gateway and kind 18 also a hub.
bool CNode::IsIndustrial() const {
    switch (m_nKind) {
    case 6:
    case 7:
    case 11:
    case 12:
    case 15:
    case 18: return true;
    default: return false;
    }
}

bool CNode::HasControllerIo() const {
    return m_nKind == 3 || m_nKind == 7 || m_nKind == 10 || m_nKind == 12;
}

// Type 0 is also what Init stores, so a node answers true here until another controller type has
// been set.
bool CNode::IsMultitagUnsupported() const {
    const u8 type = m_config.m_nControllerType;
    return type == 0 || type == 1 || type == 9;
}

bool CNode::IsNotUhf() const {
    return m_config.m_nControllerType != kControllerTypeUhf;
}

bool CNode::IsCompatible3() const {
    return m_strEthernetModule == "Compatible3";
}

bool CNode::IsVersionAtLeast(const CString& minimum) const {
    // A gateway's version text carries a product prefix before the "v"; compare from there.
    const int v = m_strSoftwareVersion.Find('v');
    // Without a "v" the whole text is compared. The comparison is by character, and an empty
    // version, as Init leaves it, is below any non-empty minimum.
    const CString tail = m_strSoftwareVersion.Mid(v < 0 ? 0 : v);
    return tail.Compare(minimum.GetString()) >= 0;
}

// The size text is a stored copy, so call this after each change of m_aMacroLength.
void CNode::UpdateMacroSizeText(u8 macro) {
    if (!IsMacroNumber(macro)) return;
    if (m_aMacroLength[macro] == 0)
        m_aMacroSizeText[macro] = "Empty";
    else
        m_aMacroSizeText[macro].Format("%d Bytes", m_aMacroLength[macro]);
}

// Builds the sentence in three steps: mode prefix, condition, action. Some cases return early and
// drop what was built, such as condition 0, which gives just "Disabled" whatever the mode and
// action are.
CString CNode::GetTriggerText(u8 trigger) const {
    if (!IsTriggerNumber(trigger)) return {};
    const TriggerRecord& record = m_aTrigger[trigger];

    CString text;
    switch (record.m_nMode) {
    case 0: text = "(Level) "; break;
    case 1: text = "(Once) "; break;
    case 2: text = "(Edge) "; break;
    default: break;
    }

    switch (record.m_nCondition) {
    case 0: return "Disabled";
    case 1: {
        CString list;
        const int inputs = AppendLevelList(list, record.m_wInputMask, record.m_wInputLevels, 4);
        // A hub condition with none of its four inputs selected can't be worded, so the whole text
        // becomes "ERROR".
        if (inputs == 0) return "ERROR";
        text += inputs == 1 ? "On Hub Input " : "On Hub Inputs ";
        text += list;
        break;
    }
    case 2: {
        // Both inputs report their level in bit 0, as the controller sends it.
        const bool high = record.m_wInputLevels & 0x01;
        if (record.m_wInputMask == 1)
            text += high ? "On Controller Input A=HIGH, " : "On Controller Input A=LOW, ";
        else if (record.m_wInputMask == 2)
            text += high ? "On Controller Input B=HIGH, " : "On Controller Input B=LOW, ";
        break;
    }
    case 3:
        if (record.m_wInputLevels == 0)
            text += "On Tag Presence=FALSE, ";
        else if (record.m_wInputLevels == 1)
            text += "On Tag Presence=TRUE, ";
        else
            return "ERROR";
        break;
    // Assigned, not appended: this condition discards the mode prefix.
    case 4: text = "Continuously, "; break;
    case 5:
        if (record.m_wInputLevels == 0)
            text += "On Reset=FALSE, ";
        else if (record.m_wInputLevels == 1)
            text += "On Reset=TRUE, ";
        else
            return "ERROR";
        break;
    default: break;
    }

    switch (record.m_nAction) {
    case 0: text.AppendFormat("Run Macro %d", record.m_wActionParam); break;
    case 1:
    case 2: {
        CString list;
        // Action 1 looks at four outputs and action 2 at two, so for action 2 mask bits from 2 up
        // do not appear in the text.
        const int outputs = AppendLevelList(list, record.m_wActionParam, record.m_wOutputLevels,
                                            record.m_nAction == 1 ? 4 : 2);
        if (outputs == 0) return "Set No Ouputs (Do Nothing)";
        text += outputs == 1 ? "Set Output " : "Set Outputs ";
        // Cuts the ", " that AppendLevelList leaves after its last item. The list has at least one
        // item here, so there are always two characters to cut.
        text += list.Left(list.GetLength() - 2);
        break;
    }
    default: break;
    }
    return text;
}

// Derives the length from the stored body, not from m_aMacroLength: the search runs back from
// index 254 to the last non-zero byte. A body of zeros gives 0.
u8 CNode::GetMacroLength(u8 macro) const {
    if (!IsMacroNumber(macro)) return 0;
    const u8* body = m_aMacroBody[macro];
    for (int j = 254; j >= 0; --j) {
        if (body[j] == 0) continue;
        // The result is the index plus 3, held at 255 so that it fits a u8: a last non-zero byte
        // at 10 gives 13, at 251 gives 254, and from 252 on gives 255.
        return j >= 252 ? u8(255) : u8(j + 3);
    }
    return 0;
}

// On refusal the message box has already been shown, so a caller need only stop. The size is
// judged before the packet limit, so a request that breaks both rules shows just the overrun
// message.
bool CNode::CheckTagRange(u32 start, u32 length, u8 operation) const {
    // Address 30 and controller types above 0 pass without any check; the table sizes and limits
    // below apply to type 0 alone.
    if (m_nAddress == 30 || m_config.m_nControllerType > 0) return true;

    u32 limit = 247;
    if (operation == TAG_RANGE_WRITE)
        limit = 242;
    else if (operation == TAG_RANGE_CONTINUOUS_READ && (m_config.m_nOptions1 & kOption1IdsInContinuousRead))
        limit = (m_config.m_nOptions2 & kOption2ReducedUids) ? 243 : 239;

    // For type 1 (112 bytes), start 100 with length 12 ends exactly at 112 and passes, while
    // length 13 is refused. A size of 0 skips this check.
    const u32 size = TagMemorySize(m_config.m_nTagType);
    // Summed wide so that a huge start or length cannot wrap round and pass.
    if (size != 0 && std::uint64_t(start) + length > size) {
        ShowTagOverrunMessage(size, operation);
        return false;
    }
    if (HasPacketLimit(m_config.m_nTagType) && length > limit) {
        ShowPacketLimitMessage(limit, operation);
        return false;
    }
    return true;
}

// Any operation other than write and continuous read gets the read wording.
void CNode::ShowTagOverrunMessage(u32 size, u8 operation) const {
    const char* format =
        "The start address and length specified for the read overrun the end of the selected "
        "tag type (%d bytes max)";
    if (operation == TAG_RANGE_WRITE)
        format = "The start address and length specified for the write overrun the end of the selected tag "
                 "type (%d bytes max)";
    else if (operation == TAG_RANGE_CONTINUOUS_READ)
        format = "The start address and length specified for continuous read overrun the end of the selected "
                 "tag type (%d bytes max)";
    CString text;
    text.Format(format, int(size));
    Shell().MessageBox(text, MB_OK);
}

void CNode::ShowPacketLimitMessage(u32 limit, u8 operation) const {
    const char* format =
        "The specified Read length exceeds the maximum for a single quadrel packet (%d bytes max)";
    if (operation == TAG_RANGE_WRITE)
        format = "The specified Write length exceeds the maximum for a single quadrel packet (%d bytes max)";
    else if (operation == TAG_RANGE_CONTINUOUS_READ)
        format =
            "The specified Continuous Read length exceeds the maximum for a single quadrel packet (%d bytes "
            "max, with the selected ID options)";
    CString text;
    text.Format(format, int(limit));
    Shell().MessageBox(text, MB_OK);
}

CString CNode::LoadName() const {
    // The key holds the MFR ID and not the address, so a name follows its controller to another
    // address. While the ID is empty the key is plain "NAME", the same for every such node.
    return Shell().GetProfileString(FormatText("NAME%s", m_strMfrId.GetString()), "No Controller Name");
}

void CNode::SaveName(const CString& name) const {
    Shell().WriteProfileString(FormatText("NAME%s", m_strMfrId.GetString()), name);
}

CString CNode::LoadMacroName(u8 macro) const {
    // A slot with length 0 has no name, even if the profile still holds one from an earlier macro.
    // The length must therefore be set before the name is loaded.
    if (!IsMacroNumber(macro) || m_aMacroLength[macro] == 0) return {};
    return Shell().GetProfileString(FormatText("%dMACRO%s", macro, m_strMfrId.GetString()), "");
}

void CNode::SaveMacroName(u8 macro, const CString& name) const {
    // Must build the same key as LoadMacroName, for example "3MACRO" followed by the MFR ID for
    // macro 3.
    Shell().WriteProfileString(FormatText("%dMACRO%s", macro, m_strMfrId.GetString()), name);
}

u8 CNode::AddTagId(u8 idLength, const u8* id) {
    // A null id counts as length 0, so nothing is read through it, and longer IDs are cut to the
    // 12 bytes of a slot.
    idLength = std::min<u8>(id ? idLength : 0, kTagIdMaxLength);
    const int count = std::min<int>(m_multitag.m_nCount, kMultitagEntries);
    for (int i = 0; i < count; ++i) {
        // Only the first idLength bytes are compared, so a short ID also matches a longer entry
        // that begins with it.
        if (std::equal(id, id + idLength, m_multitag.m_aTagId[i])) return u8(i);
    }
    if (count >= kMultitagEntries) return kNoTagEntry;
    // Writes idLength bytes only; the rest of the slot and both result texts stay as they were.
    std::copy(id, id + idLength, m_multitag.m_aTagId[count]);
    m_multitag.m_nCount = u8(count + 1);
    return u8(count);
}

void CNode::RemoveTagId(u8 idLength, const u8* id) {
    idLength = std::min<u8>(id ? idLength : 0, kTagIdMaxLength);
    const int count = std::min<int>(m_multitag.m_nCount, kMultitagEntries);
    int found = -1;
    for (int i = 0; i < count && found < 0; ++i) {
        if (std::equal(id, id + idLength, m_multitag.m_aTagId[i])) found = i;
    }
    // Also the way out for an empty list, which keeps count - 1 below from going negative.
    if (found < 0) return;

    // Closes the gap by moving later entries down one place, so their order holds but their
    // indexes change: with five entries, removing 1 moves 2, 3 and 4 to 1, 2 and 3.
    for (int i = found; i + 1 < count; ++i) {
        // The whole slot: an entry may hold more ID bytes than the ones compared.
        std::copy(m_multitag.m_aTagId[i + 1], m_multitag.m_aTagId[i + 1] + kTagIdMaxLength,
                  m_multitag.m_aTagId[i]);
        m_multitag.m_aReadResult[i] = m_multitag.m_aReadResult[i + 1];
        m_multitag.m_aWriteResult[i] = m_multitag.m_aWriteResult[i + 1];
    }
    // The last slot was copied down and is now free. AddTagId does not clear result texts, so
    // without this the next new tag would show those of an older one.
    m_multitag.m_aReadResult[count - 1].Empty();
    m_multitag.m_aWriteResult[count - 1].Empty();
    m_multitag.m_nCount = u8(count - 1);
}

CString CNode::GetInfoText() const {
    CString text;
    text.Format("Controller Type:\t%s\n", GetControllerTypeName(m_config.m_nControllerType));
    text += "S/W Version:\t" + m_strSoftwareVersion + " " + m_strEthernetModule + "\n";

    bool showLoader = false;
    // Decides whether the loader line appears; controller types not listed here never get one.
    switch (m_config.m_nControllerType) {
    case 0:
    case 1:
    case 3:
    case 9: showLoader = true; break;
    case 2:
    case 4:
    case 11:
    case 12:
    case 13:
    case 14: {
        // Major and minor version 0 mean the controller is running its loader.
        const bool runsLoader = m_config.m_aVersion[0] == 0 && m_config.m_aVersion[1] == 0;
        showLoader = IsVersionAtLeast("3.0.0") || runsLoader || IsCompatible3();
        break;
    }
    default: break;
    }
    if (showLoader) text += "Loader Version:\t" + m_strLoaderVersion + "\n";

    text += "Firmware CRC:\t" + m_strFirmwareCrc + "\n";
    text += "MFR ID#:\t" + m_strMfrId + "\n";
    text += "\n";
    return text;
}

void CNode::ApplyControllerInfo(const ControllerInfo& info) {
    for (int i = 0; i < 4; ++i)
        m_config.m_aVersion[i] = info.m_aVersion[i];
    m_strFirmwareCrc = info.m_strFirmwareCrc;
    m_strLoaderVersion = info.m_strLoaderVersion;
    m_strEthernetModule = info.m_strEthernetModule;
    m_config.m_nControllerType = info.m_nControllerType;
    m_strMfrId = info.m_strMfrId;
    // Comes last because it formats from m_config, which must already hold the new version bytes
    // and controller type.
    m_strSoftwareVersion = FormatSoftwareVersion(m_config);
}

CString NodeStatusText(u8 status) {
    switch (status) {
    case NODE_INACTIVE: return "Inactive";
    case NODE_STOPPED_RESPONDING: return "Stopped Responding";
    case NODE_HAS_PROBLEM: return "Has Problem";
    case NODE_EXPECTED_SOON: return "Expected Soon";
    case NODE_HEALTHY: return "Healthy";
    case NODE_DOWNLOADING: return "Downloading";
    }
    // Reached only by values outside the enum: 9 gives "Unknown state 9".
    return FormatText("Unknown state %d", status);
}
