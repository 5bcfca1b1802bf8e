// Connecting to a device: the COM probe and model check, the TCP connect outcome, and the start-up
// sequence of each device kind that fills the records the pages show.

#include "link/connection.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/ctime.h"

#include <chrono>
#include <iterator>
#include <thread>

namespace {

constexpr double kProbeSettleSeconds = 0.5;
constexpr double kProbeSeconds = 1.0;
constexpr double kGatewayClearSeconds = 5.0;
constexpr double kControllerClearSeconds = 10.0;
// After a TCP gateway's or hub's sequence the whole interface pauses this long, pumping nothing.
constexpr auto kGatewaySettleTime = std::chrono::milliseconds(1000);

// The rates whose index a serial gateway's Get Serial Baud Rate reports in the same field.

bool IsComGateway(u8 kind) {
    return kind == 13 || kind == 14 || kind == 16;
}
bool IsTcpGateway(u8 kind) {
    return kind == 15 || kind == 17 || kind == 18 || kind == 19;
}
bool IsIndustrialController(u8 kind) {
    return kind == 6 || kind == 7 || kind == 11 || kind == 12;
}

u8 OwnNodeAddress(u8 kind) {
    return kind >= 13 && kind <= 19 ? kGatewayNodeAddress : kControllerNodeAddress;
}

// Whether the controller type the device reported is the one its kind requires. Offline, the Profinet
// and Profibus R-55 kinds accept the types their placeholders give, so that their pages can be seen.
bool IsExpectedModel(u8 kind, u8 controllerType, bool offline) {
    switch (kind) {
    case 0: return controllerType == 3;
    case 1: return controllerType == 4;
    case 22: return controllerType == 2 || (offline && controllerType == 14);
    case 23: return controllerType == 2 || (offline && controllerType == 13);
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8: return controllerType == 2;
    case 9:
    case 10:
    case 11:
    case 12: return controllerType == kControllerTypeUhf;
    case 20: return controllerType == 12;
    case 21: return controllerType == 1 || controllerType == 9;
    default: return true; // gateways, hubs, 97 and 98 are not checked
    }
}

// The reads every gateway and hub start-up begins with, the clock set on the way.
void RunGatewayReads(CDeviceConnection& connection, const CTime& now) {
    connection.GetSoftwareVersion();
    connection.SetTime(now);
    connection.GetTime();
    connection.GetDipswitchSettings();
    connection.GetNotificationsSettings();
    connection.GetName();
    connection.GetClearErrorInfo(0);
    connection.GetSubnetBaudRate();
}

void RunComGatewaySequence(CDeviceConnection& connection, u8 kind, const CTime& now) {
    connection.m_dResponseTimeout = kGatewayClearSeconds;
    connection.ClearPendingResponsesForNode(kGatewayNodeAddress);
    connection.m_dResponseTimeout = kDefaultResponseTimeout;
    RunGatewayReads(connection, now);
    if (kind == 14) connection.GetDevicenetInfo();
    if (kind == 16) connection.GetProfibusInfo();
    connection.GetSerialBaudRate();
    connection.GetControllerList();
}

void RunDirectControllerSequence(CDeviceConnection& connection, u8 kind, CNode& own) {
    own.m_nStatus = NODE_HEALTHY;
    connection.GetControllerInfo(kControllerNodeAddress);
    if (kind == 23) own.m_config.m_nControllerType = 13;
    if (kind == 22) own.m_config.m_nControllerType = 14;
    if (kind == 5 || kind == 97) connection.GetControllerDevicenetInfo(kControllerNodeAddress);
    if (kind == 4 || kind == 22 || kind == 98) connection.GetControllerProfibusInfo(kControllerNodeAddress);
    if (kind == 8 || kind == 23) connection.GetProfinetInfo(kControllerNodeAddress);
    if (kind == 9 || kind == 10 || kind == 97 || kind == 98)
        connection.GetUhfConfiguration(kControllerNodeAddress);
    own.m_strName = own.LoadName();
}

void RunTcpGatewaySequence(CDeviceConnection& connection, const CTime& now) {
    RunGatewayReads(connection, now);
    connection.GetControllerList();
    // Replies that arrive meanwhile wait in the socket until the pump runs again.
    std::this_thread::sleep_for(kGatewaySettleTime);
}

void RunIndustrialControllerSequence(CDeviceConnection& connection, CNode& own) {
    own.m_nStatus = NODE_HEALTHY;
    connection.GetControllerConfiguration(kControllerNodeAddress);
    connection.GetControllerInfo(kControllerNodeAddress);
    // Version bytes 0 and 0: only the loader runs, which has no UHF settings to give.
    const u8* version = own.m_config.m_aVersion;
    if (own.m_config.m_nControllerType == kControllerTypeUhf && (version[0] != 0 || version[1] != 0))
        connection.GetUhfConfiguration(kControllerNodeAddress);
    own.m_strName = own.LoadName();
}

// Shows the connected device: pages, tree and status text, and the connect sound.
u8 FinishConnect(CDeviceConnection& connection, CNode& own) {
    // A peer that closed the connection during the sequence is shown as what it is.
    connection.m_bConnected = connection.m_bConnectionLost ? 0 : 1;
    Shell().RefreshPages(&own);
    Shell().RebuildTree();
    Shell().UpdateStatusText(&own, false);
    if (App().m_bSoundOn && connection.m_bConnected) Shell().PlaySound(SoundId::Wave242);
    return 2;
}

// A TCP device that connected but did not answer Clear Pending Responses is given up.
u8 RejectSilentDevice(CDeviceConnection& connection) {
    const CString text = "Device Connected, but not responding";
    Shell().AddMiscInfo(0, text);
    Shell().MessageBox(text);
    Shell().RemoveDevice(connection.m_pDevice);
    return 1;
}

} // namespace

