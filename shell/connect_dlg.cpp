/*
 * Lets the user pick a device type and the way to reach it, and keeps the choices per type in the
 * settings. DoModal prepares the dialog once; after that each choice of a type loads its stored
 * values and swaps the COM controls for the network ones or back. Members and controls are
 * separate copies that UpdateData moves in either direction, so a changed member shows only after
 * a call with FALSE. Connect and the network form of Backdoor both go through StoreChoices, which
 * validates before it saves anything or sets the results.
 */
#include "shell/connect_dlg.h"

#include "shell/about_texts.h"
#include "shell/latin1.h"

#include "link/app_state.h"
#include "link/shell_services.h"
#include "shell/com_port_probe.h"
#include "shell/ip_address_ctrl.h"
#include "shell/settings.h"
#include "shell/title_width.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

// The position is more than list order: it is the combo row, the number in the settings names and
// the device kind by which the connect flow picks its route. Entry 17, for example, is a TCP
// gateway here and is case 17 there, so inserting or moving an entry changes the meaning of stored
// settings and of that switch.
const ConnectDeviceType kConnectDeviceTypes[kConnectDeviceTypeCount] = {
    {"Vexa R-21", ConnectKind::Com},
    {"Vexa R-22", ConnectKind::Com},
    {"Vexa R-40 -Q3", ConnectKind::Com},
    {"Vexa R-40 -Q5", ConnectKind::Com},
    {"Vexa R-43", ConnectKind::Com},
    {"Vexa R-45", ConnectKind::Com},
    {"Vexa R-47 -Q6", ConnectKind::IndustrialEthernet},
    {"Vexa R-47 -Q7", ConnectKind::IndustrialEthernet},
    {"Vexa R-49 -Q9", ConnectKind::Com},
    {"Vexa S-40 -Q3", ConnectKind::Com},
    {"Vexa S-40 -Q5", ConnectKind::Com},
    {"Vexa S-47 -Q6", ConnectKind::IndustrialEthernet},
    {"Vexa S-47 -Q7", ConnectKind::IndustrialEthernet},
    {"Vexa N-GA-RS232", ConnectKind::Com},
    {"Vexa N-GA-DNT", ConnectKind::Com},
    {"Vexa N-GA-IND", ConnectKind::IndustrialEthernet},
    {"Vexa N-GA-PBS", ConnectKind::Com},
    {"Vexa N-GA-TCP", ConnectKind::TcpGateway},
    {"Vexa N-HA-IND", ConnectKind::IndustrialEthernet},
    {"Vexa N-HA-TCP", ConnectKind::TcpGateway},
    {"Vexa R-36", ConnectKind::Com},
    {"Vexa R-14", ConnectKind::Com},
    {"Vexa R-55-PB", ConnectKind::Com},
    {"Vexa R-55-PN", ConnectKind::Com},
};

// The range check precedes the table lookup, so -1 from an empty selection gives 0, just as a COM
// type does. Type 6 gives 50200 and type 17 gives 2101.
int DefaultTcpPort(int deviceType) {
    if (deviceType < 0 || deviceType >= kConnectDeviceTypeCount) return 0;
    switch (kConnectDeviceTypes[deviceType].kind) {
    case ConnectKind::IndustrialEthernet: return kIndustrialEthernetPort;
    case ConnectKind::TcpGateway: return kTcpGatewayPort;
    case ConnectKind::Com: break;
    }
    return 0;
}

namespace {

// The connect flow uses the row as an index into its rate table, and "Auto Detect" must stay at
// row 5, the value of kBaudAutoDetect.
constexpr const char* kBaudTexts[] = {"9600", "19200", "38400", "57600", "115200", "Auto Detect"};
constexpr const char* kDefaultIpParts[4] = {"192", "168", "253", "110"};
constexpr int kMaxPort = 65535;

// A plain decimal number of at most `max`; signs, blanks and other characters are refused.
bool ParseDecimal(const QString& text, int max, int& value) {
    // Five digits are enough for 65535 and keep the sum at 99999 or less, so it cannot overflow an
    // int. Leading zeros count as digits: "00110" is read as 110, while "000110" is refused. The
    // caller's value is written only on success.
    if (text.isEmpty() || text.size() > 5) return false;
    int number = 0;
    for (QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) return false;
        number = number * 10 + (ch.unicode() - '0');
    }
    if (number > max) return false;
    value = number;
    return true;
}

