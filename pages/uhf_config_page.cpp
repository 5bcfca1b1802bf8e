/*
 * Edits a node's UHF settings and reads, writes or inventories EPCs. The node's UHF block is the
 * shared state: RefreshFromNode copies it into the page's fields, and the set and write commands
 * copy fields back into it before sending from it. UpdateData(TRUE) moves the controls into the
 * fields and UpdateData(FALSE) the other way, so handlers that use typed values call it first and
 * stop when it fails. One class serves two page levels, and m_bEng decides which settings exist.
 */
#include "pages/uhf_config_page.h"

#include "link/connection.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "shell/page_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// The modulation list and the code of each entry; a code without an entry shows the last one.
constexpr const char* kModulations[] = {
    "[ETSI-FCC] Tx=40   [DSB ASK] Rx=40   [FM0]",     "[FCC]          Tx=160 [DSB ASK] Rx=400 [FM0]",
    "[ETSI-FCC] Tx=40   [PR ASK]   Rx=250 [M=4]",     "[ETSI]         Tx=40   [PR ASK]   Rx=300 [M=4]",
    "[FCC]          Tx=40   [PR ASK]   Rx=250 [M=2]", "[ETSI]         Tx=40   [DSB ASK] Rx=160 [M=2]"};
// Matched by position with kModulations, so an entry must be added to both at the same place. The
// last code is also the fallback of ModulationIndexOf, which makes the order matter.
constexpr u8 kModulationCodes[] = {2, 4, 6, 7, 8, 5};
constexpr int kProtocolEpcGen2 = 3;
constexpr u32 kDefaultTimeoutMs = 1000;

int ModulationIndexOf(u8 code) {
    // The last entry is left out because the return below gives its index anyway: code 7 gives 3,
    // while 5 and an unlisted code such as 0 both give 5.
    for (int i = 0; i < int(std::size(kModulationCodes)) - 1; ++i)
        if (kModulationCodes[i] == code) return i;
    return int(std::size(kModulationCodes)) - 1;
}

QComboBox* NumberedCombo(QWidget* parent, const char* name, int last, const char* prefix = "") {
    QComboBox* combo = MakeCombo(parent, name, {});
    // Last is included, so 15 makes sixteen entries, and an entry's index equals its number.
    for (int i = 0; i <= last; ++i)
        combo->addItem(QString::fromLatin1(prefix) + QString::number(i));
    return combo;
}

void AddRow(QGridLayout* grid, QWidget* parent, const char* name, const char* label, QWidget* control) {
    // Appends below the rows already there, so the order of calls is the order on the page.
    const int row = grid->rowCount();
    grid->addWidget(MakeLabel(parent, (QByteArray(name) + "Label").constData(), label), row, 0);
    grid->addWidget(control, row, 1);
}

// A list's choice into a setting; no selection keeps what the node holds.
void TakeChoice(u8& setting, int index) {
    if (index >= 0) setting = u8(index);
}

} // namespace

CUhfConfigPage::CUhfConfigPage(bool eng, const char* objectName, QWidget* parent)
    : CPropertyPage("UHF Config", objectName, parent), m_bEng(eng) {
    // Both calls read m_bEng, so it has to be set in the initialiser list.
    BuildControls();
    DeclareFields();
}

