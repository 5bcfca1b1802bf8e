// The handlers of the controller configuration page family.
#include "pages/controller_config_page.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/clock.h"
#include "platform/ctime.h"

#include <QCheckBox>

#include <iterator>

namespace {

// The low three bits of the interface byte hold the baud index; the other bits must survive a baud
// change.
constexpr u8 kBaudBits = 0x07;
constexpr u8 kControllerTypeR36 = 12;
constexpr u8 kDeviceKindProfinet = 8;
constexpr u8 kDeviceKindProfinetLegacy = 23;
constexpr u8 kDefaultSetting = 255; // the device's default DeviceNet MAC ID or baud, no Profibus station

// Refuses -1, which a list without a selection gives, and an index past the end of kBaudRates.
bool IsBaudIndex(int index) {
    return index >= 0 && index < int(std::size(kBaudRates));
}

} // namespace

// A copy of the page's fields, taken before the first send so that a refresh during a wait cannot
// change what the later commands carry. In the lists -1 means no selection, and the defaults stand
// for fields that the page's family does not have.
struct CControllerConfigPage::SetConfigValues {
    u8 tagType = 0;
    u32 start = 0;
    u32 length = 0;
    u8 delay = 0;
    u8 afi = 0;
    u8 acMode = 0;
    int baud = -1;
    int protocol = -1;
    int specialSw = -1;
    u8 macId = kDefaultSetting;
    u8 devicenetBaud = kDefaultSetting;
    u8 station = kDefaultSetting;
    u16 inputSize = 0;
    u16 outputSize = 0;
};

void CControllerConfigPage::OnGetInfo() {
    SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.GetControllerInfo(a); });
}

// On a DeviceNet or Profibus page this sends two requests, the family's settings first and then
// the general configuration.
void CControllerConfigPage::OnGetConfig() {
    if (m_traits.DeviceNetGroup())
        SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.GetControllerDevicenetInfo(a); });
    if (m_traits.ProfibusGroup())
        SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.GetControllerProfibusInfo(a); });
    SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.GetControllerConfiguration(a); });
}

// The node and connection are taken once: a reply or a click handled inside a wait may change the
// selection, and the rest of the sequence still belongs to the controller it began on.
void CControllerConfigPage::OnSetConfig() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    CDeviceConnection* connection = CurrentConnection();
    if (!node || !connection) return;

    SetConfigValues values;
    values.tagType = TagTypeCodeOfIndex(m_nTagType);
    values.start = m_nStart;
    values.length = m_nLength;
    values.delay = u8(m_nDelay);
    values.afi = u8(m_nAfi);
    values.acMode = u8(m_nAcMode);
    values.baud = m_nBaud;
    values.protocol = m_nProtocol;
    values.specialSw = m_nSpecialSw;
    if (m_traits.DeviceNetGroup()) {
        // List indexes 0 to 63 are the MAC IDs themselves. Index 64, the "Default" entry, and -1
        // both become 255.
        values.macId = m_nMacId >= 0 && m_nMacId <= 63 ? u8(m_nMacId) : kDefaultSetting;
        values.devicenetBaud =
            m_nDevicenetBaud >= 0 && m_nDevicenetBaud <= 2 ? u8(m_nDevicenetBaud) : kDefaultSetting;
    }
    if (m_traits.ProfibusGroup()) {
        values.station = m_nStationAddress >= 0 ? u8(m_nStationAddress) : kDefaultSetting;
        values.inputSize = u16(m_nInputSize);
        values.outputSize = u16(m_nOutputSize);
    }

    ControllerConfigBlock& config = node->m_config;
    config.m_nTagType = values.tagType;
    config.m_nCrDelay = values.delay;
    config.m_dwCrLength = values.length;
    config.m_dwCrStart = values.start;
    if (m_traits.eng) {
        config.m_nAfi = values.afi;
        config.m_nAcMode = values.acMode;
    }
    // The node takes a new baud index only once the controller has it; until then the interface
    // byte to send carries it.
    u8 sendInterface = config.m_nInterface;
    bool baudChanged = false;
    // A rate counts as changed only when a valid index is chosen and it differs from the one the
    // node holds. Otherwise the interface byte goes out as it was and the port is left alone.
    if (m_traits.SerialBaud() && IsBaudIndex(values.baud) &&
        (config.m_nInterface & kBaudBits) != values.baud) {
        baudChanged = true;
        // Replaces the baud bits and keeps the rest: 0x0A with index 4 gives 0x08 | 0x04 = 0x0C.
        sendInterface = u8((config.m_nInterface & ~kBaudBits) | values.baud);
    }

    // The last exit before anything is sent: a refused range stops the family settings as well as
    // the configuration.
    if (!node->CheckTagRange(values.start, values.length, TAG_RANGE_CONTINUOUS_READ)) return;

    if (m_traits.ProtocolLists()) {
        // For this type a list without a selection leaves the node's value as it is. For other
        // types the normal level clears both values, while the maintenance level keeps what the
        // node holds.
        if (config.m_nControllerType == kControllerTypeR36) {
            if (values.protocol >= 0) config.m_dwProtocol = u32(values.protocol);
            if (values.specialSw >= 0) node->m_nSpecialSw = u32(values.specialSw);
        } else if (!m_traits.eng) {
            config.m_dwProtocol = 0;
            node->m_nSpecialSw = 0;
        }
    }
    SendFamilySettings(*connection, *node, values);
    // The window is closed from elsewhere, for instance by the reply handler for Set Controller
    // Configuration. Offline no reply would come, so it is not opened.
    if (m_traits.PleaseWait() && !connection->m_bOffline)
        Shell().OpenPleaseWait("Configuring Controller... Please Wait...");

    const u8 address = node->m_nAddress;
    // The arguments come from the node record updated above, option bytes included. The interface
    // byte is the exception: it carries the new baud index before the record does.
    const bool sent = connection->SetControllerConfiguration(
        address, config.m_dwCrStart, config.m_dwCrLength, config.m_nCrDelay, config.m_nNodeAddress,
        config.m_nAfi, u8(config.m_dwProtocol), config.m_nTagType, config.m_nAcMode, sendInterface,
        config.m_nOptions1, u8(node->m_nSpecialSw), config.m_nOptions2, config.m_nControllerType,
        config.m_aVersion[0], config.m_aVersion[1], config.m_aVersion[2], config.m_aVersion[3]);
    if (sent && baudChanged) FollowBaudChange(*connection, *node, sendInterface);

    const u8 kind = node->m_nKind;
    if (m_traits.ProfinetPause() && (kind == kDeviceKindProfinet || kind == kDeviceKindProfinetLegacy))
        RunProfinetConfigurePause();
}

