/*
 * Edits the fieldbus module settings of the current node, with one class building either a mostly
 * read-only or a fully editable set of controls. The variant given to the constructor picks the
 * controls and the declared fields, so it has to be set before either is built. RefreshFromNode
 * copies node and connection data into the fields and then the controls; OnSetConfig goes the
 * other way, checking the input before it updates the node and calls SetProfinetInfo. The two
 * layouts reuse the same control names, so one set of fields and checks serves both.
 */
#include "pages/fieldbus_config_page.h"

#include "link/connection.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "pages/controller_config_page.h"
#include "shell/page_controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The module size list: index 0..3 stands for a module of 1, 2, 4 or 8 bytes.
constexpr u8 kModuleSizeCodes[] = {1, 2, 4, 8};

// A code that is not in the list falls through to index 0, so 4 gives 2 while 3 gives 0 and shows
// as 1 byte.
int ModuleSizeIndexOf(u8 code) {
    for (int i = 1; i < int(std::size(kModuleSizeCodes)); ++i)
        if (kModuleSizeCodes[i] == code) return i;
    return 0;
}

// The reverse lookup, where no selection (-1) or an index past the end becomes a 1-byte module: 3
// gives 8, 4 gives 1.
u8 ModuleSizeCodeOf(int index) {
    return index > 0 && index < int(std::size(kModuleSizeCodes)) ? kModuleSizeCodes[index]
                                                                 : kModuleSizeCodes[0];
}

// Profinet station names: letters, digits, hyphens and dots.
bool IsStationNameText(const CString& name) {
    // An empty name passes, since the loop finds nothing to reject; a space, an underscore or an
    // accented letter does not.
    for (char ch : name.str()) {
        const bool allowed = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                             (ch >= '0' && ch <= '9') || ch == '-' || ch == '.';
        if (!allowed) return false;
    }
    return true;
}

void AddRow(QGridLayout* grid, QWidget* parent, const char* name, const char* label, QWidget* control) {
    // Read once before anything is added, because the first addWidget already raises the row count
    // and would push the control one row below its label.
    const int row = grid->rowCount();
    grid->addWidget(MakeLabel(parent, (QByteArray(name) + "Label").constData(), label), row, 0);
    grid->addWidget(control, row, 1);
}

QLineEdit* DisplayEdit(QWidget* parent, const char* name) {
    QLineEdit* edit = MakeEdit(parent, name);
    // The disabled state is more than looks: TakeStationName reads it to tell a name the module
    // reported from one the user typed.
    edit->setEnabled(false);
    return edit;
}

} // namespace

CFieldbusConfigPage::CFieldbusConfigPage(FieldbusVariant variant, const char* caption, const char* objectName,
                                         QWidget* parent)
    : CPropertyPage(caption, objectName, parent), m_variant(variant) {
    if (variant == FieldbusVariant::Profinet)
        BuildProfinetControls();
    else
        BuildLegacyControls();
    // Declared after the controls are built, since each field refers to a control by name.
    DeclareFields();
}

