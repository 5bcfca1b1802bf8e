/*
 * Turns controller replies taken from the packet queue into fields of the node record that the
 * packet's node byte selects. Each parser checks the data length before it asks for the record, so
 * a short reply costs one Detail line and leaves the stored values as they were. Binary fields are
 * decoded first, and the display texts are then built from them.
 */
#include "netproto/ruv_protocol.h"

#include "link/controller_records.h"
#include "link/node.h"
#include "link/shell_services.h"

namespace {

// The address at which a controller that runs only its software loader answers.
constexpr u8 kLoaderNodeAddress = 31;

// Network trigger replies put one byte before each 15-byte record.
constexpr u32 kTriggerSlotSize = kTriggerWireSize + 1;
constexpr u32 kTriggerListSize = kTriggerSlotSize * kTriggerSlots;

} // namespace

void CRuvProtocol::ParseControllerConfiguration(const CProtocolPacket& packet) {
    const PacketData data(packet);
    const u8 address = packet.m_nNode;
    if (!data.Has(kControllerConfigWireSize)) {
        LogDetail(address, "Invalid node configuration received");
        return;
    }
    CNode& node = Record(address);
    DecodeControllerConfig(data, 0, node.m_config, node.m_nSpecialSw);
    // Both texts are built from m_config, so they must follow the decode; otherwise they would
    // describe the previous configuration.
    node.m_strSoftwareVersion =
        address == kLoaderNodeAddress ? CString("Loader Only") : FormatSoftwareVersion(node.m_config);
    node.m_strInterfaceName = GetHostInterfaceName(node.m_config.m_nInterface);
}

void CRuvProtocol::ParseControllerInfo(const CProtocolPacket& packet) {
    const PacketData data(packet);
    const u8 address = packet.m_nNode;
    if (!data.Has(kControllerInfoMinSize)) {
        LogDetail(address, "Invalid node info received");
        return;
    }
    CNode& node = Record(address);
    ControllerInfo info;
    // The decoder gets the controller type as the record holds it before this reply is applied.
    // The checks further down read it after ApplyControllerInfo.
    DecodeControllerInfo(data, node.m_config.m_nControllerType, info);

    node.ApplyControllerInfo(info);
    const bool loaderNode = address == kLoaderNodeAddress;
    // Placed after ApplyControllerInfo so that these texts are the last ones written, and before
    // the log lines that print them.
    if (loaderNode) {
        node.m_strSoftwareVersion = "Loader Only";
        if (node.m_config.m_nControllerType <= 1) node.m_strLoaderVersion = "Unknown";
    }
    node.m_strShortKindName = GetControllerTypeName(node.m_config.m_nControllerType);

    LogMiscInfo(address, FormatText("# Device Type: %s", node.m_strShortKindName.GetString()));
    if (!loaderNode)
        LogMiscInfo(address,
                    "# S/W Version: " + node.m_strSoftwareVersion + "   " + node.m_strEthernetModule);
    if (ShowsLoaderVersion(node.m_config.m_nControllerType))
        LogMiscInfo(address, "# Loader Version: " + node.m_strLoaderVersion);

    // Last: the box runs a modal loop in which later packets are dispatched.
    if (loaderNode || (node.m_config.m_aVersion[0] == 0 && node.m_config.m_aVersion[1] == 0))
        Shell().MessageBox(kLoaderOnlyMessage);
}

void CRuvProtocol::ParseTriggers(const CProtocolPacket& packet) {
    const PacketData data(packet);
    if (!data.Has(kTriggerListSize)) {
        LogDetail(packet.m_nNode, "Invalid Triggers Packet info received");
        return;
    }
    CNode& node = Record(packet.m_nNode);
    // Trigger numbers and the record's arrays start at 1, so element 0 is not written here. Slots
    // are 16 bytes apart and the record follows its leading byte: trigger 1 is read from offset 1,
    // trigger 2 from 17.
    for (u8 trigger = 1; trigger <= kTriggerSlots; ++trigger) {
        DecodeTrigger(data, (trigger - 1) * kTriggerSlotSize + 1, node.m_aTrigger[trigger]);
        node.m_aTriggerText[trigger] = node.GetTriggerText(trigger);
    }
}

void CRuvProtocol::ParseTrigger(const CProtocolPacket& packet) {
    const PacketData data(packet);
    // The reply carries the requested trigger number where other replies have their month.
    const u8 trigger = packet.m_aTimestamp[0];
    // The trigger number comes off the wire and indexes m_aTrigger, so it is checked before any
    // use.
    if (!data.Has(kTriggerSlotSize) || !IsTriggerNumber(trigger)) {
        LogDetail(packet.m_nNode, "Invalid trigger packet received");
        return;
    }
    CNode& node = Record(packet.m_nNode);
    // The reply is a single slot, so the record sits at offset 1 whatever the trigger number.
    DecodeTrigger(data, 1, node.m_aTrigger[trigger]);
    node.m_aTriggerText[trigger] = node.GetTriggerText(trigger);
}

void CRuvProtocol::ParseUhfConfiguration(const CProtocolPacket& packet) {
    const PacketData data(packet);
    if (!data.Has(kUhfConfigWireSize)) {
        LogDetail(packet.m_nNode, "Invalid UHF configuration received");
        return;
    }
    DecodeUhfConfig(data, 0, Record(packet.m_nNode).m_uhf);
}
