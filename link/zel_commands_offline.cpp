// Direct builders that fill the addressed node record with placeholder values while the device is
// simulated (offline), so the pages have something to show without a controller.

#include "link/zel_commands_data.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "link/offline_placeholders.h"

#include <optional>

namespace {

constexpr u16 kPlaceholderFieldbusSize = 0x40;

// The kind of the current device, which the connect flow makes the connecting slot; the engine's
// own device stands in when no device is current.
std::optional<u8> CurrentDeviceKind(const CZelProtocol& engine) {
    if (g_pCurrentDevice) return g_pCurrentDevice->m_nKind;
    if (engine.m_pConnection && engine.m_pConnection->m_pDevice)
        return engine.m_pConnection->m_pDevice->m_nKind;
    return std::nullopt;
}

// Controller type of a simulated device by its kind; nothing for kinds that keep the held type.
std::optional<u8> SimulatedControllerType(u8 kind) {
    switch (kind) {
    case 0: return 3;
    case 1: return 4;
    case 2:
    case 3:
    case 4:
    case 5:
    case 8: return 2;
    case 9:
    case 10:
    case 97:
    case 98: return kControllerTypeUhf;
    case 20: return 12;
    case 21: return 1;
    case 22: return 14;
    case 23: return 13;
    default: return std::nullopt;
    }
}

// The controller-info placeholder differs: kind 4 keeps the held type, kinds 11 and 12 are UHF.
std::optional<u8> SimulatedInfoControllerType(u8 kind) {
    if (kind == 4) return std::nullopt;
    if (kind == 11 || kind == 12) return kControllerTypeUhf;
    return SimulatedControllerType(kind);
}

void FillConfigurationPlaceholders(const CZelProtocol& engine, CNode& record) {
    FillPlaceholderConfiguration(record);
    if (auto kind = CurrentDeviceKind(engine))
        if (auto type = SimulatedControllerType(*kind)) record.m_config.m_nControllerType = *type;
}

void FillInfoPlaceholders(CZelProtocol& engine, CNode& record) {
    FillPlaceholderIdentity(record);
    if (auto kind = CurrentDeviceKind(engine))
        if (auto type = SimulatedInfoControllerType(*kind)) record.m_config.m_nControllerType = *type;
    record.m_strShortKindName = GetControllerTypeName(record.m_config.m_nControllerType);
    for (const CString& line : PlaceholderInfoLines(record))
        engine.LogMiscInfo(line);
}

} // namespace

bool CZelProtocol::GetControllerConfiguration(u8 node) {
    CNode& record = ZelAddressedRecord(*this, node);
    if (ZelIsOffline(*this)) FillConfigurationPlaceholders(*this, record);
    ZelCommandData data;
    data.Put8(record.m_config.m_nControllerType);
    return SendZelCommand(*this, 0x37, data, CString());
}

bool CZelProtocol::GetControllerInfo(u8 node) {
    if (ZelIsOffline(*this)) FillInfoPlaceholders(*this, ZelAddressedRecord(*this, node));
    return SendZelCommandWithoutData(*this, 0x38);
}

bool CZelProtocol::GetControllerDevicenetInfo(u8 node) {
    if (ZelIsOffline(*this)) {
        CNode& record = ZelAddressedRecord(*this, node);
        record.m_nDevicenetMacId = 0x3F;
        record.m_nDevicenetBaud = 0;
        record.m_wProfibusInputSize = kPlaceholderFieldbusSize;
        record.m_wProfibusOutputSize = kPlaceholderFieldbusSize;
    }
    return SendZelCommandWithoutData(*this, 0x5B);
}

bool CZelProtocol::GetControllerProfibusInfo(u8 node) {
    if (ZelIsOffline(*this)) {
        CNode& record = ZelAddressedRecord(*this, node);
        record.m_nProfibusAddress = 0x7D;
        record.m_wProfibusInputSize = kPlaceholderFieldbusSize;
        record.m_wProfibusOutputSize = kPlaceholderFieldbusSize;
    }
    return SendZelCommandWithoutData(*this, 0x5D);
}

bool CZelProtocol::GetProfinetInfo(u8 node) {
    if (ZelIsOffline(*this)) {
        CNode& record = ZelAddressedRecord(*this, node);
        record.m_wProfibusInputSize = kPlaceholderFieldbusSize;
        record.m_wProfibusOutputSize = kPlaceholderFieldbusSize;
    }
    return SendZelCommandWithoutData(*this, 0x6E);
}