void CFieldbusConfigPage::BuildProfinetControls() {
    auto* group = MakeGroup(this, "profinetGroup", "Profinet");
    auto* grid = new QGridLayout(group);
    // The note takes row 0 across both columns, so the AddRow calls below start at row 1 and the
    // second note lands in row 7.
    grid->addWidget(
        MakeLabel(group, "networkNote", "[These values are only configurable from ther Profinet side]"), 0, 0,
        1, 2);
    AddRow(grid, group, "stationName", "Station Name:", DisplayEdit(group, "stationName"));
    AddRow(grid, group, "ipAddress", "IP Address:", DisplayEdit(group, "ipAddress"));
    AddRow(grid, group, "subnetMask", "Subnet Mask:", DisplayEdit(group, "subnetMask"));
    AddRow(grid, group, "gatewayAddress", "Gateway:", DisplayEdit(group, "gatewayAddress"));
    AddRow(grid, group, "macAddress", "MAC Address:", DisplayEdit(group, "macAddress"));
    AddRow(grid, group, "networkType", "Network Type:", DisplayEdit(group, "networkType"));
    grid->addWidget(MakeLabel(group, "bufferNote", "[These values must match the Profinet side]"),
                    grid->rowCount(), 0, 1, 2);
    AddRow(grid, group, "inputSize", "Input Buffer (bytes):", MakeEdit(group, "inputSize"));
    AddRow(grid, group, "outputSize", "Output Buffer (bytes):", MakeEdit(group, "outputSize"));
    AddRow(grid, group, "moduleSize",
           "In/Out Module Size:", MakeCombo(group, "moduleSize", {"1 byte", "1 word", "2 words", "4 words"}));
    grid->addWidget(BuildButtons(group), grid->rowCount(), 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addStretch(1);
}

// Uses editable boxes for the addresses and station name, and builds no MAC address or network
// type box; DeclareFields leaves those two out to match.
void CFieldbusConfigPage::BuildLegacyControls() {
    auto* general = MakeGroup(this, "generalGroup", "General");
    auto* generalGrid = new QGridLayout(general);
    AddRow(generalGrid, general, "inputSize", "Input Buffer (bytes)", MakeEdit(general, "inputSize"));
    AddRow(generalGrid, general, "outputSize", "Output Buffer (bytes)", MakeEdit(general, "outputSize"));
    AddRow(generalGrid, general, "moduleSize", "In/Out Module Size",
           MakeCombo(general, "moduleSize", {"1 byte", "1 word", "2 words", "4 words"}));
    generalGrid->setColumnStretch(1, 1);

    auto* network = MakeGroup(this, "networkGroup", "Network Parameters");
    auto* networkGrid = new QGridLayout(network);
    AddRow(networkGrid, network, "ipAddress", "IP Address:", MakeEdit(network, "ipAddress"));
    AddRow(networkGrid, network, "subnetMask", "Subnet Mask:", MakeEdit(network, "subnetMask"));
    AddRow(networkGrid, network, "gatewayAddress", "Gateway:", MakeEdit(network, "gatewayAddress"));
    AddRow(networkGrid, network, "stationName", "Station Name:", MakeEdit(network, "stationName"));
    networkGrid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(general);
    layout->addWidget(network);
    layout->addWidget(BuildButtons(this));
    layout->addStretch(1);
}

QWidget* CFieldbusConfigPage::BuildButtons(QWidget* parent) {
    const bool profinet = m_variant == FieldbusVariant::Profinet;
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch(1);
    AddButton(layout, row, "getConfig", profinet ? "Get Profinet Config" : "Get Fieldbus Config", this,
              &CFieldbusConfigPage::OnGetConfig);
    AddButton(layout, row, "setConfig", profinet ? "Set Profinet Config" : "Set Fieldbus Config", this,
              &CFieldbusConfigPage::OnSetConfig);
    return row;
}

void CFieldbusConfigPage::DeclareFields() {
    Fields().UInt(m_nInputSize, "inputSize", 0);
    Fields().UInt(m_nOutputSize, "outputSize", 0);
    Fields().Combo(m_nModuleSize, "moduleSize", -1);
    Fields().Text(m_strIpAddress, "ipAddress", "");
    Fields().Text(m_strSubnetMask, "subnetMask", "");
    Fields().Text(m_strGateway, "gatewayAddress", "");
    // The limit equals the size of the buffer OnSetConfig copies the name into, so a name within
    // it is sent whole.
    Fields().Text(m_strStationName, "stationName", "").MaxChars(kMaxStationName);
    if (m_variant == FieldbusVariant::Profinet) {
        Fields().Text(m_strMacAddress, "macAddress", "");
        Fields().Text(m_strNetworkType, "networkType", "");
    }
}

void CFieldbusConfigPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    RefreshFromNode();
}

