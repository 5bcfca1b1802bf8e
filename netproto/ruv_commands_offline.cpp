// Network read builders that fill node records with placeholder values while the device is
// simulated (offline), so the pages of an offline gateway, hub or controller have something to show.

#include "netproto/ruv_commands_data.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "link/offline_placeholders.h"
#include "link/shell_services.h"

#include <optional>

namespace {

constexpr u8 kGateway = RuvFrame::kGatewayNode;
// The subnet nodes that an offline controller list shows.
constexpr u8 kFirstSimulatedNode = 1;
constexpr u8 kLastSimulatedNode = 4;

// The gateway record of the engine's device; a detached record without a device.
CNode& GatewayRecord(const CRuvProtocol& engine) {
    return engine.Record(kGateway);
}

// The kind of the current device; the engine's own device stands in when none is current.
std::optional<u8> CurrentDeviceKind(const CRuvProtocol& engine) {
    if (g_pCurrentDevice) return g_pCurrentDevice->m_nKind;
    if (const CDevice* device = RuvOwnDevice(engine)) return device->m_nKind;
    return std::nullopt;
}

const char* SimulatedSoftwareVersion(u8 deviceKind) {
    switch (deviceKind) {
    case 13: return "NGA-232 X.XX.X";
    case 14: return "NGA-DNT X.XX.X";
    case 15: return "NGA-IND X.XX.X";
    case 16: return "NGA-PBS X.XX.X";
    case 17: return "NGA-TCP X.XX.X";
    case 18: return "NHA-IND X.XX.X";
    case 19: return "NHA-TCP X.XX.X";
    default: return nullptr;
    }
}

// Behind a gateway the first four nodes show four different controllers; an industrial controller
// shows the type of its device kind. Nothing for records that keep the type they hold.
std::optional<u8> SimulatedControllerType(const CRuvProtocol& engine, u8 node, const CNode& record) {
    if (record.m_nKind == kNodeKindBehindGateway) {
        switch (node) {
        case 1: return 1;
        case 2: return 3;
        case 3: return 2;
        case 4: return kControllerTypeUhf;
        default: return std::nullopt;
        }
    }
    const CDevice* device = RuvOwnDevice(engine);
    switch (device ? device->m_nKind : kDeviceKindFree) {
    case 6:
    case 7: return 2;
    case 11:
    case 12: return kControllerTypeUhf;
    default: return std::nullopt;
    }
}

void FillConfigurationPlaceholders(const CRuvProtocol& engine, u8 node, CNode& record) {
    FillPlaceholderConfiguration(record);
    record.m_nSpecialSw = 0;
    if (auto type = SimulatedControllerType(engine, node, record)) record.m_config.m_nControllerType = *type;
}

void FillInfoPlaceholders(CRuvProtocol& engine, u8 node, CNode& record) {
    FillPlaceholderIdentity(record);
    if (auto type = SimulatedControllerType(engine, node, record)) record.m_config.m_nControllerType = *type;
    record.m_strShortKindName = GetControllerTypeName(record.m_config.m_nControllerType);
    for (const CString& line : PlaceholderInfoLines(record))
        engine.LogMiscInfo(node, line);
}

CString ErrorInfoActionText(u8 action) {
    switch (action) {
    case 0: return "(Get Last Error)";
    case 1: return "(Get Error History)";
    case 2: return "(Clear Error History)";
    default: return FormatText("(Action=%d)", action);
    }
}

} // namespace

bool CRuvProtocol::GetSoftwareVersion() {
    if (RuvIsOffline(*this))
        if (auto kind = CurrentDeviceKind(*this))
            if (const char* version = SimulatedSoftwareVersion(*kind))
                GatewayRecord(*this).m_strSoftwareVersion = version;
    return SendRuvCommandWithoutData(*this, kGateway, 0x10);
}

bool CRuvProtocol::GetName() {
    if (RuvIsOffline(*this)) {
        const CString name = "Hub/Gateway";
        if (CDevice* device = RuvOwnDevice(*this)) device->m_strName = name;
        GatewayRecord(*this).m_strName = name;
    }
    return SendRuvCommandWithoutData(*this, kGateway, 0x11);
}

