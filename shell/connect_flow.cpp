// The connect flow: the user's choices in the connect dialog become a live connection in one of the
// 16 device slots, by TCP or by a scan of COM ports and baud rates.

#include "shell/connect_flow.h"

#include "link/controller_records.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "shell/com_port_scan_dlg.h"
#include "shell/connect_dlg.h"
#include "shell/main_frame.h"
#include "shell/network_window.h"
#include "shell/prop_view.h"
#include "shell/quillmark_app.h"

#include <iterator>
#include <vector>

namespace {

inline constexpr int kLastScannedComPort = kComPortTableSize - 1;

// How a device kind is reached, and so which of its node records is its own.
enum class ConnectRoute { None, TcpGateway, TcpController, ComGateway, ComController };

ConnectRoute RouteOf(u8 kind) {
    switch (kind) {
    case 15:
    case 17:
    case 18:
    case 19: return ConnectRoute::TcpGateway;
    case 6:
    case 7:
    case 11:
    case 12: return ConnectRoute::TcpController;
    case 13:
    case 14:
    case 16: return ConnectRoute::ComGateway;
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 20:
    case 21:
    case 22:
    case 23:
    case 97:
    case 98: return ConnectRoute::ComController;
    default: return ConnectRoute::None;
    }
}

constexpr u8 kConnected = 2;

} // namespace

std::optional<ConnectChoices> RunConnectDlg(QWidget* parent) {
    CConnectDlg dlg(parent);
    if (dlg.DoModal() != IDOK) return std::nullopt;
    ConnectChoices choices;
    choices.m_nDeviceKind = dlg.m_nDeviceKind;
    choices.m_strDeviceTypeName = dlg.m_strDeviceTypeName;
    choices.m_strHost = dlg.m_strHost;
    choices.m_nPort = dlg.m_nPort;
    choices.m_nComPort = dlg.m_nComPort;
    choices.m_nBaudIndex = dlg.m_nBaudIndex;
    choices.m_bOffline = dlg.m_bOffline == 1 ? 1 : 0;
    choices.m_bBackdoor = dlg.m_bBackdoor;
    return choices;
}

CDevice* CQuillmarkApp::FindFreeDevice() {
    for (int i = 0; i < kDeviceSlots; ++i)
        if (m_Devices[std::size_t(i)].m_nKind == kDeviceKindFree) return &m_Devices[std::size_t(i)];
    return nullptr;
}

CDevice* CQuillmarkApp::FindFirstUsedDevice() {
    for (int i = 0; i < kDeviceSlots; ++i)
        if (m_Devices[std::size_t(i)].m_nKind != kDeviceKindFree) return &m_Devices[std::size_t(i)];
    return nullptr;
}

// A failed attempt shows the dialog again until the user connects or cancels; a loop, so that any
// number of failures costs no stack.
void CQuillmarkApp::ConnectDevice() {
    while (ConnectOnce() == ConnectOutcome::Failed) {
    }
}

CQuillmarkApp::ConnectOutcome CQuillmarkApp::ConnectOnce() {
    OpenNetworkWindow();
    const std::optional<ConnectChoices> choices =
        m_runConnectDialog ? m_runConnectDialog(MainFrame()) : std::nullopt;
    if (!choices) return ConnectOutcome::Cancelled;

    CDevice* const slot = FindFreeDevice();
    if (!slot) {
        // Every slot holds a device: none of them may be taken over.
        Shell().MessageBox(kAllSlotsInUseText);
        return ConnectOutcome::NoFreeSlot;
    }
    CDevice* const previousDevice = g_pCurrentDevice;
    CNode* const previousNode = g_pCurrentNode;

    g_pCurrentDevice = slot;
    CDeviceConnection& connection = slot->m_connection;
    connection.m_pDevice = slot;
    connection.m_bOffline = choices->m_bOffline;
    slot->SetKind(choices->m_nDeviceKind);
    if (connection.m_bOffline) Shell().MessageBox(kOfflineModeText);

    u8 result = 0;
    switch (RouteOf(choices->m_nDeviceKind)) {
    case ConnectRoute::TcpGateway:
        slot->m_strPort = choices->m_strHost;
        g_pCurrentNode = &slot->m_aNodes[kGatewayNodeAddress];
        result = connection.ConnectTcp(choices->m_strHost, choices->m_nPort);
        break;
    case ConnectRoute::TcpController:
        connection.m_bBackdoorConnect = choices->m_bBackdoor;
        slot->m_strPort = choices->m_strHost;
        g_pCurrentNode = &slot->m_aNodes[kControllerNodeAddress];
        result = connection.ConnectTcp(choices->m_strHost, choices->m_nPort);
        break;
    case ConnectRoute::ComGateway:
        g_pCurrentNode = &slot->m_aNodes[kGatewayNodeAddress];
        result = ScanComPorts(*slot, *choices, true);
        break;
    case ConnectRoute::ComController:
        g_pCurrentNode = &slot->m_aNodes[kControllerNodeAddress];
        result = ScanComPorts(*slot, *choices, false);
        break;
    case ConnectRoute::None: break;
    }
    if (m_pComPortScanDlg) m_pComPortScanDlg->DestroyWindow();
    // The quiet flag belongs to the scan on this slot alone.
    connection.m_bQuiet = 0;

    if (result == kConnected) {
        ShowConnectedPages(g_pCurrentNode);
        return ConnectOutcome::Connected;
    }
    Shell().MessageBox(kUnableToConnectText);
    m_logFile.WriteLogFileLine(kUnableToConnectText);
    slot->m_nKind = kDeviceKindFree;
    // The pages still show what was current before; commands from them must not go to a free slot.
    if (g_pCurrentDevice == slot) {
        g_pCurrentDevice = previousDevice;
        g_pCurrentNode = previousNode;
    }
    // A probe reply drew the header and filled the pages for the slot just freed; both must show what
    // is current now.
    if (g_pPropView) {
        if (slot->m_hTreeItem) g_pPropView->RebuildTree(); // a reply during the attempt listed the slot
        g_pPropView->DrawHeader();
        if (g_pCurrentNode) g_pPropView->RefreshPages(g_pCurrentNode);
    }
    return ConnectOutcome::Failed;
}

