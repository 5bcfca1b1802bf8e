#pragma once

#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/page_data.h"

#include <QDialog>

#include <vector>

class CIpAddressCtrl;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

inline constexpr int kConnectDeviceTypeCount = 24;
inline constexpr int kIndustrialEthernetPort = 50200;
inline constexpr int kTcpGatewayPort = 2101;
inline constexpr int kBaudAutoDetect = 5;
inline constexpr int kComPortAutoDetect = 0;

// How a device type of the connect dialog is reached.
enum class ConnectKind { Com, IndustrialEthernet, TcpGateway };

// The dialog's device types in list order; the index is the device kind.
struct ConnectDeviceType {
    const char* name;
    ConnectKind kind;
};
extern const ConnectDeviceType kConnectDeviceTypes[kConnectDeviceTypeCount];

// The TCP port proposed for a device type; 0 for the types on a COM port.
int DefaultTcpPort(int deviceType);

// What to connect to: the device type, then a COM port and baud rate or an IP address and port,
// and whether to simulate the device. Remembers the last choices per device type in the settings.
// At the maintenance level its Backdoor button wakes a controller on a COM port into service mode.
class CConnectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConnectDlg(QWidget* parent = nullptr);

    // IDOK or IDCANCEL.
    int DoModal();
    // Runs once, before the dialog is first shown: the settings, the port probe, the lists.
    void OnInitDialog();
    // FALSE: members to controls. TRUE: controls to members with validation; false (after a
    // message) when a value is refused.
    bool UpdateData(BOOL bSaveAndValidate);
    // Fills the application's COM port present flags for COM1..COM31.
    void ProbeComPorts();

    // Members bound to the controls.
    int m_nDeviceType = -1;   // 0..23, the device kind
    int m_nComListIndex = -1; // index in the COM list, -1 for none
    int m_nBaudIndex = -1;    // 0..4 = 9600..115200, 5 = Auto Detect
    BOOL m_bOffline = FALSE;
    u32 m_nPort = 0;
    CString m_strIPAddressPart[4];
    CString m_strLabel1;
    CString m_strLabel2;

    // Results, read by the connect flow after IDOK.
    u8 m_nDeviceKind = 0;
    CString m_strDeviceTypeName;
    CString m_strHost;  // the IP address as dotted decimal text
    int m_nComPort = 0; // COM port number, 0 = Auto Detect
    u8 m_bBackdoor = 0; // 1 when the Backdoor button ended the dialog

public slots:
    void accept() override; // Connect

private slots:
    void OnSelchangeDeviceType();
    void OnRelistComPorts();
    void OnBackdoor();

private:
    void BuildControls();
    void DeclareFields();
    void FillComList();
    // Wide enough for the title and the longest entry, the controls of every device type included.
    void FitWidth();
    void SelectComPort(int port);
    // Selected COM port: -1 for none, 0 for Auto Detect, else the port number.
    int SelectedComPort() const;
    bool IsComType() const;
    // Steps shared by Connect and the network Backdoor: validate, store the choices, set the results.
    bool StoreChoices();

    CDataExchange m_fields;
    bool m_bInitialised = false;
    std::vector<CString> m_comPortPaths; // the port table of the last probe; COM n is entry n - 1

    QComboBox* m_deviceType = nullptr;
    QComboBox* m_comList = nullptr;
    QComboBox* m_baudList = nullptr;
    QPushButton* m_relist = nullptr;
    QCheckBox* m_offline = nullptr;
    QPushButton* m_backdoor = nullptr;
    CIpAddressCtrl* m_ipAddress = nullptr;
    QLineEdit* m_ipPart[4] = {};
    QLineEdit* m_port = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
};
