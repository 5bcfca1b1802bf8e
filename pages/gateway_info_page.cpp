/*
 * Shows a gateway's or hub's version, last error and notification settings, and changes its name,
 * time, configuration and link. The family given to the constructor decides which controls exist,
 * which fields are declared and which commands go out, so HasNotificationBox, the Build methods
 * and DeclareFields must agree. RefreshFromNode turns the node record into fields, info text and
 * controls. The setters go back through UpdateData, copy values to locals where a reply could
 * change them, and send through a CGatewayRun, which stops sending once the device or link is
 * lost. After waits, the page is refreshed only if it still exists.
 */
#include "pages/gateway_info_page.h"

#include "link/connection.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "pages/gateway_commands.h"
#include "platform/ctime.h"
#include "shell/latin1.h"
#include "shell/page_controls.h"
#include "shell/themes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>
#include <optional>

namespace {

// One check box: its bit in the notification mask, the control name the field binds to, and the
// text shown.
struct NotificationBox {
    int bit;
    const char* name;
    const char* caption;
};

// Entry i describes bit i, starting at 0. HasNotificationBox accepts each bit below
// kCommonNotificationBits, so a bit added there needs an entry here or its field gets no name.
constexpr NotificationBox kCommonBoxes[kCommonNotificationBits] = {
    {0, "notifyNodeHealthy", "Node Healthy"},
    {1, "notifyNodeHasProblem", "Node Has Problem"},
    {2, "notifyNodeStopped", "Node Stopped Responding"},
    {3, "notifyNodeDeactivated", "Node Deactivated"},
    {4, "notifyNodeMissedPoll", "Node Missed Poll"},
    {5, "notifyAddressConflict", "Node Address Conflict"},
    {6, "notifyConfigFailure", "Node Configuration Failure"},
    {7, "notifyTagPresent", "Tag Presence At Node"},
    {8, "notifyNoTagPresent", "No Tag Presence At Node"},
};
// These bits must match the 9 to 12 range written out in HasNotificationBox.
constexpr NotificationBox kHubBoxes[] = {
    {9, "notifyInputSet", "Input Set"},
    {10, "notifyInputCleared", "Input Cleared"},
    {11, "notifyOutputSet", "Output Set"},
    {12, "notifyOutputCleared", "Output Cleared"},
};
constexpr NotificationBox kErrorLoggingBox = {kErrorLoggingBit, "notifyErrorLogging", "Error Logging"};

// Null means the bit has no box; DeclareFields asks HasNotificationBox first and so does not pass
// a null name on.
const char* NotificationBoxName(int bit) {
    for (const NotificationBox& box : kCommonBoxes)
        if (box.bit == bit) return box.name;
    for (const NotificationBox& box : kHubBoxes)
        if (box.bit == bit) return box.name;
    return bit == kErrorLoggingBit ? kErrorLoggingBox.name : nullptr;
}

constexpr int kDefaultMacIdEntry = 64;    // "Default" after "0".."63"
constexpr int kDefaultDevicenetEntry = 3; // "Default" after "125K", "250K", "500K"
constexpr u8 kMaxDevicenetMacId = 63;
constexpr u8 kMaxDevicenetBaud = 2;
// Written when the list selection is not an explicit ID or rate. Being above both maximums, it
// shows again as "Default" on the next refresh.
constexpr u8 kDeviceDefault = 255;
constexpr int kMaxProfibusStation = 125;
constexpr u32 kMaxProfibusSize = 255; // Set Profibus Info carries each size in one byte
constexpr int kInfoTextLines = 10;

constexpr u8 kSwitchRunMode = 0x01;
constexpr u8 kSwitch3 = 0x04;

// The three requests share one command, and this argument picks between them.
constexpr u8 kGetLastError = 0;
constexpr u8 kGetErrorHistory = 1;
constexpr u8 kClearErrorHistory = 2;

bool IsBaudIndex(int index) {
    return index >= 0 && index < int(std::size(kBaudRates));
}

// Turns a link's rate in baud back into a table index; a rate that is not in the table gives no
// value, which the caller must handle.
std::optional<int> BaudIndexOf(u32 rate) {
    for (int index = 0; index < int(std::size(kBaudRates)); ++index)
        if (kBaudRates[index] == rate) return index;
    return std::nullopt;
}

const char* OnOff(bool on) {
    return on ? "On\n" : "Off\n";
}

// The info text's lines are cells separated by runs of tabs; a table lines them up in any font.
QString InfoTextHtml(const CString& text) {
    QStringList lines = Latin1(text).split(QLatin1Char('\n'));
    // A text ending in a newline splits into one extra empty piece, which would add a blank row at
    // the bottom.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.pop_back();
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    for (const QString& line : lines) {
        html += QStringLiteral("<tr>");
        const QStringList cells = line.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
        // A leading tab would vanish with the empty parts, so it becomes one empty cell. The
        // Switch 3 line, which starts with three tabs, gives an empty cell, the name and On or
        // Off, in line with the Switch 1 row above.
        if (line.startsWith(QLatin1Char('\t'))) html += QStringLiteral("<td></td>");
        // An empty line gets a space cell, because a row without content would collapse and lose
        // the height BuildInfoText pads for.
        if (cells.isEmpty()) html += QStringLiteral("<td>&nbsp;</td>");
        // Escaping makes a version or error text with angle brackets show as it is instead of
        // being read as rich text.
        for (const QString& cell : cells)
            html += QStringLiteral("<td style=\"padding-right:14px\">%1</td>")
                        .arg(cell.trimmed().toHtmlEscaped());
        html += QStringLiteral("</tr>");
    }
    return html + QStringLiteral("</table>");
}

} // namespace