void CUhfConfigPage::BuildControls() {
    auto* epc = MakeGroup(this, "epcGroup", "EPC Read/Write");
    auto* epcGrid = new QGridLayout(epc);
    QLineEdit* epcText = MakeEdit(epc, "epcText");
    // Leaving the edit after typing (or Return); not an event filter, which would still see the
    // focus leave while the page is being destroyed.
    connect(epcText, &QLineEdit::editingFinished, this, &CUhfConfigPage::OnKillFocusEpc);
    epcGrid->addWidget(MakeLabel(epc, "epcTextLabel", "EPC:"), 0, 0);
    epcGrid->addWidget(epcText, 0, 1, 1, 3);
    epcGrid->addWidget(MakeLabel(epc, "timeoutLabel", "Timeout (ms):"), 1, 0);
    epcGrid->addWidget(MakeEdit(epc, "timeout"), 1, 1);
    epcGrid->addWidget(MakeCheck(epc, "repeat", "Repeat"), 1, 2);
    auto* epcButtons = new QHBoxLayout;
    AddButton(epcButtons, epc, "readEpc", "Read EPC", this, &CUhfConfigPage::OnReadEpc);
    AddButton(epcButtons, epc, "writeEpc", "Write EPC", this, &CUhfConfigPage::OnWriteEpc);
    AddButton(epcButtons, epc, "epcInventory", "Multi-Tag EPC Inventory", this,
              &CUhfConfigPage::OnEpcInventory);
    epcButtons->addStretch(1);
    epcGrid->addLayout(epcButtons, 2, 0, 1, 4);
    epcGrid->setColumnStretch(3, 1);

    auto* uhf = MakeGroup(this, "uhfConfigGroup", "UHF Configuration");
    auto* grid = new QGridLayout(uhf);
    AddRow(grid, uhf, "uhfPower", "UHF Power (mW):", MakeEdit(uhf, "uhfPower"));
    // The controls made under m_bEng exist on the maintenance page only. DeclareFields,
    // RefreshFromNode and OnSetUhfConfig test the same flag, so a new setting here needs its
    // counterpart in each of them.
    if (m_bEng) {
        AddRow(
            grid, uhf, "referenceStandard", "Reference Standard:",
            MakeCombo(uhf, "referenceStandard", {"ETSI EN 302 208", "ETSI EN 300 220", "FCC", "MALAYSIA"}));
        AddRow(grid, uhf, "protocolType", "Protocol Type:",
               MakeCombo(uhf, "protocolType",
                         {"ISO18000-6B", "EPC Class1 Gen1", "ISO18000-6A", "EPC Class1 Gen2"}));
        AddRow(grid, uhf, "qParameter", "Q Parameter:", NumberedCombo(uhf, "qParameter", 15));
        QComboBox* modulation = MakeCombo(uhf, "modulation", {});
        for (const char* entry : kModulations)
            modulation->addItem(QString::fromLatin1(entry));
        AddRow(grid, uhf, "modulation", "Modulation:", modulation);
        AddRow(grid, uhf, "inventoryType",
               "Inventory Type:", NumberedCombo(uhf, "inventoryType", 3, "Type "));
        AddRow(grid, uhf, "session", "Session ID:", NumberedCombo(uhf, "session", 3));
    }
    AddRow(grid, uhf, "rfChannel", "RF Channel:", NumberedCombo(uhf, "rfChannel", 13));
    auto* checks = new QHBoxLayout;
    checks->addWidget(MakeCheck(uhf, "chooseNearest", "Choose Nearest"));
    if (m_bEng) {
        checks->addWidget(MakeCheck(uhf, "lbtHopping", "LBT/Hopping Enable"));
        checks->addWidget(MakeCheck(uhf, "target", "Target"));
        checks->addWidget(MakeCheck(uhf, "selected", "Selected"));
    }
    checks->addStretch(1);
    grid->addLayout(checks, grid->rowCount(), 0, 1, 2);
    auto* uhfButtons = new QHBoxLayout;
    uhfButtons->addStretch(1);
    AddButton(uhfButtons, uhf, "getUhfConfig", "Get UHF Config", this, &CUhfConfigPage::OnGetUhfConfig);
    AddButton(uhfButtons, uhf, "setUhfConfig", "Set UHF Config", this, &CUhfConfigPage::OnSetUhfConfig);
    grid->addLayout(uhfButtons, grid->rowCount(), 0, 1, 2);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(epc);
    layout->addWidget(uhf);
    layout->addStretch(1);
}