CString SettingName(const char* format, int deviceType) {
    return FormatText(format, deviceType);
}

// Parts count from 0 in the code and from 1 in the settings: part 0 of type 6 is
// "DeviceType6_IPAddress_Part1".
CString IpPartSettingName(int deviceType, int part) {
    return FormatText("DeviceType%d_IPAddress_Part%d", deviceType, part + 1);
}

// A stored part that is not an octet (edited by hand) gives the default, so the dialog never
// shows an address it would refuse.
CString StoredIpPart(int deviceType, int part) {
    int octet = 0;
    CString stored = GetProfileString(IpPartSettingName(deviceType, part), kDefaultIpParts[part]);
    if (!ParseDecimal(Latin1(stored).trimmed(), 255, octet)) return kDefaultIpParts[part];
    // Formatting the parsed number drops blanks and leading zeros, so a stored " 010" is shown as
    // "10".
    return FormatText("%d", octet);
}

QLabel* CentredText(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// Tries each text in the label itself and keeps the widest as the minimum, so the grid column does
// not move when a change of type swaps "Com" for "IP Address". The label is left empty until
// UpdateData(FALSE) fills it.
void SetWidthForTexts(QLabel& label, std::initializer_list<const char*> texts) {
    int width = 0;
    for (const char* text : texts) {
        label.setText(QString::fromLatin1(text));
        width = std::max(width, label.sizeHint().width());
    }
    label.clear();
    label.setMinimumWidth(width);
}

} // namespace

CConnectDlg::CConnectDlg(QWidget* parent) : QDialog(parent), m_fields(*this) {
    setObjectName("connectDlg");
    setWindowTitle("Quillmark Configuration Tool");
    BuildControls();
    DeclareFields();
}

void CConnectDlg::BuildControls() {
    auto* texts = new QVBoxLayout;
    texts->addWidget(CentredText("applicationName", kApplicationNameText, this));
    texts->addWidget(CentredText("version", kVersionText, this));
    texts->addWidget(CentredText("legalNotice", kLegalNoticeText, this));
    texts->addWidget(CentredText("maker", kMakerText, this));

    m_deviceType = new QComboBox(this);
    m_deviceType->setObjectName("deviceType");
    for (const auto& type : kConnectDeviceTypes)
        m_deviceType->addItem(QString::fromLatin1(type.name));
    m_deviceType->setMaxVisibleItems(kConnectDeviceTypeCount);

    m_label1 = new QLabel(this);
    m_label1->setObjectName("label1");
    m_label2 = new QLabel(this);
    m_label2->setObjectName("label2");

    m_comList = new QComboBox(this);
    m_comList->setObjectName("comPort");
    m_comList->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_baudList = new QComboBox(this);
    m_baudList->setObjectName("baud");
    for (const char* text : kBaudTexts)
        m_baudList->addItem(QString::fromLatin1(text));
    m_relist = new QPushButton("Relist Com Ports", this);
    m_relist->setObjectName("relistComPorts");
    // In a QDialog a focused button with autoDefault takes the Enter key; switching it off here
    // and on the other side buttons leaves Enter to Connect.
    m_relist->setAutoDefault(false);

    m_ipAddress = new CIpAddressCtrl(this);
    m_ipAddress->setObjectName("ipAddress");
    for (int part = 0; part < kIpAddressParts; ++part)
        m_ipPart[part] = m_ipAddress->Part(part);
    m_port = new QLineEdit(this);
    m_port->setObjectName("port");
    m_port->setMaxLength(5);
    m_port->setMaximumWidth(m_port->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12);

    m_offline = new QCheckBox("Offline Mode", this);
    m_offline->setObjectName("offlineMode");

    // Whichever transport the type uses, the dialog keeps room for the other's controls, so that
    // its size is the same for every type.
    for (QWidget* widget : {static_cast<QWidget*>(m_comList), static_cast<QWidget*>(m_baudList),
                            static_cast<QWidget*>(m_relist), static_cast<QWidget*>(m_ipAddress),
                            static_cast<QWidget*>(m_port)}) {
        QSizePolicy policy = widget->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        widget->setSizePolicy(policy);
    }
    SetWidthForTexts(*m_label1, {"Com", "IP Address"});
    SetWidthForTexts(*m_label2, {"Baud", "Port"});

    auto* grid = new QGridLayout;
    grid->addWidget(m_deviceType, 0, 0, 1, 3);
    grid->addWidget(m_label1, 1, 0);
    // The COM list and the address control share this cell, as the baud list and the port field
    // share the one below. OnSelchangeDeviceType must therefore show only one of each pair.
    grid->addWidget(m_comList, 1, 1);
    grid->addWidget(m_ipAddress, 1, 1);
    grid->addWidget(m_relist, 1, 2);
    grid->addWidget(m_label2, 2, 0);
    grid->addWidget(m_baudList, 2, 1);
    grid->addWidget(m_port, 2, 1, Qt::AlignLeft);
    grid->addWidget(m_offline, 3, 0, 1, 3);

    m_backdoor = new QPushButton("Backdoor", this);
    m_backdoor->setObjectName("backdoor");
    m_backdoor->setAutoDefault(false);
    m_backdoor->hide();
    auto* connect = new QPushButton("Connect", this);
    connect->setObjectName("connect");
    connect->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("cancel");
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_backdoor);
    buttons->addStretch();
    buttons->addWidget(connect);
    buttons->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(texts);
    layout->addLayout(grid);
    layout->addLayout(buttons);

    // The activated signal comes from a choice by the user, not from setting the index in code, so
    // the UpdateData(FALSE) at the end of the handler does not call the handler again.
    QObject::connect(m_deviceType, &QComboBox::activated, this, &CConnectDlg::OnSelchangeDeviceType);
    QObject::connect(m_relist, &QPushButton::clicked, this, &CConnectDlg::OnRelistComPorts);
    QObject::connect(m_backdoor, &QPushButton::clicked, this, &CConnectDlg::OnBackdoor);
    QObject::connect(connect, &QPushButton::clicked, this, &CConnectDlg::accept);
    QObject::connect(cancel, &QPushButton::clicked, this, &CConnectDlg::reject);
}