CGatewayInfoPage::CGatewayInfoPage(GatewayInfoFamily family, const char* objectName, QWidget* parent)
    : CPropertyPage("Configuration", objectName, parent), m_family(family) {
    // The family is already set here, and both calls depend on it; the controls come first because
    // the fields name them.
    BuildControls();
    DeclareFields();
}

// The single rule for which bits this page owns: bit 10 is true for Network and false for the
// other families.
bool CGatewayInfoPage::HasNotificationBox(int bit) const {
    if (bit >= 0 && bit < kCommonNotificationBits) return true;
    if (m_family != GatewayInfoFamily::Network) return false;
    return (bit >= 9 && bit <= 12) || bit == kErrorLoggingBit;
}

void CGatewayInfoPage::BuildControls() {
    using Handler = void (CGatewayInfoPage::*)();
    const bool network = m_family == GatewayInfoFamily::Network;
    auto* columns = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    columns->addLayout(left, 1);

    QGroupBox* info = MakeGroup(this, "infoGroup", network ? "Gateway/Hub Info" : "Gateway Info");
    auto* infoLayout = new QVBoxLayout(info);
    m_pInfoText = MakeLabel(info, "infoText", "");
    m_pInfoText->setTextFormat(Qt::RichText);
    m_pInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pInfoText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ten rows, each with 2 pixels for the table's cell padding of 1 above and below: a line
    // spacing of 15 gives (15 + 2) * 10 + 6 = 176 pixels.
    m_pInfoText->setMinimumHeight((m_pInfoText->fontMetrics().lineSpacing() + 2) * kInfoTextLines + 6);
    m_pInfoText->setAutoFillBackground(true);
    m_pInfoText->setContentsMargins(4, 2, 4, 2);
    SetThemeRole(m_pInfoText, ThemeRole::PageInfoText);
    infoLayout->addWidget(m_pInfoText);
    left->addWidget(info);

    left->addWidget(BuildNotificationGroup());

    auto* row = new QHBoxLayout;
    QGroupBox* nameGroup = MakeGroup(this, "nameGroup", "Name");
    auto* nameLayout = new QHBoxLayout(nameGroup);
    nameLayout->addWidget(MakeEdit(nameGroup, "name"));
    row->addWidget(nameGroup, 1);
    // DeclareFields asks the same question, so the serialBaud field exists just where its list
    // does.
    if (IsComPage()) {
        QGroupBox* serial =
            MakeGroup(this, "serialGroup", m_family == GatewayInfoFamily::Profibus ? "Serial" : "Serial:");
        auto* serialLayout = new QHBoxLayout(serial);
        serialLayout->addWidget(MakeLabel(serial, "serialBaudLabel", "Baud:"));
        serialLayout->addWidget(
            MakeCombo(serial, "serialBaud", {"9600", "19200", "38400", "57600", "115200"}));
        row->addWidget(serial);
    }
    left->addLayout(row);
    // Null for the Serial and Network families, which have no fieldbus group.
    if (QWidget* fieldbus = BuildFieldbusGroup()) left->addWidget(fieldbus);
    left->addStretch(1);

    auto* buttons = new QVBoxLayout;
    columns->addLayout(buttons);
    auto add = [&](const char* name, const char* text, Handler handler) {
        QPushButton* button = MakeButton(this, name, text);
        buttons->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return button;
    };
    add("setName", "Set Name", &CGatewayInfoPage::OnSetName);
    add("getInfo", "Get Info", &CGatewayInfoPage::OnGetInfo);
    QPushButton* clearHistory =
        add("clearErrorHistory", "Clear Error History", &CGatewayInfoPage::OnClearErrorHistory);
    add("getConfig", "Get Config", &CGatewayInfoPage::OnGetConfig);
    add("setConfig", "Set Config", &CGatewayInfoPage::OnSetConfig);
    add("setTime", "Set Time", &CGatewayInfoPage::OnSetTime);
    if (network) {
        // One member serves both kinds of link, so ShowLinkButton can relabel whichever button the
        // family has.
        m_pLinkButton = add("disconnect", "Disconnect", &CGatewayInfoPage::OnDisconnect);
        // The network page offers neither error-history button.
        add("getErrorHistory", "Get Error History", &CGatewayInfoPage::OnGetErrorHistory)->hide();
        clearHistory->hide();
    } else {
        m_pLinkButton = add("closeCom", "Close Com", &CGatewayInfoPage::OnCloseCom);
    }
    buttons->addStretch(1);
}

