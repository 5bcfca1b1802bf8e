/*
 * Builds the controller configuration page for a device family and for the normal or maintenance
 * level, and moves values from the node record to its controls. The constructor creates the
 * widgets and then declares the fields bound to them by object name, both steps branching on
 * m_traits. On a refresh the node's values go into the members, ShowControls adapts visibility to
 * the controller type and version, and UpdateData puts the members on screen. Values that a list
 * cannot show become an index without an entry, which the Set Config handler turns back into a
 * default or ignores.
 */
#include "pages/controller_config_page.h"

#include "shell/tools/software_update_dlg.h"

#include "link/connection.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/clock.h"
#include "shell/latin1.h"
#include "shell/page_controls.h"
#include "shell/themes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// The tag type list, in list order, and the tag type code of each entry.
constexpr const char* kTagTypeEntries[] = {"Vexa T-5xx-P", "Vexa T-5xx-R", "Vexa T-5xx-W",
                                           "Vexa T-5xx-Y", "NXP ICODE1",   "TI Tag-IT"};
// Matched to the entries above by position, so both arrays must change together: the first entry
// has code 6, the last has code 2.
constexpr u8 kTagTypeCodes[] = {6, 1, 3, 5, 4, 2};

constexpr u8 kControllerTypeR14 = 1;
constexpr u8 kControllerTypeR36 = 12; // the only type with protocol and special SW choices
// The MAC ID list holds 0 to 63 at the indexes of the same number, which puts the "Default" entry
// at 64.
constexpr int kDevicenetDefaultIndex = 64;
constexpr int kMaxProfibusStation = 125;

// When an option box shows on the normal level; the maintenance level shows every box.
enum class OptionShown { Always, Never, UnlessUhf, MultipleTagTypes, ConveyorAntenna };

struct OptionBox {
    const char* caption;    // normal level
    const char* engCaption; // maintenance level: the bit's number and name
    OptionShown shown;
};

// The row's position is the bit number in the option byte, so rows must not be reordered. A row
// marked Never has no normal caption because its box stays hidden on that level.
constexpr OptionBox kOptionBoxes1[8] = {
    {"Send Tag IDs LSB First", "0-IDs LSB 1st", OptionShown::UnlessUhf},
    {"Multiple Tag Types Mode", "1-Multiple TagTypes", OptionShown::MultipleTagTypes},
    {"", "2-Multitag C.R. Tag Left", OptionShown::Never},
    {"", "3-Reset Alert", OptionShown::Never},
    {"", "4-Multitag Cont. Read", OptionShown::Never},
    {"Include Tag IDs in Continuous Reads", "5-IDs In Cont. Read", OptionShown::Always},
    {"Tag Presence Detect", "6-Tag Presence Detect", OptionShown::Always},
    {"", "7-Toggle RF", OptionShown::Never},
};
constexpr OptionBox kOptionBoxes2[8] = {
    {"Send Reduced Tag IDs", "0-Reduced UIDs", OptionShown::UnlessUhf},
    {"Use Legacy Error Code for Tag Search", "1-Legacy Errs", OptionShown::UnlessUhf},
    {"", "2-Transport Key", OptionShown::Never},
    {"", "3-VARD Key", OptionShown::Never},
    {"", "4-Verbose Ntags", OptionShown::Never},
    {"", "5-RFU", OptionShown::Never},
    {"Conveyor Antenna", "6-Conveyor Ant.", OptionShown::ConveyorAntenna},
    {"", "7-Verbose Errs", OptionShown::Never},
};
// Counts for the first option byte only; bit 6 of the second byte is the conveyor antenna.
constexpr int kTagPresenceBit = 6;

// Gives the box and its declared field the same name, for example option1Bit6. AddOptionBoxes and
// DeclareFields must both take it from here, or the two lose each other.
QByteArray OptionName(bool secondByte, int bit) {
    return QByteArray(secondByte ? "option2Bit" : "option1Bit") + QByteArray::number(bit);
}

// The reverse of TagTypeCodeOfIndex: code 6 gives index 0 and code 2 gives index 5. A code that is
// not in the table gives -1, which shows as no selection.
int TagTypeIndexOf(u8 code) {
    for (int i = 0; i < int(std::size(kTagTypeCodes)); ++i)
        if (kTagTypeCodes[i] == code) return i;
    return -1;
}