int CConnectDlg::DoModal() {
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CConnectDlg::OnInitDialog() {
    // A second DoModal on the same object keeps the choices already made instead of reading the
    // settings and probing the ports again.
    if (m_bInitialised) return;
    m_bInitialised = true;
    m_nDeviceType = GetProfileInt("SelectedDeviceType", 0);
    // A hand-edited number outside the list would select nothing and name no device kind.
    if (m_nDeviceType < 0 || m_nDeviceType >= kConnectDeviceTypeCount) m_nDeviceType = 0;
    m_bBackdoor = 0;
    // Puts the stored type into the combo box, because OnSelchangeDeviceType below takes the type
    // from there and not from the member.
    UpdateData(FALSE);

    // Probe, list, then type handler: the handler selects the stored COM port in the list, which
    // must already hold the ports found.
    ProbeComPorts();
    FillComList();
    OnSelchangeDeviceType();

    // Decided before FitWidth, so that a visible Backdoor button is counted in the width.
    m_backdoor->setVisible(App().m_bMaintenance != 0);
    FitWidth();
}

void CConnectDlg::FitWidth() {
    // Size hints are right only once the style has been applied and the layout recalculated, and
    // this can run before the dialog is first shown. The window is only ever widened, so a width
    // the user has dragged larger stays.
    ensurePolished();
    layout()->activate();
    const int width = std::max(layout()->totalSizeHint().width(), TitleBarWidth(*this));
    setMinimumWidth(width);
    if (this->width() < width) resize(width, height());
}

bool CConnectDlg::IsComType() const {
    // An index outside the table, such as -1 for no selection, answers false instead of being
    // looked up.
    return m_nDeviceType >= 0 && m_nDeviceType < kConnectDeviceTypeCount &&
           kConnectDeviceTypes[m_nDeviceType].kind == ConnectKind::Com;
}

// The names given here match the object names set in BuildControls, so a control must be renamed
// in both places. The line edits of the address parts belong to the address control.
void CConnectDlg::DeclareFields() {
    m_fields.Combo(m_nDeviceType, "deviceType", m_nDeviceType);
    m_fields.Combo(m_nComListIndex, "comPort", m_nComListIndex);
    m_fields.Combo(m_nBaudIndex, "baud", m_nBaudIndex);
    m_fields.Check(m_bOffline, "offlineMode", m_bOffline);
    // Zero is allowed here because the field is validated for COM types too, where it is hidden
    // and may hold 0; UpdateData refuses 0 for the network types.
    m_fields.UInt(m_nPort, "port", m_nPort).Range(0, kMaxPort);
    // No length limit on the parts: the address control takes a pasted address whole into the part
    // it lands in, then spreads it over the parts; each part is checked as 0..255 below.
    for (int part = 0; part < 4; ++part) {
        static const char* const kPartNames[4] = {"ipPart1", "ipPart2", "ipPart3", "ipPart4"};
        m_fields.Text(m_strIPAddressPart[part], kPartNames[part], m_strIPAddressPart[part]);
    }
    m_fields.Text(m_strLabel1, "label1", m_strLabel1);
    m_fields.Text(m_strLabel2, "label2", m_strLabel2);
}

bool CConnectDlg::UpdateData(BOOL bSaveAndValidate) {
    if (!m_fields.UpdateData(bSaveAndValidate)) return false;
    if (!bSaveAndValidate) return true;

    int octets[4] = {};
    // This also runs for COM types. Their hidden address parts pass, since OnSelchangeDeviceType
    // filled them with octets from StoredIpPart.
    for (int part = 0; part < 4; ++part) {
        if (!ParseDecimal(Latin1(m_strIPAddressPart[part]).trimmed(), 255, octets[part])) {
            Shell().MessageBox(FormatText("\"%s\" is not a valid entry. Please specify a value between 0 "
                                          "and 255 for each part of the IP address.",
                                          m_strIPAddressPart[part].GetString()));
            m_ipPart[part]->setFocus();
            m_ipPart[part]->selectAll();
            return false;
        }
    }
    // Port 0 reaches no device; the types on a COM port do not use the port.
    if (!IsComType() && m_nPort == 0) {
        Shell().MessageBox(DataPrompt::IntegerRange(1, kMaxPort));
        m_port->setFocus();
        m_port->selectAll();
        return false;
    }
    // The parts are rewritten only after every check has passed; " 001" becomes "1", so the
    // settings and the host text get plain numbers.
    for (int part = 0; part < 4; ++part)
        m_strIPAddressPart[part] = FormatText("%d", octets[part]);
    return true;
}

// Keeps the table next to the flags, as both are needed to turn a COM number into a path.
// FillComList must follow, or the list goes on showing the previous probe.
void CConnectDlg::ProbeComPorts() {
    m_comPortPaths = ProbeComPortTable(App());
}

void CConnectDlg::FillComList() {
    m_comList->clear();
    // Each entry carries its port number as data, because rows and numbers differ: with only COM1
    // and COM4 present, rows 0, 1 and 2 carry 0, 1 and 4.
    m_comList->addItem("Auto Detect", kComPortAutoDetect);
    for (int port = kFirstProbedComPort; port <= kLastProbedComPort; ++port) {
        if (!App().m_bComPortPresent[port] || std::size_t(port) > m_comPortPaths.size()) continue;
        CString text = FormatText("Com %d (%s)", port, m_comPortPaths[std::size_t(port) - 1].GetString());
        m_comList->addItem(Latin1(text), port);
    }
    // Qt selects the first entry added to an empty combo box, which would look like a choice of
    // Auto Detect. The caller selects a port afterwards if it has one.
    m_comList->setCurrentIndex(-1);
    m_nComListIndex = -1;
}

void CConnectDlg::SelectComPort(int port) {
    // A port missing from the list gives -1, which clears the selection.
    m_nComListIndex = m_comList->findData(port);
    m_comList->setCurrentIndex(m_nComListIndex);
}

int CConnectDlg::SelectedComPort() const {
    // Without this check an empty selection would convert to 0 and pass for Auto Detect.
    if (m_comList->currentIndex() < 0) return -1;
    return m_comList->currentData().toInt();
}

void CConnectDlg::OnSelchangeDeviceType() {
    m_nDeviceType = m_deviceType->currentIndex();
    // The current selections and the offline tick are fetched first, because the UpdateData(FALSE)
    // at the end writes all bound members back and would otherwise undo what the user has just
    // set.
    m_nComListIndex = m_comList->currentIndex();
    m_nBaudIndex = m_baudList->currentIndex();
    m_bOffline = m_offline->isChecked() ? TRUE : FALSE;
    for (int part = 0; part < 4; ++part)
        m_strIPAddressPart[part] = StoredIpPart(m_nDeviceType, part);

    const bool com = IsComType();
    m_comList->setVisible(com);
    m_baudList->setVisible(com);
    m_relist->setVisible(com);
    m_ipAddress->setVisible(!com);
    m_port->setVisible(!com);
    if (com) {
        m_strLabel1 = "Com";
        m_strLabel2 = "Baud";
        m_nBaudIndex = GetProfileInt(SettingName("DeviceType%d_BaudSelect", m_nDeviceType), 0);
        // Rows 0 to 5 are valid; any other stored number falls back to 9600.
        if (m_nBaudIndex < 0 || m_nBaudIndex > kBaudAutoDetect) m_nBaudIndex = 0;
        // A type that was never stored starts with COM1, if that port is present.
        m_nComPort = GetProfileInt(SettingName("DeviceType%d_ComSelect", m_nDeviceType), 1);
        SelectComPort(m_nComPort);
    } else {
        m_strLabel1 = "IP Address";
        m_strLabel2 = "Port";
        m_nPort = u32(DefaultTcpPort(m_nDeviceType));
    }
    UpdateData(FALSE);
}

void CConnectDlg::OnRelistComPorts() {
    // Remembers the text and not the row, since rows shift when ports come or go. The text
    // includes the path, so a COM number that now stands for another path is not selected again.
    const QString remembered = m_comList->currentIndex() >= 0 ? m_comList->currentText() : QString();
    ProbeComPorts();
    FillComList();
    if (!remembered.isEmpty()) {
        m_nComListIndex = m_comList->findText(remembered);
        m_comList->setCurrentIndex(m_nComListIndex);
    }
    FitWidth(); // a longer port path may have come
}

bool CConnectDlg::StoreChoices() {
    // Validation comes before the first write, so a refused entry leaves the settings and the
    // results as they were.
    if (!UpdateData(TRUE)) return false;
    WriteProfileInt("SelectedDeviceType", m_nDeviceType);
    for (int part = 0; part < 4; ++part)
        WriteProfileString(IpPartSettingName(m_nDeviceType, part), m_strIPAddressPart[part]);

    m_strHost = m_strIPAddressPart[0] + "." + m_strIPAddressPart[1] + "." + m_strIPAddressPart[2] + "." +
                m_strIPAddressPart[3];
    m_nDeviceKind = u8(m_nDeviceType);
    m_strDeviceTypeName = FromLatin1(m_deviceType->currentText());

    WriteProfileInt(SettingName("DeviceType%d_Port", m_nDeviceType), int(m_nPort));
    WriteProfileInt(SettingName("DeviceType%d_ComSelect", m_nDeviceType), m_nComPort);
    WriteProfileInt(SettingName("DeviceType%d_BaudSelect", m_nDeviceType), m_nBaudIndex);
    return true;
}

void CConnectDlg::accept() {
    // Must precede StoreChoices, which saves this number. No selection (-1) becomes 0, so when the
    // stored COM4 is gone and nothing else is picked, Connect scans for a port.
    m_nComPort = std::max(SelectedComPort(), kComPortAutoDetect);
    if (StoreChoices()) QDialog::accept();
}

void CConnectDlg::OnBackdoor() {
    // A hidden COM list still holds the selection of a serial type chosen before; the types reached
    // over TCP take the network way whatever it holds.
    const int port = IsComType() ? SelectedComPort() : -1;
    // Auto Detect names no single port to which the wake bytes could go.
    if (port == kComPortAutoDetect) {
        Shell().MessageBox("Please select a Com Port first.");
        return;
    }
    if (port < 0) {
        if (!StoreChoices()) return;
        m_bBackdoor = 1;
        // Calls the base class because the choices are already stored; the override would store
        // them a second time. The flag is set only after validation, so a refused entry leaves it
        // as it was.
        QDialog::accept();
        return;
    }
    // A number beyond the table gives an empty path, which SendServiceModeWake answers with
    // PortNotOpened without opening anything.
    const CString path =
        std::size_t(port) <= m_comPortPaths.size() ? m_comPortPaths[std::size_t(port) - 1] : "";
    // Sending holds this thread for about 100 ms. The dialog stays open afterwards, so the user
    // can go on to Connect.
    if (SendServiceModeWake(path) == WakeResult::WriteFailed)
        Shell().MessageBox(FormatText(
            "Error writing to Com %d - the connection has been lost, or the port no longer exists.", port));
}
