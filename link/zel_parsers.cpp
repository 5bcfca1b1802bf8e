/*
 * Decodes controller records from received packets into the node that Record() returns. Every
 * parser first checks that the packet holds enough bytes, and otherwise logs a detail line and
 * leaves the node's record as it was. Texts derived from a record are rebuilt only after it has
 * been decoded.
 */
#include "link/zel_protocol.h"

#include "link/controller_records.h"
#include "link/node.h"
#include "link/shell_services.h"

void CZelProtocol::ParseControllerConfiguration(const CProtocolPacket& packet) {
    const PacketData data(packet);
    if (!data.Has(kControllerConfigWireSize)) {
        LogDetail("Invalid node configuration received");
        return;
    }
    CNode& node = Record();
    DecodeControllerConfig(data, 0, node.m_config, node.m_nSpecialSw);
    // Both texts are made from the configuration just decoded, so they must follow
    // DecodeControllerConfig.
    node.m_strSoftwareVersion = FormatSoftwareVersion(node.m_config);
    node.m_strInterfaceName = GetHostInterfaceName(node.m_config.m_nInterface);
}

void CZelProtocol::ParseControllerInfo(const CProtocolPacket& packet) {
    const PacketData data(packet);
    if (!data.Has(kControllerInfoMinSize)) {
        LogDetail("Invalid controller info Received");
        return;
    }
    CNode& node = Record();
    ControllerInfo info;
    // Decoding goes by the controller type already in the record, as it stands before
    // ApplyControllerInfo runs.
    DecodeControllerInfo(data, node.m_config.m_nControllerType, info);

    node.ApplyControllerInfo(info);
    node.m_strShortKindName = GetControllerTypeName(node.m_config.m_nControllerType);

    LogMiscInfo(FormatText("# Device Type: %s", node.m_strShortKindName.GetString()));
    LogMiscInfo("# S/W Version: " + node.m_strSoftwareVersion + "   " + node.m_strEthernetModule);
    if (ShowsLoaderVersion(node.m_config.m_nControllerType))
        LogMiscInfo("# Loader Version: " + node.m_strLoaderVersion);

    // Last: the box runs a modal loop in which later packets are dispatched.
    if (node.m_config.m_aVersion[0] == 0 && node.m_config.m_aVersion[1] == 0)
        Shell().MessageBox(kLoaderOnlyMessage);
}

void CZelProtocol::ParseTrigger(const CProtocolPacket& packet) {
    const PacketData data(packet);
    if (!data.Has(kTriggerWireSize)) {
        LogDetail("Invalid trigger packet received");
        return;
    }
    CNode& node = Record();
    // The number comes from the node's pending request, not from the packet, so it is checked
    // before it indexes the two trigger arrays; without a valid number the reply cannot be placed.
    const u8 trigger = node.m_nTriggerInProgress;
    if (!IsTriggerNumber(trigger)) {
        LogDetail("Trigger reply without a trigger request in progress");
        return;
    }
    DecodeTrigger(data, 0, node.m_aTrigger[trigger]);
    node.m_aTriggerText[trigger] = node.GetTriggerText(trigger);
}

void CZelProtocol::ParseUhfConfiguration(const CProtocolPacket& packet) {
    const PacketData data(packet);
    if (!data.Has(kUhfConfigWireSize)) {
        LogDetail("Invalid UHF configuration received");
        return;
    }
    DecodeUhfConfig(data, 0, Record().m_uhf);
}