// The last number is included, so 63 makes 64 entries, and each entry's index equals its number.
// The callers store the index as the value and depend on that.
QComboBox* NumberedCombo(QWidget* parent, const char* name, int last) {
    QComboBox* combo = MakeCombo(parent, name, {});
    for (int i = 0; i <= last; ++i)
        combo->addItem(QString::number(i));
    return combo;
}

// A label and its control on one row of a grid.
void AddRow(QGridLayout* grid, int row, QWidget* label, QWidget* control) {
    grid->addWidget(label, row, 0);
    grid->addWidget(control, row, 1);
}

// The row pointers are set only for families with protocol lists, hence the check for null.
void ShowBoth(QWidget* const (&row)[2], bool shown) {
    for (QWidget* widget : row)
        if (widget) widget->setVisible(shown);
}

} // namespace

// Without a selection the code is 0, which no entry of the table uses.
u8 TagTypeCodeOfIndex(int index) {
    return index >= 0 && index < int(std::size(kTagTypeCodes)) ? kTagTypeCodes[index] : 0;
}

// Decides on the baud list, its field and the handling of a rate change together. A family added
// here gets all three, and through ComButton the COM port button as well.
bool ConfigPageTraits::SerialBaud() const {
    return family == ConfigFamily::Serial || family == ConfigFamily::DeviceNet ||
           family == ConfigFamily::Profibus;
}

bool ConfigPageTraits::ComButton() const {
    return SerialBaud();
}

bool ConfigPageTraits::UhfHidesTagType() const {
    return family == ConfigFamily::Serial || family == ConfigFamily::Quadrel ||
           family == ConfigFamily::Ethernet;
}

// The types that can have a conveyor antenna depend on the family: type 13 counts for Serial and
// Profibus, type 14 for Serial alone, type 2 for all families. ShowControls also asks for a
// minimum version.
bool ConfigPageTraits::ConveyorType(u8 controllerType) const {
    switch (family) {
    case ConfigFamily::Serial: return controllerType == 2 || controllerType == 13 || controllerType == 14;
    case ConfigFamily::Profibus: return controllerType == 2 || controllerType == 13;
    default: return controllerType == 2;
    }
}

// Blocks for ms as the device needs it: no input, no service tick and no socket is handled
// meanwhile, only the windows' own painting, so that a Please Wait window shows its text.
void PauseWithoutDispatch(int ms) {
    constexpr std::int64_t kPaintSliceMs = 20;
    const std::int64_t end = Clock().NowMs() + ms;
    // The end is fixed beforehand and the clock is read again on each pass, so time spent painting
    // counts towards the pause. A pause of 0 or less returns at once.
    for (std::int64_t now = Clock().NowMs(); now < end; now = Clock().NowMs()) {
        // Input and socket events held back here stay queued and are handled once normal dispatch
        // resumes.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents |
                                        QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
        // The last slice is cut to what is left: with painting that takes no time, 50 ms are slept
        // as 20, 20 and 10.
        Clock().Sleep(std::min(kPaintSliceMs, end - now));
    }
}

// Opens and closes the window itself, because no reply is handled during the pause that could
// close it.
void RunProfinetConfigurePause() {
    Shell().OpenPleaseWait("Configuring Controller... Please Wait...");
    PauseWithoutDispatch(kProfinetConfigurePauseMs);
    Shell().ClosePleaseWait();
}

// Modal: the call returns when the dialog is closed, and the page's handler waits that long.
void RunSoftwareUpdateDlg(QWidget* parent) {
    CSoftwareUpdateDlg dialog(parent);
    dialog.exec();
}

// The traits are set in the initialiser list because both calls in the body branch on them.
CControllerConfigPage::CControllerConfigPage(ConfigFamily family, bool eng, const char* objectName,
                                             QWidget* parent)
    : CPropertyPage("Configuration", objectName, parent), m_traits{family, eng} {
    BuildControls();
    DeclareFields();
}

