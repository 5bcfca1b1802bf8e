/*
 * Sends whole-device commands to the current gateway or hub and keeps the stored node records in
 * step with them. Each handler that sends takes a CGatewayRun first, which fixes the device even
 * if the selection changes while a command waits, and then sends through it. The handlers that
 * reset records ask for confirmation, check again that the device is usable, and rebuild the tree
 * and pages only if this page still exists. TakeNode feeds the baud list from the record, and
 * OnSetSubnetBaud writes an accepted choice back to it.
 */
#include "pages/gateway_hub_control_page.h"

#include "shell/tools/gateway_update_dlg.h"

#include "link/connection.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "pages/gateway_commands.h"
#include "shell/page_controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace {

constexpr u8 kProfibusGatewayKind = 16;
constexpr u8 kSwitchRunMode = 0x01;
// Subnet node records; Reinitialize Node takes no number the device has no record for.
constexpr int kFirstSubnetNode = 1;
// Stops one short of the gateway's own record, so neither the node number check nor the loop in
// OnReinitialize touches it.
constexpr int kLastSubnetNode = kGatewayNodeAddress - 1;

bool IsBaudIndex(int index) {
    return index >= 0 && index < int(std::size(kBaudRates));
}

// The record set up again with its own identity: name "Unnamed Node", inactive, settings defaulted.
void ReinitializeRecord(CDevice& device, u8 address) {
    CNode& record = device.m_aNodes[address];
    // Copied first, so that Init gets the names intact while it resets the record they came from.
    const CString kindName = record.m_strKindName;
    const CString shortKindName = record.m_strShortKindName;
    const CString label = record.m_strLabel;
    record.Init(&device, address, record.m_nKind, kindName, shortKindName, label, record.m_nLink,
                record.m_nProtocol);
}

// An explanation beside its button, wrapped to the room the group gives it.
QLabel* Explanation(QWidget* parent, const char* name, const char* text) {
    QLabel* label = MakeLabel(parent, name, text);
    label->setWordWrap(true);
    return label;
}

} // namespace

void RunGatewayUpdateDialog(QWidget* parent) {
    CGatewayUpdateDlg dialog(parent);
    dialog.exec();
}