// Stores the family's values in the node record and sends them. The results of the sends are not
// looked at, so the general configuration follows in either case.
void CControllerConfigPage::SendFamilySettings(CDeviceConnection& connection, CNode& node,
                                               const SetConfigValues& values) {
    if (m_traits.DeviceNetGroup()) {
        node.m_nDevicenetMacId = values.macId;
        node.m_nDevicenetBaud = values.devicenetBaud;
        connection.SetControllerDevicenetInfo(node.m_nAddress, values.devicenetBaud, values.macId);
    }
    if (m_traits.ProfibusGroup()) {
        node.m_nProfibusAddress = values.station;
        node.m_wProfibusInputSize = values.inputSize;
        node.m_wProfibusOutputSize = values.outputSize;
        connection.SetControllerProfibusInfo(node.m_nAddress, values.station, values.inputSize,
                                             values.outputSize);
    }
}

// The workstation follows the controller to its new rate on the same port, but only once the
// controller has acknowledged the configuration that carries it: otherwise the link stays at the
// rate that still works. A port that will not open at the new rate is opened at the old one again.
void CControllerConfigPage::FollowBaudChange(CDeviceConnection& connection, CNode& node, u8 newInterface) {
    // Offline there is no acknowledgement to wait for, so the check applies to a live connection
    // only.
    if (!connection.m_bOffline && !node.m_bResponding) {
        Shell().AddMiscInfo(0,
                            FormatText("Baud rate kept at %u: the controller did not acknowledge the change",
                                       unsigned(connection.m_dwBaud)));
        return;
    }
    node.m_config.m_nInterface = newInterface;
    const u32 oldRate = connection.m_dwBaud;
    // The index was checked by OnSetConfig before it went into this byte: 0x0C & 0x07 = 4 picks
    // the fifth rate.
    const u32 newRate = kBaudRates[newInterface & kBaudBits];
    connection.CloseComHandle();
    // The port is closed during this pause, so no click, timer or socket event may run and try to
    // use it.
    PauseWithoutDispatch(kComReopenPauseMs);
    // The connection's rate is changed only after the port has opened, so after a failure it still
    // names the old rate, which is the one opened again. An old rate of 0 gives nothing to go back
    // to.
    if (connection.OpenCom(connection.m_nComPort, newRate))
        connection.m_dwBaud = newRate;
    else if (oldRate != 0)
        connection.OpenCom(connection.m_nComPort, oldRate);
    RefreshTreeAndPages();
}