bool CRuvProtocol::GetDipswitchSettings() {
    if (RuvIsOffline(*this)) GatewayRecord(*this).m_nSwitches = 3;
    return SendRuvCommandWithoutData(*this, kGateway, 0x12);
}

// Offline, nodes 1 to 4 become healthy controllers behind the gateway and are read as the
// dispatcher reads the nodes of a real list. The list itself waits for any reply of the gateway.
bool CRuvProtocol::GetControllerList() {
    if (RuvIsOffline(*this)) {
        for (u8 node = kFirstSimulatedNode; node <= kLastSimulatedNode; ++node) {
            CNode& record = Record(node);
            record.m_nStatus = NODE_HEALTHY;
            record.m_nKind = kNodeKindBehindGateway;
            GetControllerName(node);
            GetControllerConfiguration(node);
            GetControllerInfo(node);
            GetTriggers(node);
            GetMacroList(node);
        }
    }
    return SendRuvCommandWithoutData(*this, kGateway, 0x13, {.waitMode = WAIT_ANY_RESPONSE});
}

bool CRuvProtocol::GetNotificationsSettings() {
    if (RuvIsOffline(*this)) GatewayRecord(*this).m_wNotificationMask = 0x03FF;
    return SendRuvCommandWithoutData(*this, kGateway, 0x14);
}

bool CRuvProtocol::GetClearErrorInfo(u8 action) {
    if (RuvIsOffline(*this)) {
        CNode& record = GatewayRecord(*this);
        record.m_strGatewayErrorTime.Format("%d:%02d:%02d", 0, 0, 0);
        record.m_strGatewayErrorText = "No Error";
        record.m_nGatewayErrorCode = 0;
        record.m_nGatewayErrorNode = 0;
        record.m_strGatewayErrorCodeText = Shell().GetGatewayErrorText(0);
    }
    RuvCommandData data;
    return SendRuvCommand(*this, kGateway, 0x15, RuvParams{}.Set8(0, action), data,
                          ErrorInfoActionText(action));
}

bool CRuvProtocol::GetTime() {
    if (RuvIsOffline(*this)) GatewayRecord(*this).m_strGatewayTime = "Now";
    return SendRuvCommandWithoutData(*this, kGateway, 0x16);
}

bool CRuvProtocol::GetProfibusInfo() {
    if (RuvIsOffline(*this)) {
        CNode& record = GatewayRecord(*this);
        record.m_nProfibusAddress = 125;
        record.m_wProfibusInputSize = 64;
        record.m_wProfibusOutputSize = 64;
    }
    return SendRuvCommandWithoutData(*this, kGateway, 0x18);
}

bool CRuvProtocol::GetSubnetBaudRate() {
    if (RuvIsOffline(*this)) GatewayRecord(*this).m_nSubnetSpeed = 0;
    return SendRuvCommandWithoutData(*this, kGateway, 0x1C);
}

bool CRuvProtocol::GetSerialBaudRate() {
    if (RuvIsOffline(*this)) GatewayRecord(*this).m_nSerialBaud = 0;
    return SendRuvCommandWithoutData(*this, kGateway, 0x1E);
}

bool CRuvProtocol::GetDevicenetInfo() {
    if (RuvIsOffline(*this)) {
        CNode& record = GatewayRecord(*this);
        record.m_nDevicenetMacId = 63;
        record.m_nDevicenetBaud = 0;
    }
    return SendRuvCommandWithoutData(*this, kGateway, 0x1F);
}

bool CRuvProtocol::GetControllerConfiguration(u8 node) {
    if (!IsValidCommandNode(*this, node)) return false;
    if (RuvIsOffline(*this)) FillConfigurationPlaceholders(*this, node, Record(node));
    return SendRuvCommandWithoutData(*this, node, 0x33);
}

bool CRuvProtocol::GetControllerInfo(u8 node) {
    if (!IsValidCommandNode(*this, node)) return false;
    if (RuvIsOffline(*this)) FillInfoPlaceholders(*this, node, Record(node));
    return SendRuvCommandWithoutData(*this, node, 0x38);
}