void CUhfConfigPage::DeclareFields() {
    Fields().Check(m_bChooseNearest, "chooseNearest", FALSE);
    if (m_bEng) {
        Fields().Check(m_bHopping, "lbtHopping", FALSE);
        Fields().Check(m_bTarget, "target", FALSE);
        Fields().Check(m_bSelected, "selected", FALSE);
    }
    Fields().UInt(m_nPower, "uhfPower", kMaxUhfPowerMw).Range(0, kMaxUhfPowerMw);
    Fields().Text(m_strEpc, "epcText", "");
    // The upper bound is the largest u16, the type the commands cast the timeout to.
    Fields().UInt(m_nTimeout, "timeout", kDefaultTimeoutMs).Range(0, 0xFFFF);
    if (m_bEng) {
        Fields().Combo(m_nInventoryType, "inventoryType", 0);
        Fields().Combo(m_nModulation, "modulation", 0);
        Fields().Combo(m_nProtocol, "protocolType", kProtocolEpcGen2);
        Fields().Combo(m_nQ, "qParameter", 0);
        Fields().Combo(m_nRegion, "referenceStandard", 0);
    }
    Fields().Combo(m_nChannel, "rfChannel", 0);
    if (m_bEng) Fields().Combo(m_nSession, "session", 0);
    Fields().Check(m_bRepeat, "repeat", FALSE);
}

void CUhfConfigPage::OnInitDialog() {
    // Clears the node's EPC before the first display, so the page opens with zero bytes instead of
    // an EPC left from earlier.
    if (CNode* node = CurrentNode())
        std::fill(std::begin(node->m_uhf.m_aEpc), std::end(node->m_uhf.m_aEpc), u8(0));
    CPropertyPage::OnInitDialog();
    ShowEpc();
}

void CUhfConfigPage::RefreshFromNode() {
    const CNode* node = CurrentNode();
    if (!node) return;
    const UhfConfigBlock& uhf = node->m_uhf;
    m_nPower = uhf.m_wPower;
    m_nChannel = uhf.m_nChannel;
    m_bChooseNearest = uhf.m_bChooseNearest ? TRUE : FALSE;
    if (m_bEng) {
        m_bHopping = uhf.m_bHopping ? TRUE : FALSE;
        m_bTarget = uhf.m_bTarget ? TRUE : FALSE;
        m_bSelected = uhf.m_bSelected ? TRUE : FALSE;
        m_nInventoryType = uhf.m_nInventoryType;
        // The node holds a code and the combo an index; OnSetUhfConfig converts back through
        // kModulationCodes.
        m_nModulation = ModulationIndexOf(uhf.m_nModulation);
        m_nProtocol = uhf.m_nProtocol;
        m_nQ = uhf.m_nQ;
        m_nRegion = uhf.m_nRegion;
        m_nSession = uhf.m_nSession;
    }
    // ShowEpc ends in UpdateData(FALSE), which brings the other fields set above to the controls
    // as well. Before the window exists, the values just wait in the members.
    if (IsWindowCreated()) ShowEpc();
}

void CUhfConfigPage::ShowEpc() {
    if (const CNode* node = CurrentNode()) m_strEpc = FormatDataBytes(node->m_uhf.m_aEpc, kEpcBytes, true);
    UpdateData(FALSE);
}

bool CUhfConfigPage::TakeEpc(CNode& node, bool prompt) {
    // Parses straight into the node's block, from which OnWriteEpc sends. With prompt false, a bad
    // text gives false without a message, as leaving the edit needs.
    const DataTextParse parse = ParseHexBytes(m_strEpc, node.m_uhf.m_aEpc, kEpcBytes);
    if (parse.Ok()) return true;
    return prompt && RefuseInput("epcText", DataPrompt::DataText(parse, kEpcBytes));
}

// A text that does not parse stays as typed, for the user to correct; the command that would use
// it says what is wrong.
void CUhfConfigPage::OnKillFocusEpc() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node || !TakeEpc(*node, false)) return;
    // Shows the taken bytes again in the standard hex format.
    ShowEpc();
}

void CUhfConfigPage::OnReadEpc() {
    if (!UpdateData(TRUE)) return;
    // The lambda reads m_nTimeout at each call instead of holding a copy, so a repeated command
    // uses the field's value at that moment.
    RepeatCommand(
        m_bRepeat, [this](CDeviceConnection& c, u8 a) { return c.TagReadEpc(a, u16(m_nTimeout)); }, !m_bEng);
}