u8 CQuillmarkApp::ScanComPorts(CDevice& slot, const ConnectChoices& choices, bool gateway) {
    CDeviceConnection& connection = slot.m_connection;
    // The scan keeps its own window alive: a connect started from the menu during one of its waits
    // replaces the application's window with a new one.
    m_pComPortScanDlg = std::make_shared<CComPortScanDlg>();
    const std::shared_ptr<CComPortScanDlg> scanDlg = m_pComPortScanDlg;
    scanDlg->show();

    int firstPort = choices.m_nComPort;
    int lastPort = choices.m_nComPort;
    if (choices.m_nComPort == kComPortAutoDetect) {
        firstPort = 1;
        lastPort = kLastScannedComPort;
        connection.m_bQuiet = 1;
    }
    if (firstPort < 1 || lastPort > kLastScannedComPort) return 0; // no such port: nothing is tried

    const bool autoBaud = choices.m_nBaudIndex == kBaudAutoDetect;
    if (!autoBaud && (choices.m_nBaudIndex < 0 || choices.m_nBaudIndex >= int(std::size(kBaudRates))))
        return 0;
    // An offline controller simulates its port, so any port of the range will do.
    const bool testPorts = gateway || !connection.m_bOffline;

    auto attempt = [&](int port, u32 baud) {
        scanDlg->m_strText = FormatText("Scanning Com%d (%d Baud)", port, int(baud));
        scanDlg->UpdateData(FALSE);
        scanDlg->repaint();
        slot.m_strPort = FormatText("Com%d", port);
        return connection.ConnectCom(u8(port), baud);
    };

    u8 result = 0;
    std::vector<int> portsInUse; // passed over: another connection holds them (an offline one too)
    for (int port = firstPort; port <= lastPort; ++port) {
        if (testPorts && m_bComPortInUse[port]) portsInUse.push_back(port);
        if (testPorts && (!m_bComPortPresent[port] || m_bComPortInUse[port])) continue;
        if (!autoBaud) {
            result = attempt(port, kBaudRates[choices.m_nBaudIndex]);
        } else {
            connection.m_bQuiet = 1;
            for (u32 baud : kBaudRates) {
                result = attempt(port, baud);
                if (result == 0 || result == kConnected || scanDlg->m_bStop) break;
            }
        }
        if (result == kConnected || scanDlg->m_bStop) break;
    }
    if (result != kConnected && !portsInUse.empty()) {
        connection.m_bQuiet = 0; // the scan is over; these lines are for the list too
        for (int port : portsInUse)
            Shell().AddMiscInfo(0, FormatText(kComPortInUseFormat, port));
    }
    return result;
}

void CQuillmarkApp::OpenNetworkWindow() {
    if (!m_pMainWnd || m_pMainWnd->NetworkWindow()) return;
    CNetworkFrame* window = m_pMainWnd->OpenNetworkWindow();
    window->setWindowTitle(QString());
    if (g_pPropView) g_pPropView->RefreshPages(g_pCurrentNode);
}

void CQuillmarkApp::ShowConnectedPages(CNode* node) {
    if (!g_pPropView) return;
    g_pPropView->ShowPagesForNode(node);
    g_pPropView->RefreshPages(node);
}