QWidget* CGatewayInfoPage::BuildNotificationGroup() {
    QGroupBox* group = MakeGroup(this, "notificationGroup", "Notification Messages:");
    auto* layout = new QVBoxLayout(group);
    auto* grid = new QGridLayout;
    constexpr int kColumns = 3;
    // Fills the grid column by column, three to a column: bit 4 goes to row 1, column 1.
    for (int i = 0; i < kCommonNotificationBits; ++i)
        grid->addWidget(MakeCheck(group, kCommonBoxes[i].name, kCommonBoxes[i].caption), i % kColumns,
                        i / kColumns);
    layout->addLayout(grid);
    if (m_family != GatewayInfoFamily::Network) return group;

    m_pHubOnlyGroup = MakeGroup(group, "hubOnlyGroup", "Hub Only");
    auto* hubLayout = new QGridLayout(m_pHubOnlyGroup);
    for (int i = 0; i < int(std::size(kHubBoxes)); ++i)
        hubLayout->addWidget(MakeCheck(m_pHubOnlyGroup, kHubBoxes[i].name, kHubBoxes[i].caption), 0, i);
    layout->addWidget(m_pHubOnlyGroup);
    // Hidden but still created, so that the error logging bit has a control to pass through and
    // SetNetworkConfig sends back the value last read.
    MakeCheck(group, kErrorLoggingBox.name, kErrorLoggingBox.caption)->hide();
    return group;
}