void CUhfConfigPage::OnWriteEpc() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node || !TakeEpc(*node, true)) return;
    // Records the text as the edit held it, before sending and whatever the outcome of the
    // command.
    node->m_strLastWriteData = m_strEpc;
    RepeatCommand(
        m_bRepeat,
        [this, node](CDeviceConnection& c, u8 a) {
            return c.TagWriteEpc(a, node->m_uhf.m_aEpc, u16(m_nTimeout));
        },
        !m_bEng);
}

void CUhfConfigPage::OnGetUhfConfig() {
    // Uses nothing typed on the page, so there is no UpdateData first and a half-typed field does
    // not hold the request back.
    SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.GetUhfConfiguration(a); });
}

void CUhfConfigPage::OnSetUhfConfig() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node) return;
    // The node's block is changed first and then sent whole. On the page without maintenance
    // controls, the settings it does not show go out as the node holds them.
    UhfConfigBlock& uhf = node->m_uhf;
    uhf.m_wPower = u16(m_nPower);
    TakeChoice(uhf.m_nChannel, m_nChannel);
    uhf.m_bChooseNearest = m_bChooseNearest ? 1 : 0;
    if (m_bEng) {
        uhf.m_bHopping = m_bHopping ? 1 : 0;
        uhf.m_bTarget = m_bTarget ? 1 : 0;
        uhf.m_bSelected = m_bSelected ? 1 : 0;
        TakeChoice(uhf.m_nInventoryType, m_nInventoryType);
        // Turns the list index back into a code, such as 3 into 7. With nothing selected the index
        // is negative, and the node keeps its code.
        if (m_nModulation >= 0 && m_nModulation < int(std::size(kModulationCodes)))
            uhf.m_nModulation = kModulationCodes[m_nModulation];
        TakeChoice(uhf.m_nProtocol, m_nProtocol);
        TakeChoice(uhf.m_nQ, m_nQ);
        TakeChoice(uhf.m_nRegion, m_nRegion);
        TakeChoice(uhf.m_nSession, m_nSession);
    }
    SendToCurrentNode([node](CDeviceConnection& c, u8 a) { return c.SetUhfConfiguration(a, node->m_uhf); });
}

// The inventory is sent again each time the controller has ended the last one, while Repeat stays
// checked. The node's tag table is not emptied: the UHF multi-tag page lists what arrives.
void CUhfConfigPage::OnEpcInventory() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node) return;
    CPageLoop loop(*this);
    // When the loop cannot run even once, the inventory is sent a single time and Repeat has no
    // effect.
    if (!loop.Continues()) {
        SendToCurrentNode([this](CDeviceConnection& c, u8 a) { return c.TagReadEpcAll(a, u16(m_nTimeout)); });
        return;
    }
    auto send = [&] {
        // Cleared before sending, because the wait below ends when this flag is set. Left over
        // from the previous round, it would end the wait at once; cleared after the send, it could
        // wipe out an end already reported.
        node->m_bTagNotFound = 0;
        return loop.Connection().TagReadEpcAll(loop.Address(), u16(m_nTimeout));
    };
    if (!send()) return;
    while (loop.Continues() && m_bRepeat == TRUE) {
        while (!node->m_bTagNotFound) {
            // Reads the controls on each turn of the wait, so unchecking Repeat ends the handler
            // without waiting for the inventory to finish.
            if (!UpdateData(TRUE) || m_bRepeat != TRUE) return;
            if (!loop.PumpOne() || !loop.OfflinePause()) return;
        }
        // The maintenance page goes straight to the next round; the other page takes one more pump
        // and pause first.
        if (!m_bEng && (!loop.PumpOne() || !loop.OfflinePause())) return;
        // Repeat may have been unchecked during the pause, so it is read again before sending.
        // This also picks up a changed timeout for the next round.
        if (!UpdateData(TRUE) || m_bRepeat != TRUE || !send()) return;
    }
}