void CControllerConfigPage::BuildControls() {
    auto* info = MakeGroup(this, "nodeInfoGroup", "Node Info");
    auto* infoLayout = new QHBoxLayout(info);
    QLabel* infoText = MakeLabel(info, "infoText", "");
    // ShowInfoText fills this label with an HTML table, so the format is set to rich text rather
    // than left to detection.
    infoText->setTextFormat(Qt::RichText);
    infoText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for five lines of text plus 8 pixels, so the group does not collapse while the label is
    // still empty.
    infoText->setMinimumHeight(infoText->fontMetrics().lineSpacing() * 5 + 8);
    infoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    infoText->setAutoFillBackground(true);
    SetThemeRole(infoText, ThemeRole::PageInfoText);
    infoLayout->addWidget(infoText, 1);
    auto* infoButtons = new QVBoxLayout;
    infoButtons->addStretch(1);
    AddButton(infoButtons, info, "getInfo", "Get Info", this, &CControllerConfigPage::OnGetInfo);
    infoLayout->addLayout(infoButtons);

    auto* name = MakeGroup(this, "nodeNameGroup", "Node Name");
    auto* nameLayout = new QHBoxLayout(name);
    nameLayout->addWidget(MakeEdit(name, "nodeName"), 1);
    AddButton(nameLayout, name, "setName", "Set Name", this, &CControllerConfigPage::OnSetName);

    // Both levels edit the same three fields; only the group's caption differs.
    auto* cr =
        MakeGroup(this, "continuousReadGroup", m_traits.eng ? "Continuous Read" : "Continuous Read on Reset");
    auto* crGrid = new QGridLayout(cr);
    AddRow(crGrid, 0, MakeLabel(cr, "crStartLabel", "Start"), MakeEdit(cr, "crStart"));
    AddRow(crGrid, 1, MakeLabel(cr, "crLengthLabel", "Length"), MakeEdit(cr, "crLength"));
    AddRow(crGrid, 2, MakeLabel(cr, "crDelayLabel", "Delay"), MakeEdit(cr, "crDelay"));
    crGrid->setColumnStretch(1, 1);

    auto* misc = MakeGroup(this, "miscGroup", "Misc");
    auto* miscLayout = new QHBoxLayout(misc);
    AddButton(miscLayout, misc, "reset", "Reset", this, &CControllerConfigPage::OnReset);
    AddButton(miscLayout, misc, "updateSoftware", "Update S/W", this,
              &CControllerConfigPage::OnUpdateSoftware);
    AddButton(miscLayout, misc, "setInternalClock", "Set Internal Clock", this,
              &CControllerConfigPage::OnSetInternalClock);

    // The continuous read and the multitag settings share a row; the family's own group stands
    // under the configuration.
    auto* settings = new QHBoxLayout;
    // The factors share the row 3 to 2 with the multitag group. On the normal level that group is
    // absent and this one takes the full width.
    settings->addWidget(cr, 3);
    if (m_traits.eng) {
        auto* multitag = MakeGroup(this, "multitagGroup", "Multitag");
        auto* grid = new QGridLayout(multitag);
        AddRow(grid, 0, MakeLabel(multitag, "afiLabel", "AFI"), MakeEdit(multitag, "afi"));
        AddRow(grid, 1, MakeLabel(multitag, "acModeLabel", "AC Mode"), MakeEdit(multitag, "acMode"));
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(2, 1);
        settings->addWidget(multitag, 2);
    }

    auto* left = new QVBoxLayout;
    left->addWidget(info);
    left->addWidget(name);
    left->addLayout(settings);
    left->addWidget(misc);
    left->addStretch(1);

    auto* right = new QVBoxLayout;
    right->addWidget(BuildNodeConfigGroup());
    // Families without a group of their own return null and get no widget here.
    if (QGroupBox* group = BuildFamilyGroup()) right->addWidget(group);
    right->addStretch(1);

    auto* columns = new QHBoxLayout(this);
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);
}