void CControllerConfigPage::OnSetName() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node) return;
    const CString name = m_strName;
    // Stored before the send because the reply handler redraws the tree item from the node record.
    node->m_strName = name;
    if (m_traits.NameOnController()) {
        SendToCurrentNode([&name](CDeviceConnection& c, u8 a) { return c.SetControllerName(a, name); });
        return;
    }
    // Reached when the name is not kept on the controller: it is saved through the node, and the
    // tree is refreshed here since no reply will do it.
    node->SaveName(name);
    RefreshTreeAndPages();
}

void CControllerConfigPage::OnReset() {
    const CDeviceConnection* connection = CurrentConnection();
    if (!connection) return;
    if (m_traits.PleaseWait() && !connection->m_bOffline)
        Shell().OpenPleaseWait("Controller Resetting... Please Wait...");
    SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.ResetController(a); });
}

void CControllerConfigPage::OnUpdateSoftware() {
    if (!CurrentNode()) return;
    RunSoftwareUpdateDlg(this);
}

void CControllerConfigPage::OnSetInternalClock() {
    // Read once, so that all six parts belong to the same moment even when a minute or a year
    // turns over.
    const CTime now = CTime::GetCurrentTime();
    SendToCurrentNode([&now](CDeviceConnection& c, u8 a) {
        return c.SetControllerTime(a, u16(now.GetYear()), u8(now.GetMonth()), u8(now.GetDay()),
                                   u8(now.GetHour()), u8(now.GetMinute()), u8(now.GetSecond()));
    });
}

void CControllerConfigPage::OnCloseCom() {
    ToggleConnection();
}

void CControllerConfigPage::OnDisconnect() {
    ToggleConnection();
}

// "Close Com" / "Open Com" on a COM port, "Disconnect" / "Reconnect" over TCP: the same port or
// host again, without the connect dialog.
void CControllerConfigPage::ToggleConnection() {
    // Brings in the baud choice that a reopened port uses. A field that does not validate stops
    // the toggle.
    if (!UpdateData(TRUE)) return;
    CDeviceConnection* connection = CurrentConnection();
    if (!connection) return;
    const bool com = m_traits.ComButton();
    if (connection->m_bConnected) {
        if (com)
            connection->CloseCom();
        else
            connection->Disconnect();
    } else if (com) {
        // With no rate chosen the port opens at the rate it had.
        const u32 rate = IsBaudIndex(m_nBaud) ? kBaudRates[m_nBaud] : connection->m_dwBaud;
        // Only a result of 2 counts as connected here, whereas ConnectTcp below counts with any
        // result but 0.
        if (connection->ConnectCom(connection->m_nComPort, rate) == 2) connection->m_bConnected = 1;
    } else if (connection->ConnectTcp(connection->m_strHost, connection->m_nPort) != 0) {
        connection->m_bConnected = 1;
    }
    // Runs after a failed attempt too, so the button's caption follows the state that was reached.
    RefreshTreeAndPages();
}

void CControllerConfigPage::OnSetId() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node || !node->m_pDevice) return;
    const u8 to = u8(m_nNewNodeId);
    const CNode& target = node->m_pDevice->m_aNodes[to];
    // An ID is taken when it is the controller's own, or when its slot holds a node behind the
    // gateway that is not inactive. A slot of another kind counts as free.
    const bool inUse = to == node->m_nAddress ||
                       (target.m_nKind == kNodeKindBehindGateway && target.m_nStatus != NODE_INACTIVE);
    if (inUse) {
        RefuseInput(
            "newNodeId",
            FormatText("Subnet node ID %d is already in use. Please choose a free node ID.", int(to)));
        return;
    }
    SendToCurrentNode([to](CDeviceConnection& c, u8 a) { return c.MoveController(a, to); });
}

void CControllerConfigPage::SetOption1Bit(int bit) {
    SetOptionBit(false, bit);
}

void CControllerConfigPage::SetOption2Bit(int bit) {
    SetOptionBit(true, bit);
}

// Only the clicked box is taken: a field elsewhere on the page that does not validate must not
// leave the box and the node's bit telling different stories.
void CControllerConfigPage::SetOptionBit(bool secondByte, int bit) {
    if (bit < 0 || bit >= 8) return;
    QCheckBox* check = (secondByte ? m_pOption2 : m_pOption1)[bit];
    BOOL& value = (secondByte ? m_bOption2 : m_bOption1)[bit];
    value = check->isChecked() ? TRUE : FALSE;
    CNode* node = CurrentNode();
    if (!node) return;
    u8& byte = secondByte ? node->m_config.m_nOptions2 : node->m_config.m_nOptions1;
    if (value)
        byte = u8(byte | (1u << bit));
    else
        byte = u8(byte & ~(1u << bit));
}

void CControllerConfigPage::RefreshTreeAndPages() {
    Shell().RebuildTree();
    // The current node is read after the rebuild has returned, so the pages show whatever
    // selection it left.
    Shell().RefreshPages(g_pCurrentNode);
}