u8 CDeviceConnection::ConnectCom(u8 port, u32 baud) {
    const CTime now = CTime::GetCurrentTime();
    const u8 kind = m_pDevice ? m_pDevice->m_nKind : kDeviceKindFree;
    CNode& own = NodeRecord(OwnNodeAddress(kind));
    m_nComPort = port;
    m_dwBaud = baud;
    for (u8 index = 0; index < std::size(kBaudRates); ++index)
        if (kBaudRates[index] == baud) own.m_nSerialBaud = index;

    if (!OpenCom(port, baud)) {
        LogMiscInfo(FormatText("Unable to Initialize Com%d", port));
        return 0;
    }
    LogMiscInfo(FormatText("Connecting to Com%d (%d Baud)", port, int(baud)));
    Delay(kProbeSettleSeconds);

    // The probe waits the whole second whatever arrives, so a slow device still gets counted.
    m_nWaitMode = WAIT_FIXED_DELAY;
    m_dResponseTimeout = kProbeSeconds;
    if (IsComGateway(kind))
        GetSoftwareVersion();
    else
        GetControllerConfiguration(kControllerNodeAddress);
    m_nWaitMode = WAIT_RESPONSE;
    m_dResponseTimeout = kDefaultResponseTimeout;

    const bool answered = m_bOffline || own.m_bResponse;
    if (!answered || !IsExpectedModel(kind, own.m_config.m_nControllerType, m_bOffline)) {
        CloseComHandle();
        if (!m_bQuiet) LogMiscInfo(FormatText("Connection failed to Com%d", port));
        return 1;
    }

    m_bQuiet = 0;
    LogMiscInfo(FormatText("Connection Successful to Com%d", port));
    if (IsComGateway(kind))
        RunComGatewaySequence(*this, kind, now);
    else
        RunDirectControllerSequence(*this, kind, own);
    return FinishConnect(*this, own);
}

u8 CDeviceConnection::OnConnect(u8 error) {
    const CTime now = CTime::GetCurrentTime();
    if (error != 0) {
        const CString text = "Connection Failed";
        LogMiscInfo(text);
        Shell().MessageBox(text);
        Shell().RebuildTree();
        Shell().UpdateStatusText(nullptr, false);
        Shell().RemoveDevice(m_pDevice);
        return 1;
    }
    LogMiscInfo("Connection Successful!");

    const u8 kind = m_pDevice ? m_pDevice->m_nKind : kDeviceKindFree;
    CNode& own = NodeRecord(OwnNodeAddress(kind));
    if (IsTcpGateway(kind)) {
        m_dResponseTimeout = kGatewayClearSeconds;
        ClearPendingResponsesForNode(kGatewayNodeAddress);
        m_dResponseTimeout = kDefaultResponseTimeout;
        if (!m_bOffline && !own.m_bResponding) return RejectSilentDevice(*this);
        RunTcpGatewaySequence(*this, now);
    } else if (IsIndustrialController(kind)) {
        if (m_bBackdoorConnect) {
            m_bBackdoorConnect = 0;
            m_dResponseTimeout = kDefaultResponseTimeout;
            CommandIdle(kControllerNodeAddress);
        }
        m_dResponseTimeout = kControllerClearSeconds;
        ClearPendingResponsesForNode(kControllerNodeAddress);
        m_dResponseTimeout = kDefaultResponseTimeout;
        if (!m_bOffline && !own.m_bResponding) return RejectSilentDevice(*this);
        RunIndustrialControllerSequence(*this, own);
    }
    // Any other kind has no TCP start-up sequence; it is shown as it stands.
    return FinishConnect(*this, own);
}