QGroupBox* CControllerConfigPage::BuildNodeConfigGroup() {
    auto* group = MakeGroup(this, "nodeConfigGroup", "Node Configuration");
    auto* grid = new QGridLayout(group);
    // Counted as rows are added, because the baud and protocol rows exist for some families only.
    // The option boxes and the buttons take whatever rows come next.
    int row = 0;
    m_pTagTypeLabel = MakeLabel(group, "tagTypeLabel", "Tag Type:");
    m_pTagType = MakeCombo(group, "tagType", {});
    for (const char* entry : kTagTypeEntries)
        m_pTagType->addItem(QString::fromLatin1(entry));
    AddRow(grid, row++, m_pTagTypeLabel, m_pTagType);
    if (m_traits.SerialBaud()) {
        // The index chosen here goes into the baud bits of the interface byte and also picks the
        // rate from kBaudRates, so the order of the entries must match that array.
        AddRow(grid, row++, MakeLabel(group, "serialBaudLabel", "Serial Baud:"),
               MakeCombo(group, "serialBaud", {"9600", "19200", "38400", "57600", "115200"}));
    }
    // Both rows are created for the family as a whole; ShowControls then shows or hides them by
    // controller type.
    if (m_traits.ProtocolLists()) {
        m_pProtocolRow[0] = MakeLabel(group, "protocolLabel", "Protocol:");
        m_pProtocolRow[1] = MakeCombo(group, "protocol",
                                      {"Zel Fast no cks", "Zel Fast with cks", "Zel Ascii no cks (Unused)",
                                       "Zel Ascii with cks (Unused)", "Zel Standard"});
        AddRow(grid, row++, m_pProtocolRow[0], m_pProtocolRow[1]);
        m_pSpecialSwRow[0] = MakeLabel(group, "specialSwLabel", "Special SW:");
        m_pSpecialSwRow[1] = MakeCombo(group, "specialSw", {"None", "W207", "P388"});
        AddRow(grid, row++, m_pSpecialSwRow[0], m_pSpecialSwRow[1]);
    }
    AddOptionBoxes(grid, row++);

    auto* buttons = new QHBoxLayout;
    AddButton(buttons, group, "getConfig", "Get Config", this, &CControllerConfigPage::OnGetConfig);
    AddButton(buttons, group, "setConfig", "Set Config", this, &CControllerConfigPage::OnSetConfig);
    // The two buttons share one pointer, since a page has one or the other. A family with neither
    // leaves it unset, so code that uses it must test the same traits first.
    if (m_traits.ComButton())
        m_pComButton =
            AddButton(buttons, group, "closeCom", "Close Com", this, &CControllerConfigPage::OnCloseCom);
    else if (m_traits.DisconnectButton())
        m_pComButton =
            AddButton(buttons, group, "disconnect", "Disconnect", this, &CControllerConfigPage::OnDisconnect);
    grid->addLayout(buttons, row, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    return group;
}

// The normal level lists the boxes in one column (most of them hidden); the maintenance level
// shows both option bytes side by side, bit 0 first.
void CControllerConfigPage::AddOptionBoxes(QGridLayout* grid, int row) {
    const bool plain = !m_traits.eng;
    // Two families use a different caption for the tag presence box, and on the normal level only.
    const bool tagPresenceEnable =
        plain && (m_traits.family == ConfigFamily::DeviceNet || m_traits.family == ConfigFamily::Ethernet);
    // Creates one box, keeps its pointer by byte and bit, and connects it. Both layouts below use
    // it, so they differ only in caption, parent and placing.
    auto make = [&](QWidget* parent, bool secondByte, int bit) {
        const OptionBox& box = (secondByte ? kOptionBoxes2 : kOptionBoxes1)[bit];
        const char* caption = plain ? box.caption : box.engCaption;
        if (!secondByte && bit == kTagPresenceBit && tagPresenceEnable)
            caption = "Enable Tag Presence Detect";
        QCheckBox* check = MakeCheck(parent, OptionName(secondByte, bit).constData(), caption);
        (secondByte ? m_pOption2 : m_pOption1)[bit] = check;
        // Qt emits clicked for a user's action but not for setChecked, so filling the boxes from
        // the node does not write back into the node.
        connect(check, &QCheckBox::clicked, this,
                [this, secondByte, bit] { secondByte ? SetOption2Bit(bit) : SetOption1Bit(bit); });
        return check;
    };
    if (plain) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        // All sixteen boxes are created even though most stay hidden here: ShowControls uses every
        // pointer without a check for null, and DeclareFields names every box.
        for (int bit = 0; bit < 8; ++bit)
            column->addWidget(make(this, false, bit));
        for (int bit = 0; bit < 8; ++bit)
            column->addWidget(make(this, true, bit));
        grid->addLayout(column, row, 0, 1, 2);
        return;
    }
    auto* bytes = new QHBoxLayout;
    // The groups are made in the order first byte, second byte, and take their places from left to
    // right in that order.
    for (bool secondByte : {false, true}) {
        QGroupBox* byte = MakeGroup(this, secondByte ? "optionByte2Group" : "optionByte1Group",
                                    secondByte ? "Option Byte 2" : "Option Byte 1");
        auto* column = new QVBoxLayout(byte);
        column->setSpacing(2);
        for (int bit = 0; bit < 8; ++bit)
            column->addWidget(make(byte, secondByte, bit));
        bytes->addWidget(byte);
    }
    grid->addLayout(bytes, row, 0, 1, 2);
}