void CFieldbusConfigPage::RefreshFromNode() {
    const CNode* node = CurrentNode();
    const CDeviceConnection* connection = CurrentConnection();
    if (!node || !connection) return;
    m_nInputSize = node->m_wProfibusInputSize;
    m_nOutputSize = node->m_wProfibusOutputSize;
    m_nModuleSize = ModuleSizeIndexOf(node->m_nModuleSize);
    // The sizes are stored even before the window exists; the texts and the transfer to the
    // controls wait for it.
    if (!IsWindowCreated()) return;
    m_strIpAddress = FormatDottedAddress(connection->m_aIpAddress);
    m_strSubnetMask = FormatDottedAddress(connection->m_aSubnetMask);
    m_strGateway = FormatDottedAddress(connection->m_aGateway);
    m_strStationName = node->m_strStationName;
    m_strMacAddress = node->m_strMacAddress;
    m_strNetworkType = node->m_strNetworkType;
    UpdateData(FALSE);
}

void CFieldbusConfigPage::OnGetConfig() {
    // The answer reaches the page through the node and connection, so the refresh runs after the
    // send and shows whatever they then hold.
    SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.GetProfinetInfo(a); });
    RefreshFromNode();
}

// On success out holds the four parsed bytes; otherwise the prompt names the value, so "gateway"
// passed as what reads "Please enter the gateway as four numbers".
bool CFieldbusConfigPage::TakeAddress(const CString& text, const char* control, const char* what, u8 out[4]) {
    if (ParseDottedAddress(text, out)) return true;
    return RefuseInput(
        control,
        FormatText(
            "Please enter the %s as four numbers from 0 to 255 separated by dots (for example 192.168.1.10).",
            what));
}

// A name the module reported goes back as it came; one the user typed must be a station name.
bool CFieldbusConfigPage::TakeStationName() {
    auto* edit = findChild<QLineEdit*>(QStringLiteral("stationName"));
    // A missing or disabled box is accepted unchecked, because the user could not have typed in
    // it; only an editable name is tested.
    if (!edit || !edit->isEnabled() || IsStationNameText(m_strStationName)) return true;
    return RefuseInput("stationName",
                       "Please enter a station name of letters, digits, hyphens and dots only.");
}

// Every value is checked before anything goes into the node or to the controller.
void CFieldbusConfigPage::OnSetConfig() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    CDeviceConnection* connection = CurrentConnection();
    if (!node || !connection) return;
    // The fields are 32 bits wide, so 256 is caught here; past this point the u16 casts below
    // cannot cut a value.
    if (m_nInputSize > kMaxFieldbusArea || m_nOutputSize > kMaxFieldbusArea) {
        Shell().MessageBox("Please enter an input/output area smaller than 256 bytes!");
        return;
    }
    u8 ip[4] = {};
    u8 mask[4] = {};
    u8 gateway[4] = {};
    // Short-circuit evaluation stops at the first bad value, so the user gets one prompt at a time
    // and the node is still unchanged.
    if (!TakeAddress(m_strIpAddress, "ipAddress", "IP address", ip) ||
        !TakeAddress(m_strSubnetMask, "subnetMask", "subnet mask", mask) ||
        !TakeAddress(m_strGateway, "gatewayAddress", "gateway", gateway) || !TakeStationName())
        return;

    node->m_wProfibusInputSize = u16(m_nInputSize);
    node->m_wProfibusOutputSize = u16(m_nOutputSize);
    const u8 moduleSize = ModuleSizeCodeOf(m_nModuleSize);
    node->m_strStationName = m_strStationName;
    // A fixed 32-byte field padded with zeros: "plc-1" fills 5 bytes and leaves 27 zero, while a
    // 32-character name has no terminator.
    u8 stationName[kMaxStationName] = {};
    std::memcpy(stationName, m_strStationName.GetString(),
                std::min<std::size_t>(m_strStationName.str().size(), sizeof stationName));
    // No page edits the addressing: it goes back as the module reported it.
    connection->SetProfinetInfo(u16(m_nInputSize), u16(m_nOutputSize), moduleSize, ip, mask, gateway,
                                stationName, u8(node->m_nIpAddressing));
    const u8 kind = node->m_nKind;
    // Only the Profinet page pauses after sending, and only for kinds 8 and 23.
    if (m_variant == FieldbusVariant::Profinet && (kind == 8 || kind == 23)) RunProfinetConfigurePause();
}