GatewayHubControlPage::GatewayHubControlPage(QWidget* parent)
    : CPropertyPage("Control", "gatewayHubControlPage", parent) {
    using Handler = void (GatewayHubControlPage::*)();
    auto button = [this](QWidget* group, const char* name, const char* text, Handler handler) {
        QPushButton* made = MakeButton(group, name, text);
        // The page is the connection's context object, so Qt drops the connection when the page
        // goes and no click reaches a deleted page.
        connect(made, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        return made;
    };
    auto* page = new QVBoxLayout(this);

    QGroupBox* control = MakeGroup(this, "controlOptionsGroup", "Gateway/Hub Control Options");
    auto* grid = new QGridLayout(control);
    // Column 1 holds only the node number box, so the explanations sit in column 2 and take the
    // spare width there.
    grid->setColumnStretch(2, 1);
    m_pStartSubnet = button(control, "startSubnet", "Start Subnet", &GatewayHubControlPage::OnStartSubnet);
    grid->addWidget(m_pStartSubnet, 0, 0);
    grid->addWidget(Explanation(control, "startSubnetText", "Manually start subnet polling."), 0, 2);
    grid->addWidget(
        button(control, "reinitializeNode", "Reinitialize Node", &GatewayHubControlPage::OnReinitializeNode),
        1, 0);
    QLineEdit* nodeId = MakeEdit(control, "nodeId");
    // Room for four digits and 16 pixels more, whatever the font.
    nodeId->setMaximumWidth(nodeId->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
    grid->addWidget(nodeId, 1, 1);
    grid->addWidget(Explanation(control, "reinitializeNodeText",
                                "Restore a default configuration for the specified node ID."),
                    1, 2);
    grid->addWidget(button(control, "reset", "Reset", &GatewayHubControlPage::OnReset), 2, 0);
    grid->addWidget(Explanation(control, "resetText", "Reset the Gateway/Hub."), 2, 2);
    grid->addWidget(button(control, "updateSoftware", "Update S/W", &GatewayHubControlPage::OnUpdateSoftware),
                    3, 0);
    grid->addWidget(Explanation(control, "updateSoftwareText", "Download new software to the Gateway/Hub."),
                    3, 2);
    grid->addWidget(button(control, "reinitialize", "Reinitialize", &GatewayHubControlPage::OnReinitialize),
                    4, 0);
    grid->addWidget(Explanation(control, "reinitializeText",
                                "Restore the \"Default\" configuration for the Gateway/Hub and all nodes."),
                    4, 2);
    page->addWidget(control);

    QGroupBox* advanced = MakeGroup(this, "advancedOptionsGroup", "Advanced Performace Options ");
    auto* advancedLayout = new QVBoxLayout(advanced);

    QGroupBox* scanning = MakeGroup(advanced, "idScanningGroup", "Inactive ID Scanning");
    auto* scanningLayout = new QGridLayout(scanning);
    scanningLayout->setColumnStretch(1, 1);
    auto* scanButtons = new QVBoxLayout;
    scanButtons->addWidget(
        button(scanning, "startIdScanning", "Start", &GatewayHubControlPage::OnStartIdScanning));
    scanButtons->addWidget(
        button(scanning, "stopIdScanning", "Stop ", &GatewayHubControlPage::OnStopIdScanning));
    scanButtons->addStretch(1);
    scanningLayout->addLayout(scanButtons, 0, 0);
    scanningLayout->addWidget(
        Explanation(
            scanning, "idScanningText",
            "Start/Stop the periodic polling of inactive node ID's.\nStopping Inactive ID Scanning will "
            "give a small performance boost, however if ID Scanning is stopped, the Gateway/Hub will not "
            "recognize any new nodes. This setting is not saved."),
        0, 1);
    advancedLayout->addWidget(scanning);

    QGroupBox* baud = MakeGroup(advanced, "subnetBaudGroup", "Subnet Baud Rate");
    auto* baudLayout = new QGridLayout(baud);
    baudLayout->setColumnStretch(1, 1);
    auto* baudControls = new QHBoxLayout;
    baudControls->addWidget(MakeCombo(baud, "subnetBaud", {"9600", "19200", "38400", "57600", "115200"}));
    baudControls->addWidget(button(baud, "setSubnetBaud", "Set", &GatewayHubControlPage::OnSetSubnetBaud));
    baudLayout->addLayout(baudControls, 0, 0, Qt::AlignTop);
    baudLayout->addWidget(
        Explanation(baud, "subnetBaudText",
                    "Set all  nodes to the selected baud rate.\nThe selected baud rate is stored "
                    "in the Gateway/Hub and used next power-up."),
        0, 1);
    advancedLayout->addWidget(baud);
    page->addWidget(advanced);
    page->addStretch(1);

    Fields().Int(m_nNodeId, "nodeId", 1);
    Fields().Combo(m_nSubnetBaud, "subnetBaud", -1);
}

void GatewayHubControlPage::OnInitDialog() {
    // The list shows the current node's rate from the first, not the last device's.
    TakeNode();
    UpdateData(FALSE);
}

void GatewayHubControlPage::RefreshFromNode() {
    TakeNode();
    // The rate is taken even before the window exists; only the controls have to wait.
    if (IsWindowCreated()) UpdateData(FALSE);
}

void GatewayHubControlPage::TakeNode() {
    const CNode* node = CurrentNode();
    // Without a gateway or hub record the last rate stays in the field.
    if (!node || node->IsController()) return;
    // A code outside the rate table becomes -1, which shows an empty selection instead of a wrong
    // rate.
    m_nSubnetBaud = IsBaudIndex(node->m_nSubnetSpeed) ? node->m_nSubnetSpeed : -1;
}

void GatewayHubControlPage::showEvent(QShowEvent* event) {
    CPropertyPage::showEvent(event);
    OnShowWindow();
}

void GatewayHubControlPage::hideEvent(QHideEvent* event) {
    CPropertyPage::hideEvent(event);
    OnShowWindow();
}

void GatewayHubControlPage::OnShowWindow() {
    const CNode* node = CurrentNode();
    // The button stays enabled when there is no node. Switches 0x05 have bit 0x01 set and disable
    // it; 0x04 leaves it enabled.
    m_pStartSubnet->setEnabled(!(node && (node->m_nSwitches & kSwitchRunMode)));
}

void GatewayHubControlPage::RefreshTreeAndPages() {
    Shell().RebuildTree();
    // The current node is read after the tree is rebuilt, so a selection changed by the rebuild is
    // the one the pages show.
    Shell().RefreshPages(g_pCurrentNode);
}

void GatewayHubControlPage::OnStartSubnet() {
    CGatewayRun run;
    // With no current node the run is empty and Send does nothing, so the simple handlers need no
    // test of their own.
    run.Send([](CDeviceConnection& c) { c.StartSubnet(); });
}

void GatewayHubControlPage::OnReset() {
    CGatewayRun run;
    run.Send([](CDeviceConnection& c) { c.ClearPendingResponses(); });
}

void GatewayHubControlPage::OnReinitialize() {
    // The message box and the replies run an event loop in which the page can be deleted; this
    // pointer then turns null.
    QPointer<GatewayHubControlPage> self(this);
    CGatewayRun run;
    if (!run) return;
    const int answer = Shell().MessageBoxWithCaption(
        "Are you sure you want to reinitialize the Gateway/Hub? All configuration information will reset to "
        "default, including all controllers' configurations, macros and triggers.",
        MB_YESNO, "Gateway/Hub Reinitialize");
    // The slot may have been freed or taken by another kind of device while the question was open,
    // so the device is checked again before its records change.
    if (answer != IDYES || !run.Usable()) return;
    // The subnet nodes go inactive at once; the gateway's record lies outside the range and is
    // reset separately below.
    CDevice& device = run.Device();
    for (u8 address = kFirstSubnetNode; address <= kLastSubnetNode; ++address)
        device.m_aNodes[address].m_nStatus = NODE_INACTIVE;
    // Sent without a wait: the device's answer reads it again and rebuilds the tree.
    run.Send([](CDeviceConnection& c) { c.Initialize(); });
    ReinitializeRecord(device, kGatewayNodeAddress);
    if (self) RefreshTreeAndPages();
}

void GatewayHubControlPage::OnReinitializeNode() {
    if (!UpdateData(TRUE)) return;
    // Kept in a local, since the field can change while the question is open.
    const int nodeId = m_nNodeId;
    if (nodeId < kFirstSubnetNode || nodeId > kLastSubnetNode) {
        RefuseInput("nodeId", DataPrompt::IntegerRange(kFirstSubnetNode, kLastSubnetNode));
        return;
    }
    QPointer<GatewayHubControlPage> self(this);
    CGatewayRun run;
    if (!run) return;
    const int answer = Shell().MessageBoxWithCaption(
        "Are you sure you want to reinitialize this controller? All configuration information will reset to "
        "default, including all configuration settings, macros and triggers.",
        MB_YESNO, "Controller Reinitialize");
    if (answer != IDYES || !run.Usable()) return;
    const u8 address = u8(nodeId);
    run.Send([address](CDeviceConnection& c) { c.InitializeController(address); });
    // This command waits, so the link may be gone by now; the record is then left as it was.
    if (!run.Usable()) return;
    ReinitializeRecord(run.Device(), address);
    if (self) RefreshTreeAndPages();
}

void GatewayHubControlPage::OnUpdateSoftware() {
    const CNode* node = CurrentNode();
    if (!node) return;
    // Checked before the dialog opens, so this kind gets a message and the dialog does not start
    // for it.
    if (node->m_nKind == kProfibusGatewayKind) {
        Shell().MessageBox("This feature is not implemented for NGA PBS");
        return;
    }
    // An empty function is allowed and makes the button do nothing.
    if (m_runUpdateDialog) m_runUpdateDialog(this);
}

void GatewayHubControlPage::OnSetSubnetBaud() {
    if (!UpdateData(TRUE)) return;
    // A refresh during the send can overwrite the field, so the chosen index is fixed here for
    // both the command and the record.
    const int index = m_nSubnetBaud;
    if (!IsBaudIndex(index)) {
        RefuseInput("subnetBaud", "Please select a baud rate.");
        return;
    }
    CGatewayRun run;
    if (!run.Send([index](CDeviceConnection& c) { c.SetSubnetBaudRate(u8(index)); })) return;
    if (!run.Usable()) return;
    // Remembered only once the device took it; the pages then show what the device holds.
    CNode& record = run.Record();
    // A device that did not answer keeps its old rate in the record, and the refresh below puts
    // the list back to it; offline, the choice is stored without an answer.
    if (run.Connection().m_bOffline || record.m_bResponding) record.m_nSubnetSpeed = u8(index);
    Shell().RefreshPages(g_pCurrentNode);
}

void GatewayHubControlPage::OnStartIdScanning() {
    // The flag is the only difference between start and stop: 1 polls inactive IDs, 0 ends it.
    CGatewayRun run;
    run.Send([](CDeviceConnection& c) { c.SetInactiveIdScanningMode(1); });
}

void GatewayHubControlPage::OnStopIdScanning() {
    CGatewayRun run;
    run.Send([](CDeviceConnection& c) { c.SetInactiveIdScanningMode(0); });
}