QGroupBox* CControllerConfigPage::BuildFamilyGroup() {
    if (m_traits.DeviceNetGroup()) {
        auto* group = MakeGroup(this, "deviceNetGroup", "DeviceNet");
        auto* grid = new QGridLayout(group);
        QComboBox* macId = NumberedCombo(group, "macId", kDevicenetDefaultIndex - 1);
        // Follows 0 to 63 and so lands at index 64, which ShowFamilyFields selects for a stored
        // 255.
        macId->addItem(QStringLiteral("Default"));
        AddRow(grid, 0, MakeLabel(group, "macIdLabel", "ID:"), macId);
        AddRow(grid, 1, MakeLabel(group, "devicenetBaudLabel", "DeviceNet Baud:"),
               MakeCombo(group, "devicenetBaud", {"125K", "250K", "500K"}));
        grid->setColumnStretch(1, 1);
        return group;
    }
    if (m_traits.ProfibusGroup()) {
        auto* group = MakeGroup(this, "profibusGroup", "Profibus");
        auto* grid = new QGridLayout(group);
        // Stations 0 to 125 make 126 entries, each at the index of its own number.
        AddRow(grid, 0, MakeLabel(group, "stationAddressLabel", "ID:"),
               NumberedCombo(group, "stationAddress", kMaxProfibusStation));
        QLineEdit* input = MakeEdit(group, "inputBuffer");
        QLineEdit* output = MakeEdit(group, "outputBuffer");
        // The sizes can be read but not typed over. Set Config still takes them from these fields
        // and sends back what the node held.
        input->setEnabled(false);
        output->setEnabled(false);
        AddRow(grid, 1, MakeLabel(group, "inputBufferLabel", "Input Buffer:"), input);
        AddRow(grid, 2, MakeLabel(group, "outputBufferLabel", "Output Buffer:"), output);
        grid->setColumnStretch(1, 1);
        return group;
    }
    if (m_traits.SubnetIdGroup()) {
        auto* group = MakeGroup(this, "subnetIdGroup", "Change Subnet Node ID (Gateway Only)");
        auto* grid = new QGridLayout(group);
        QLineEdit* id = MakeEdit(group, "newNodeId");
        id->setAlignment(Qt::AlignCenter);
        id->setValidator(new QIntValidator(0, 999, id)); // digits only; the range is the field's
        AddRow(grid, 0, MakeLabel(group, "newNodeIdLabel", "New Subnet Node ID:"), id);
        auto* buttons = new QHBoxLayout;
        AddButton(buttons, group, "setId", "Set ID", this, &CControllerConfigPage::OnSetId);
        grid->addLayout(buttons, 0, 2);
        return group;
    }
    return nullptr;
}

// Binds members to controls by object name. The conditions must match those in the build
// functions, so that no field is declared for a control its family lacks.
void CControllerConfigPage::DeclareFields() {
    Fields().UInt(m_nStart, "crStart", 0).Range(0, 0xFFFF);
    Fields().UInt(m_nLength, "crLength", 0).Range(0, 0xFFFF);
    // The limit is that of the byte it is sent in, so the cast to u8 in OnSetConfig loses nothing.
    Fields().UInt(m_nDelay, "crDelay", 0).Range(0, 255);
    Fields().Text(m_strName, "nodeName", "").MaxChars(kMaxNodeName);
    for (int bit = 0; bit < 8; ++bit)
        Fields().Check(m_bOption1[bit], OptionName(false, bit).constData(), FALSE);
    for (int bit = 0; bit < 8; ++bit)
        Fields().Check(m_bOption2[bit], OptionName(true, bit).constData(), FALSE);
    // Starts without a selection; the index is turned into a tag type code only when the
    // configuration is set.
    Fields().Combo(m_nTagType, "tagType", -1);
    if (m_traits.SerialBaud()) Fields().Combo(m_nBaud, "serialBaud", 0);
    if (m_traits.ProtocolLists()) {
        Fields().Combo(m_nProtocol, "protocol", -1);
        Fields().Combo(m_nSpecialSw, "specialSw", -1);
    }
    if (m_traits.eng) {
        Fields().UInt(m_nAfi, "afi", 0).Range(0, 255);
        Fields().UInt(m_nAcMode, "acMode", 0).Range(0, 1);
    }
    if (m_traits.DeviceNetGroup()) {
        Fields().Combo(m_nMacId, "macId", 0);
        Fields().Combo(m_nDevicenetBaud, "devicenetBaud", 0);
    }
    if (m_traits.ProfibusGroup()) {
        Fields().Combo(m_nStationAddress, "stationAddress", -1);
        // No range is set, as the controls are disabled and the values come from the node's 16-bit
        // sizes.
        Fields().UInt(m_nInputSize, "inputBuffer", 0);
        Fields().UInt(m_nOutputSize, "outputBuffer", 0);
    }
    if (m_traits.SubnetIdGroup()) Fields().UInt(m_nNewNodeId, "newNodeId", 0).Range(0, kMaxSubnetMoveId);
}

