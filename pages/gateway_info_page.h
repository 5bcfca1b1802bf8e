#pragma once

// The "Configuration" page of a gateway or hub: what the device reports about itself, the
// notifications it sends, its name and clock, its error history, and the host link. The four page
// classes of the device families are this one page with their family's extra controls.

#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/page_base.h"

class CGatewayRun;
class CNode;
class QGroupBox;
class QLabel;
class QPushButton;

enum class GatewayInfoFamily {
    Serial,    // serial gateway: switch lines, serial baud, Close/Open Com
    DeviceNet, // DeviceNet gateway: serial baud, Close/Open Com, MAC ID and baud, "Start DeviceNet"
    Profibus,  // Profibus gateway: serial baud, Close/Open Com, station ID and sizes, "Start Profibus"
    Network, // industrial and TCP/IP gateways and hubs: switch lines, "Hub Only" boxes, Disconnect/Reconnect
};

// One box per bit of the notification-enable mask; bits 13 and 14 have none.
inline constexpr int kNotificationMaskBits = 16;
inline constexpr int kCommonNotificationBits = 9; // bits 0..8, on every page
inline constexpr int kErrorLoggingBit = 15;
// Set Name carries the name's length in one byte.
inline constexpr u32 kMaxGatewayNameLength = 255;

class CGatewayInfoPage : public CPropertyPage {
    Q_OBJECT
public:
    CGatewayInfoPage(GatewayInfoFamily family, const char* objectName, QWidget* parent = nullptr);

    void OnInitDialog() override;
    void RefreshFromNode() override;

    void OnGetInfo();
    void OnGetConfig();
    void OnSetConfig();
    void OnSetName();
    void OnSetTime();
    void OnClearErrorHistory();
    void OnGetErrorHistory();
    void OnCloseCom();   // the three COM pages: "Close Com" / "Open Com"
    void OnDisconnect(); // the network page: "Disconnect" / "Reconnect"
    void OnStartDevicenet();
    void OnStartProfibus();

    GatewayInfoFamily Family() const { return m_family; }
    // The info text of node as this family's page shows it.
    static CString BuildInfoText(const CNode& node, GatewayInfoFamily family);
    // Whether the page has a box for this bit of the mask.
    bool HasNotificationBox(int bit) const;

    // The page's fields, in the order of their exchange.
    BOOL m_abNotify[kNotificationMaskBits] = {};
    CString m_strInfoText; // shown as a table, not exchanged
    CString m_strName;
    int m_nSerialBaud = -1; // list index into the five serial rates
    int m_nMacId = -1;      // "0".."63", "Default"
    int m_nDevicenetBaud = -1;
    int m_nStationId = -1; // "-", "1".."125"
    u32 m_nInputSize = 0;
    u32 m_nOutputSize = 0;

private:
    bool IsComPage() const { return m_family != GatewayInfoFamily::Network; }
    void BuildControls();
    QWidget* BuildNotificationGroup();
    QWidget* BuildFieldbusGroup();
    void DeclareFields();
    void ShowInfoText();
    void ShowLinkButton();
    void SetNetworkConfig();
    void StartHostBus();
    // Set Config's serial baud step: the new rate to the device, then the port at that rate.
    void ChangeSerialBaud(CGatewayRun& run, int index);
    // Rebuilds the tree and refreshes the pages, as after a change the tree shows.
    void RefreshTreeAndPages();

    GatewayInfoFamily m_family;
    QLabel* m_pInfoText = nullptr;
    QPushButton* m_pLinkButton = nullptr;
    QGroupBox* m_pHubOnlyGroup = nullptr;
};