QWidget* CGatewayInfoPage::BuildFieldbusGroup() {
    using Handler = void (CGatewayInfoPage::*)();
    auto startButton = [this](QWidget* parent, const char* name, const char* text, Handler handler) {
        QPushButton* button = MakeButton(parent, name, text);
        connect(button, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return button;
    };
    if (m_family == GatewayInfoFamily::DeviceNet) {
        QGroupBox* group = MakeGroup(this, "devicenetGroup", "DeviceNet");
        auto* layout = new QHBoxLayout(group);
        QComboBox* macId = MakeCombo(group, "macId", {});
        // Adding the IDs in order makes the list index equal the ID, 0 to 63, with "Default"
        // landing at index 64.
        for (int id = 0; id <= kMaxDevicenetMacId; ++id)
            macId->addItem(QString::number(id));
        macId->addItem(QStringLiteral("Default"));
        layout->addWidget(MakeLabel(group, "macIdLabel", "ID:"));
        layout->addWidget(macId);
        layout->addSpacing(12);
        layout->addWidget(MakeLabel(group, "devicenetBaudLabel", "Baud:"));
        layout->addWidget(MakeCombo(group, "devicenetBaud", {"125K", "250K", "500K", "Default", ""}));
        layout->addStretch(1);
        layout->addWidget(
            startButton(group, "startDevicenet", "Start DeviceNet", &CGatewayInfoPage::OnStartDevicenet));
        return group;
    }
    if (m_family == GatewayInfoFamily::Profibus) {
        QGroupBox* group = MakeGroup(this, "profibusGroup", "Profibus");
        auto* layout = new QHBoxLayout(group);
        // The dash takes index 0, so that index and station number agree from 1 to 125.
        QComboBox* station = MakeCombo(group, "stationId", {"-"});
        for (int id = 1; id <= kMaxProfibusStation; ++id)
            station->addItem(QString::number(id));
        layout->addWidget(MakeLabel(group, "stationIdLabel", "ID:"));
        layout->addWidget(station);
        for (auto [label, name, text] : {std::tuple{"inputSizeLabel", "inputSize", "In Size:"},
                                         std::tuple{"outputSizeLabel", "outputSize", "Out Size:"}}) {
            layout->addSpacing(12);
            layout->addWidget(MakeLabel(group, label, text));
            QLineEdit* edit = MakeEdit(group, name);
            edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
            layout->addWidget(edit);
        }
        layout->addStretch(1);
        layout->addWidget(
            startButton(group, "startProfibus", "Start Profibus", &CGatewayInfoPage::OnStartProfibus));
        return group;
    }
    return nullptr;
}

void CGatewayInfoPage::DeclareFields() {
    for (int bit = 0; bit < kNotificationMaskBits; ++bit)
        if (HasNotificationBox(bit)) Fields().Check(m_abNotify[bit], NotificationBoxName(bit), FALSE);
    Fields().Text(m_strName, "name", "").MaxChars(kMaxGatewayNameLength);
    if (IsComPage()) Fields().Combo(m_nSerialBaud, "serialBaud", -1);
    if (m_family == GatewayInfoFamily::DeviceNet) {
        Fields().Combo(m_nMacId, "macId", -1);
        Fields().Combo(m_nDevicenetBaud, "devicenetBaud", -1);
    }
    if (m_family == GatewayInfoFamily::Profibus) {
        Fields().Combo(m_nStationId, "stationId", -1);
        // The range keeps the size within the single byte the command has for it, so the u16 casts
        // in OnSetConfig lose nothing.
        Fields().UInt(m_nInputSize, "inputSize", 0).Range(0, kMaxProfibusSize);
        Fields().UInt(m_nOutputSize, "outputSize", 0).Range(0, kMaxProfibusSize);
    }
}

// Builds the text from the record alone, with tabs between cells. InfoTextHtml turns these into
// table columns, so the number of tabs in a run does not matter, but a leading one does.
CString CGatewayInfoPage::BuildInfoText(const CNode& node, GatewayInfoFamily family) {
    CString text = "S/W Version:\t\t" + node.m_strSoftwareVersion + "\n";
    if (family == GatewayInfoFamily::Serial || family == GatewayInfoFamily::Network) {
        text += "Switch Settings: \t\t";
        text += "Switch 1 (Run Mode)\t\t";
        text += OnOff(node.m_nSwitches & kSwitchRunMode);
        // Only an industrial gateway on the Network page has switch 3 labelled for a use;
        // elsewhere it reads unused, though its position is still shown.
        const bool resetIp = family == GatewayInfoFamily::Network && node.IsIndustrial();
        text += resetIp ? "\t\t\tSwitch 3 (Reset IP)\t\t" : "\t\t\tSwitch 3 (Unused)\t\t";
        text += OnOff(node.m_nSwitches & kSwitch3);
    }
    text += "Subnet Speed:\t\t";
    // A speed outside the five rates is shown as the code the device reported.
    if (IsBaudIndex(node.m_nSubnetSpeed))
        text += FormatText("%d", int(kBaudRates[node.m_nSubnetSpeed])) + " Baud\n";
    else
        text += FormatText("Unknown (Baud Code=%d)\n", node.m_nSubnetSpeed);
    text += "Last Date and Time:\t" + node.m_strGatewayTime + "\n";
    // Decided by the text, not the code. Both branches add four lines: three blank ones plus the
    // code, or code, node, detail and time.
    if (node.m_strGatewayErrorCodeText == "No Error") {
        // Three empty lines keep the text's height.
        text += "\n\n\n";
        text += "Last Error Code:\t\t" + node.m_strGatewayErrorCodeText + "\n";
    } else {
        text += "Last Error Code:\t\t" + FormatText("0x%02X", node.m_nGatewayErrorCode) + " (" +
                node.m_strGatewayErrorCodeText + ")\n";
        text += "Last Error Node:\t\t" + FormatText("%d", node.m_nGatewayErrorNode) + "\n";
        text += "Last Error Detail:\t\t\"" + node.m_strGatewayErrorText + "\"\n";
        text += "Last Error Time:\t\t" + node.m_strGatewayErrorTime + "\n";
    }
    return text;
}

void CGatewayInfoPage::OnInitDialog() {
    // The fields may still hold another device's values: the page shows the current node from the
    // first, also when a reply is handled before the page set has been refreshed.
    if (CurrentNode() && !CurrentNode()->IsController()) {
        RefreshFromNode();
        return;
    }
    // Reached without a node or with a controller selected: the page then shows its stored info
    // text and a link caption, and reads no record.
    CPropertyPage::OnInitDialog();
    ShowLinkButton();
    ShowInfoText();
}

void CGatewayInfoPage::RefreshFromNode() {
    const CNode* node = CurrentNode();
    if (!node || node->IsController()) return;
    m_strName = node->m_strName;
    m_strInfoText = BuildInfoText(*node, m_family);
    // Bits without a box are skipped. A mask of 0x0102 ticks bits 1 and 8, "Node Has Problem" and
    // "No Tag Presence At Node".
    for (int bit = 0; bit < kNotificationMaskBits; ++bit)
        if (HasNotificationBox(bit)) m_abNotify[bit] = (node->m_wNotificationMask >> bit) & 1 ? TRUE : FALSE;
    if (IsComPage()) m_nSerialBaud = IsBaudIndex(node->m_nSerialBaud) ? node->m_nSerialBaud : -1;
    if (m_family == GatewayInfoFamily::DeviceNet) {
        // ID 5 selects entry 5, while 255, like anything above 63, selects "Default" at 64.
        m_nMacId =
            node->m_nDevicenetMacId <= kMaxDevicenetMacId ? node->m_nDevicenetMacId : kDefaultMacIdEntry;
        m_nDevicenetBaud =
            node->m_nDevicenetBaud <= kMaxDevicenetBaud ? node->m_nDevicenetBaud : kDefaultDevicenetEntry;
    }
    if (m_family == GatewayInfoFamily::Profibus) {
        // A station outside 1..125 shows as "-".
        const int station = node->m_nProfibusAddress;
        m_nStationId = station >= 1 && station <= kMaxProfibusStation ? station : 0;
        m_nInputSize = node->m_wProfibusInputSize;
        m_nOutputSize = node->m_wProfibusOutputSize;
    }
    // Null except in the Network family, which alone builds the group.
    if (m_pHubOnlyGroup) m_pHubOnlyGroup->setEnabled(node->IsHub());
    // The fields are now current even if the window does not exist yet; what follows touches the
    // controls.
    if (!IsWindowCreated()) return;
    ShowLinkButton();
    UpdateData(FALSE);
    // The info text is a label and not a declared field, so UpdateData does not carry it.
    ShowInfoText();
}

void CGatewayInfoPage::ShowInfoText() {
    m_pInfoText->setText(InfoTextHtml(m_strInfoText));
}

void CGatewayInfoPage::ShowLinkButton() {
    const CDeviceConnection* connection = CurrentConnection();
    const bool connected = connection && connection->m_bConnected;
    if (m_family == GatewayInfoFamily::Network)
        m_pLinkButton->setText(connected ? QStringLiteral("Disconnect") : QStringLiteral("Reconnect"));
    else
        m_pLinkButton->setText(connected ? QStringLiteral("Close Com") : QStringLiteral("Open Com"));
}

void CGatewayInfoPage::RefreshTreeAndPages() {
    Shell().RebuildTree();
    Shell().RefreshPages(g_pCurrentNode);
}

void CGatewayInfoPage::OnGetInfo() {
    // Each wait below handles events in which the page can be deleted, so the refresh at the end
    // needs this pointer.
    QPointer<CGatewayInfoPage> self(this);
    CGatewayRun run;
    if (!run) return;
    // Each request is sent only while the device is usable, so a link lost at one skips the rest
    // and the refresh shows what did arrive.
    run.Send([](CDeviceConnection& c) { c.GetSoftwareVersion(); });
    run.Send([](CDeviceConnection& c) { c.GetName(); });
    run.Send([](CDeviceConnection& c) { c.GetDipswitchSettings(); });
    run.Send([](CDeviceConnection& c) { c.GetTime(); });
    run.Send([](CDeviceConnection& c) { c.GetClearErrorInfo(kGetLastError); });
    run.Send([](CDeviceConnection& c) { c.GetSubnetBaudRate(); });
    if (self) RefreshTreeAndPages();
}

void CGatewayInfoPage::OnGetConfig() {
    QPointer<CGatewayInfoPage> self(this);
    CGatewayRun run;
    if (!run) return;
    run.Send([](CDeviceConnection& c) { c.GetNotificationsSettings(); });
    run.Send([](CDeviceConnection& c) { c.GetSubnetBaudRate(); });
    // The network page ends here: the subnet speed shows at the next refresh.
    if (m_family == GatewayInfoFamily::Network) return;
    if (m_family != GatewayInfoFamily::Serial) run.Send([](CDeviceConnection& c) { c.GetSerialBaudRate(); });
    if (m_family == GatewayInfoFamily::DeviceNet)
        run.Send([](CDeviceConnection& c) { c.GetDevicenetInfo(); });
    if (m_family == GatewayInfoFamily::Profibus) run.Send([](CDeviceConnection& c) { c.GetProfibusInfo(); });
    if (self) RefreshTreeAndPages();
}

void CGatewayInfoPage::OnSetName() {
    if (!UpdateData(TRUE)) return;
    CGatewayRun run;
    if (!run) return;
    // A copy, because a refresh while the command waits can rewrite m_strName.
    const CString name = m_strName;
    run.Record().m_strName = name;
    run.Send([&name](CDeviceConnection& c) { c.SetName(name); });
}

void CGatewayInfoPage::OnSetTime() {
    CGatewayRun run;
    run.Send([](CDeviceConnection& c) { c.SetTime(CTime::GetCurrentTime()); });
}

void CGatewayInfoPage::OnClearErrorHistory() {
    CGatewayRun run;
    run.Send([](CDeviceConnection& c) { c.GetClearErrorInfo(kClearErrorHistory); });
}

void CGatewayInfoPage::OnGetErrorHistory() {
    CGatewayRun run;
    run.Send([](CDeviceConnection& c) { c.GetClearErrorInfo(kGetErrorHistory); });
}

void CGatewayInfoPage::OnSetConfig() {
    // The Network family has more mask bits and sends the mask even when unchanged, so it has its
    // own path.
    if (m_family == GatewayInfoFamily::Network) {
        SetNetworkConfig();
        return;
    }
    if (!UpdateData(TRUE)) return;
    QPointer<CGatewayInfoPage> self(this);
    CGatewayRun run;
    if (!run) return;
    // Everything sent is taken from the controls now: the replies refresh the page's fields.
    const CString name = m_strName;
    u16 mask = 0;
    // The shift binds tighter than the or: bits 0 and 3 ticked give 0x0009. Only the common bits
    // have boxes in the families that get here.
    for (int bit = 0; bit < kCommonNotificationBits; ++bit)
        if (m_abNotify[bit] == TRUE) mask = u16(mask | 1u << bit);
    const int serialBaud = m_nSerialBaud;
    const int macId = m_nMacId;
    const int devicenetBaud = m_nDevicenetBaud;
    const int station = m_nStationId;
    const u16 inputSize = u16(m_nInputSize);
    const u16 outputSize = u16(m_nOutputSize);

    CNode& record = run.Record();
    // Name and mask are compared with the record and sent only if changed, which saves a wait for
    // each.
    if (!(name == record.m_strName)) {
        record.m_strName = name;
        run.Send([&name](CDeviceConnection& c) { c.SetName(name); });
    }
    if (mask != record.m_wNotificationMask) {
        record.m_wNotificationMask = mask;
        run.Send([mask](CDeviceConnection& c) { c.SetNotificationsSettings(mask); });
    }
    // The usable check comes before the record is touched, so a device lost during the earlier
    // commands keeps its old settings.
    if (m_family == GatewayInfoFamily::DeviceNet && run.Usable()) {
        record.m_nDevicenetMacId = macId >= 0 && macId <= kMaxDevicenetMacId ? u8(macId) : kDeviceDefault;
        record.m_nDevicenetBaud =
            devicenetBaud >= 0 && devicenetBaud <= kMaxDevicenetBaud ? u8(devicenetBaud) : kDeviceDefault;
        // Copies, so that the command sends these values even if a reply handled meanwhile
        // rewrites the record.
        const u8 sentBaud = record.m_nDevicenetBaud;
        const u8 sentMacId = record.m_nDevicenetMacId;
        run.Send([&](CDeviceConnection& c) { c.SetDevicenetInfo(sentBaud, sentMacId); });
    }
    if (m_family == GatewayInfoFamily::Profibus && run.Usable()) {
        // The dash and an empty selection both become station 125; 7 stays 7.
        record.m_nProfibusAddress =
            station >= 1 && station <= kMaxProfibusStation ? u8(station) : kMaxProfibusStation;
        record.m_wProfibusInputSize = inputSize;
        record.m_wProfibusOutputSize = outputSize;
        const u8 sentStation = record.m_nProfibusAddress;
        run.Send([&](CDeviceConnection& c) { c.SetProfibusInfo(sentStation, inputSize, outputSize); });
    }
    // No rate outside the five is ever sent: a list without a selection changes nothing.
    if (IsBaudIndex(serialBaud) && serialBaud != record.m_nSerialBaud) ChangeSerialBaud(run, serialBaud);
    if (self) RefreshTreeAndPages();
}

// Called last in OnSetConfig, because success reopens the port and the earlier commands must go at
// the old rate. The caller has already checked that index lies in the table.
void CGatewayInfoPage::ChangeSerialBaud(CGatewayRun& run, int index) {
    if (!run.Send([index](CDeviceConnection& c) { c.SetSerialBaudRate(u8(index)); })) return;
    CDeviceConnection& connection = run.Connection();
    CNode& record = run.Record();
    // The device moves to the new rate only when it took the command; until then both ends keep
    // the old one, and so does the record.
    if (!run.Usable() || (!connection.m_bOffline && !record.m_bResponding)) return;
    const u32 rate = kBaudRates[index];
    record.m_nSerialBaud = u8(index);
    connection.m_dwBaud = rate;
    // The port is closed before it opens again at the new rate. If the opening fails the link is
    // marked down, and the refresh then offers "Open Com".
    connection.CloseComHandle();
    if (!connection.OpenCom(connection.m_nComPort, rate)) connection.m_bConnected = 0;
}

void CGatewayInfoPage::SetNetworkConfig() {
    if (!UpdateData(TRUE)) return;
    CGatewayRun run;
    if (!run) return;
    const CString name = m_strName;
    u16 mask = 0;
    // Bits without a box go out as 0; bits 0 and 10 ticked give 0x0401.
    for (int bit = 0; bit < kNotificationMaskBits; ++bit)
        if (HasNotificationBox(bit) && m_abNotify[bit] == TRUE) mask = u16(mask | 1u << bit);
    CNode& record = run.Record();
    if (!(name == record.m_strName)) {
        record.m_strName = name;
        run.Send([&name](CDeviceConnection& c) { c.SetName(name); });
    }
    // Sent every time: "Error Logging" goes back as it was last read.
    record.m_wNotificationMask = mask;
    run.Send([mask](CDeviceConnection& c) { c.SetNotificationsSettings(mask); });
}

void CGatewayInfoPage::OnCloseCom() {
    if (!UpdateData(TRUE)) return;
    QPointer<CGatewayInfoPage> self(this);
    CGatewayRun run;
    if (!run) return;
    CDeviceConnection& connection = run.Connection();
    // The button is a toggle, and the link state at this moment, not the caption, decides which
    // way it goes.
    if (connection.m_bConnected) {
        connection.CloseCom();
    } else {
        // The serial page opens at its list's rate, the others at the link's own; never at a rate
        // outside the five.
        std::optional<int> index = BaudIndexOf(connection.m_dwBaud);
        // A valid choice overrides the link's rate, and without one the link's own is still used.
        if (m_family == GatewayInfoFamily::Serial && IsBaudIndex(m_nSerialBaud)) index = m_nSerialBaud;
        if (!index) {
            Shell().MessageBox("Please select a baud rate.");
            return;
        }
        const u32 rate = kBaudRates[*index];
        // State and rate change only on success, so a failed open leaves the link down with its
        // old rate for the next try.
        if (connection.OpenCom(connection.m_nComPort, rate)) {
            connection.m_bConnected = 1;
            connection.m_dwBaud = rate;
        }
    }
    if (self) RefreshTreeAndPages();
}

void CGatewayInfoPage::OnDisconnect() {
    if (!g_pCurrentDevice) return;
    if (!UpdateData(TRUE)) return;
    QPointer<CGatewayInfoPage> self(this);
    CGatewayRun run;
    if (!run) return;
    CDeviceConnection& connection = run.Connection();
    // Works as a toggle too: a nonzero result means the connection has begun, and the link counts
    // as up from then on; zero leaves it down.
    if (connection.m_bConnected) {
        connection.Disconnect();
    } else if (connection.ConnectTcp(connection.m_strHost, connection.m_nPort) != 0) {
        // The socket completes later and then runs the start-up reads.
        connection.m_bConnected = 1;
    }
    if (self) RefreshTreeAndPages();
}

// The device answers and gives its serial link up to the fieldbus; the reply closes the port, and
// the tree and the page then show the link down.
void CGatewayInfoPage::StartHostBus() {
    QPointer<CGatewayInfoPage> self(this);
    CGatewayRun run;
    // If nothing was sent the link is unchanged, and the page returns without a refresh.
    if (!run.Send([](CDeviceConnection& c) { c.StartHostBus(); })) return;
    if (self) RefreshTreeAndPages();
}

void CGatewayInfoPage::OnStartDevicenet() {
    StartHostBus();
}

void CGatewayInfoPage::OnStartProfibus() {
    StartHostBus();
}