CString CControllerConfigPage::InfoTextOf(const CNode& node) const {
    // The short text below is for families that keep the name on the controller; the others get
    // the node's full text whatever the address.
    if (!m_traits.NameOnController()) return node.GetInfoText();
    // A controller that answers only through its loader tells nothing more than this.
    if (node.m_config.m_nNodeAddress != kConfiguredAddressLoaderOnly) return node.GetInfoText();
    CString text;
    // The tab separates name from value, and ShowInfoText splits each line there into two table
    // cells.
    text.Format("Controller Type:\t%s\n", GetControllerTypeName(node.m_config.m_nControllerType));
    text += "Loader Version:\t" + node.m_strLoaderVersion + "\n";
    text += "\n";
    return text;
}

// Works from the node record alone and sends nothing, so what it shows is as recent as the last
// reply or edit stored there. Edits on the page that have not been stored are replaced.
void CControllerConfigPage::RefreshFromNode() {
    const CNode* node = CurrentNode();
    if (!node) return;
    const ControllerConfigBlock& config = node->m_config;
    m_strInfoText = InfoTextOf(*node);
    for (int bit = 0; bit < 8; ++bit) {
        // A byte of 0x41 checks the boxes of bits 0 and 6 and clears the other six.
        m_bOption1[bit] = (config.m_nOptions1 >> bit) & 1 ? TRUE : FALSE;
        m_bOption2[bit] = (config.m_nOptions2 >> bit) & 1 ? TRUE : FALSE;
    }
    // A code missing from the table shows as no selection, and a Set Config without a new choice
    // then sends 0.
    m_nTagType = TagTypeIndexOf(config.m_nTagType);
    m_nStart = config.m_dwCrStart;
    m_nLength = config.m_dwCrLength;
    m_nDelay = config.m_nCrDelay;
    m_strName = node->m_strName;
    // The bits can hold 0 to 7 while the list has entries 0 to 4. A value above that finds no
    // entry to select.
    if (m_traits.SerialBaud()) m_nBaud = config.m_nInterface & 0x07;
    if (m_traits.ProtocolLists()) {
        // Values too large for an int become -1 instead of some other negative number. OnSetConfig
        // leaves the node's value alone for -1, so an unreadable choice is not overwritten.
        m_nSpecialSw = node->m_nSpecialSw <= 0x7FFFFFFF ? int(node->m_nSpecialSw) : -1;
        m_nProtocol = config.m_dwProtocol <= 0x7FFFFFFF ? int(config.m_dwProtocol) : -1;
    }
    if (m_traits.eng) {
        m_nAfi = config.m_nAfi;
        m_nAcMode = config.m_nAcMode;
    }
    ShowFamilyFields(*node);
    // Comes before the window check because the widgets exist from the constructor on; only the
    // transfer of the fields has to wait.
    ShowControls(*node);
    if (!IsWindowCreated()) return;
    UpdateData(FALSE);
    ShowInfoText();
}

void CControllerConfigPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // The info text is not a declared field, so the base class does not fill it and it needs its
    // own call.
    ShowInfoText();
}

// The info text's items are "name\tvalue" lines; they show as a table so that the values line up
// whatever the font.
void CControllerConfigPage::ShowInfoText() {
    auto* label = findChild<QLabel*>(QStringLiteral("infoText"));
    if (!label) return;
    QString html = QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">");
    // A line with a tab becomes two cells, a line without one spans both columns, and empty lines
    // are dropped.
    for (const QString& line : Latin1(m_strInfoText).split(QLatin1Char('\n'))) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'));
        if (tab < 0) {
            if (!line.isEmpty())
                html += QStringLiteral("<tr><td colspan=\"2\">%1</td></tr>").arg(line.toHtmlEscaped());
            continue;
        }
        // Name and value are escaped so that a "<" in a node's name shows as text. Passing both to
        // one arg call also matters: a "%2" inside the first is then not taken for a placeholder.
        html += QStringLiteral("<tr><td>%1</td><td style=\"padding-left:12px\">%2</td></tr>")
                    .arg(line.left(tab).toHtmlEscaped(), line.mid(tab + 1).toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    label->setText(html);
}

void CControllerConfigPage::ShowFamilyFields(const CNode& node) {
    if (m_traits.DeviceNetGroup()) {
        // A stored 255 selects "Default" at index 64, and OnSetConfig turns that index into 255
        // again, so an untouched field makes the round trip.
        m_nMacId =
            node.m_nDevicenetMacId < kDevicenetDefaultIndex ? node.m_nDevicenetMacId : kDevicenetDefaultIndex;
        m_nDevicenetBaud =
            node.m_nDevicenetBaud <= 2 ? node.m_nDevicenetBaud : 3; // 3: no entry, no selection
    }
    if (m_traits.ProfibusGroup()) {
        // Anything above 125, such as the default 255, shows as no selection and is sent as 255
        // again.
        m_nStationAddress = node.m_nProfibusAddress <= kMaxProfibusStation ? node.m_nProfibusAddress : -1;
        m_nInputSize = node.m_wProfibusInputSize;
        m_nOutputSize = node.m_wProfibusOutputSize;
    }
    // The field asks for a new ID, not the present one, so each refresh puts it back to 1.
    if (m_traits.SubnetIdGroup()) m_nNewNodeId = 1;
}

void CControllerConfigPage::ShowControls(const CNode& node) {
    const u8 type = node.m_config.m_nControllerType;
    // Needs both a family that hides the tag type and a UHF controller. It removes the tag type
    // list and the boxes marked UnlessUhf.
    const bool hideForUhf = m_traits.UhfHidesTagType() && type == kControllerTypeUhf;
    for (bool secondByte : {false, true}) {
        for (int bit = 0; bit < 8; ++bit) {
            QCheckBox* check = (secondByte ? m_pOption2 : m_pOption1)[bit];
            bool shown = true;
            switch ((secondByte ? kOptionBoxes2 : kOptionBoxes1)[bit].shown) {
            case OptionShown::Always: break;
            case OptionShown::Never: shown = m_traits.eng; break;
            case OptionShown::UnlessUhf: shown = !hideForUhf; break;
            case OptionShown::MultipleTagTypes:
                // On the normal level the controller must be neither UHF nor R14 and must run at
                // least 2.2.D; the maintenance level skips these tests.
                shown = m_traits.eng || (type != kControllerTypeUhf && type != kControllerTypeR14 &&
                                         node.IsVersionAtLeast("2.2.D"));
                // Besides being hidden, the box is disabled when it does not apply, and enabled
                // again when a suitable controller is selected.
                check->setEnabled(shown);
                break;
            case OptionShown::ConveyorAntenna:
                shown = m_traits.eng || (m_traits.ConveyorType(type) && node.IsVersionAtLeast("3.3.0"));
                check->setEnabled(shown);
                break;
            }
            check->setVisible(shown);
        }
    }
    m_pTagTypeLabel->setVisible(!hideForUhf);
    m_pTagType->setVisible(!hideForUhf);
    // The row pointers are filled under this same condition.
    if (m_traits.ProtocolLists()) {
        ShowBoth(m_pSpecialSwRow, type == kControllerTypeR36);
        // On the normal level the protocol stays hidden even for an R36. Its field still carries
        // the node's value, so Set Config sends that value on.
        ShowBoth(m_pProtocolRow, type == kControllerTypeR36 && m_traits.eng);
    }
    const CDeviceConnection* connection = CurrentConnection();
    // No connection at all counts as not connected, so the button then offers to open or
    // reconnect.
    const bool connected = connection && connection->m_bConnected;
    // The caption names what the next click does, following the same m_bConnected flag that
    // ToggleConnection tests.
    if (m_traits.ComButton()) m_pComButton->setText(connected ? "Close Com" : "Open Com");
    if (m_traits.DisconnectButton()) m_pComButton->setText(connected ? "Disconnect" : "Reconnect");
}
