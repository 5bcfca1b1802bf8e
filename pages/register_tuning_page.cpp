/*
 * Shows the reader chip's registers of the current node as hexadecimal fields and writes back
 * those whose text changed. Values read arrive in the node's register image, and RefreshFromNode()
 * takes them on into m_strRegister and the fields; a write goes the other way through
 * UpdateData(TRUE) and SetRegisters(). A command handler first takes the busy flag, then fixes its
 * node in a CNodeSequence, and shows results only while that node is still current. m_bChanged
 * links the fields' change signals to the write.
 */
#include "pages/register_tuning_page.h"

#include "link/app_state.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "pages/node_sequence.h"
#include "shell/page_controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

// The index in this table also selects the entry of m_strRegister, the grid position and the entry
// of values[] in OnWriteRegisters(), while the address names the edit and indexes m_bChanged. The
// addresses have gaps, as from 0x26 to 0x3A, so the two must not be mixed up. An address must stay
// below kRegisterImageSize.
const CRegisterTuningPage::Register CRegisterTuningPage::kRegisters[kShownRegisters] = {
    {0x11, "TxControl"},      {0x12, "CWConductance"},  {0x13, "ModConductance"}, {0x14, "CoderControl"},
    {0x15, "ModWidth"},       {0x16, "ModWidthSOF"},    {0x17, "TypeBFraming"},   {0x19, "RxControl1"},
    {0x1A, "DecoderControl"}, {0x1B, "BitPhase"},       {0x1C, "RxThreshold"},    {0x1D, "BPSKDemControl"},
    {0x1E, "RXControl2"},     {0x1F, "ClockQControl"},  {0x21, "RxWait"},         {0x22, "ChannelRedundancy"},
    {0x23, "CRCPresetLSB"},   {0x24, "CRCPresetMSB"},   {0x25, "TimeSlotPeriod"}, {0x26, "MfOutSelect"},
    {0x3A, "TestAnaSelect"},  {0x3D, "TestDigiSelect"},
};

namespace {

// Eleven rows let the 22 registers fill two blocks evenly.
constexpr int kRowsPerColumn = 11;
constexpr u32 kRegisterTextLength = 4;

// The object name that ties a field to its register, such as register1A for address 0x1A. The
// constructor, Normalise() and OnWriteRegisters() must agree on it to find the same edit.
std::string EditName(u8 address) {
    return FormatText("register%02X", address).str();
}

// One or two hexadecimal digits (the first token of the text); nothing for an empty or
// malformed text.
std::optional<u8> ParseRegisterText(const CString& text) {
    u8 value = 0;
    const DataTextParse parse = ParseHexByte(text, value);
    // Ok() alone does not show that a byte was found, so the count is tested too.
    if (!parse.Ok() || parse.count == 0) return std::nullopt;
    return value;
}

} // namespace

CRegisterTuningPage::CRegisterTuningPage(QWidget* parent)
    : CPropertyPage("RC632 Tuning", "registerTuningPage", parent) {
    auto* layout = new QVBoxLayout(this);
    auto* tagType = new QHBoxLayout;
    layout->addLayout(tagType);
    tagType->addWidget(MakeLabel(this, "currentTagTypeLabel", "Current Tag Type:"));
    tagType->addWidget(MakeLabel(this, "currentTagType", ""));
    tagType->addStretch(1);

    auto* group = MakeGroup(this, "registersGroup", "RC632 Registers");
    layout->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    for (int i = 0; i < kShownRegisters; ++i) {
        const Register& r = kRegisters[i];
        // A block takes four grid columns: address, name, edit and a gap. Entry 13 (0x1F) gets row
        // 13 % 11 = 2 and column (13 / 11) * 4 = 4.
        const int row = i % kRowsPerColumn;
        const int column = (i / kRowsPerColumn) * 4;
        const std::string name = EditName(r.address);
        grid->addWidget(
            MakeLabel(group, (name + "Address").c_str(), FormatText("%02X)", r.address).GetString()), row,
            column);
        grid->addWidget(MakeLabel(group, (name + "Name").c_str(), r.name), row, column + 1);
        QLineEdit* edit = MakeEdit(group, name.c_str());
        edit->setAlignment(Qt::AlignCenter);
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 16);
        grid->addWidget(edit, row, column + 2);
        // Any change of the text, the page's own showing of a new value included, marks the register.
        connect(edit, &QLineEdit::textChanged, this,
                [this, address = r.address] { m_bChanged[address] = true; });
        OnFocusOut(edit, [this, i] { Normalise(i); });
    }
    // Column 3 is the gap between the blocks; column 7, just past the second block's edits in
    // column 6, takes the spare width.
    grid->setColumnMinimumWidth(3, 24);
    grid->setColumnStretch(7, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    AddButton(buttons, this, "readRegisters", "Read Registers", this, &CRegisterTuningPage::OnReadRegisters);
    AddButton(buttons, this, "writeRegisters", "Write Registers", this,
              &CRegisterTuningPage::OnWriteRegisters);
    AddButton(buttons, this, "restoreDefaults", "Restore Defaults", this,
              &CRegisterTuningPage::OnRestoreDefaults);
    AddButton(buttons, this, "saveRegisters", "Save Registers", this, &CRegisterTuningPage::OnSaveRegisters);
    buttons->addStretch(1);
    layout->addStretch(1);

    Fields().Text(m_strTagType, "currentTagType", "");
    for (int i = 0; i < kShownRegisters; ++i)
        Fields()
            .Text(m_strRegister[i], EditName(kRegisters[i].address).c_str(), "")
            .MaxChars(kRegisterTextLength);
}

void CRegisterTuningPage::ClearChanged() {
    for (bool& changed : m_bChanged)
        changed = false;
}

// Runs when the field loses the focus: 5 becomes 05 and a becomes 0A. Such a rewrite alters the
// text and so marks the register as changed; a text already in this form stays equal and raises no
// signal.
void CRegisterTuningPage::Normalise(int index) {
    auto* edit = findChild<QLineEdit*>(QString::fromStdString(EditName(kRegisters[index].address)));
    if (!edit) return;
    // A text that is no value stays as typed, for Write Registers to name.
    if (const auto value = ParseRegisterText(CString(edit->text().toLatin1().toStdString())))
        edit->setText(QString::fromLatin1(FormatText("%02X", *value).GetString()));
}

// When the page is busy or has no node, the read returns at once and only the base class's
// activation runs.
void CRegisterTuningPage::OnSetActive() {
    OnReadRegisters();
    CPropertyPage::OnSetActive();
}

void CRegisterTuningPage::RefreshFromNode() {
    const CNode* node = CurrentNode();
    if (!node) return;
    // The flag is cleared after the copy, so a later refresh without new register data leaves
    // m_strRegister alone and renews only the tag type.
    if (App().m_bRegisterImageReceived) {
        for (int i = 0; i < kShownRegisters; ++i)
            m_strRegister[i].Format("%02X", node->m_aRegisters[kRegisters[i].address]);
        App().m_bRegisterImageReceived = 0;
    }
    m_strTagType = GetControllerTypeName(kTagTypeNameBase + node->m_config.m_nTagType);
    if (IsWindowCreated()) UpdateData(FALSE);
}

void CRegisterTuningPage::OnReadRegisters() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    sequence.Connection().GetRegisters(sequence.Address());
    // The page may have gone during the wait, and RefreshFromNode() works on whichever node is
    // current, so both are checked before the values are shown.
    if (!sequence.Continues()) return;
    RefreshFromNode();
    // Last: showing the values read changed the texts, and so marked them.
    ClearChanged();
}

void CRegisterTuningPage::OnWriteRegisters() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    if (!UpdateData(TRUE)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;

    // Every changed field must hold a value before any is written.
    u8 values[kShownRegisters] = {};
    // values[] goes by table index and m_bChanged by address: an edit of RxWait leaves its byte in
    // values[14] under the flag of 0x21.
    for (int i = 0; i < kShownRegisters; ++i) {
        const Register& r = kRegisters[i];
        if (!m_bChanged[r.address]) continue;
        const auto value = ParseRegisterText(m_strRegister[i]);
        if (!value) {
            Shell().MessageBox(
                FormatText("Please enter the value of register %02X) %s as one or two hexadecimal "
                           "digits. No register was written.",
                           r.address, r.name));
            // The faulty text is selected, ready to be typed over. No flag has been cleared yet,
            // so the next press checks every changed field again.
            if (auto* edit = findChild<QLineEdit*>(QString::fromStdString(EditName(r.address)))) {
                edit->setFocus();
                edit->selectAll();
            }
            return;
        }
        values[i] = *value;
    }
    for (int i = 0; i < kShownRegisters; ++i) {
        const u8 address = kRegisters[i].address;
        if (!m_bChanged[address]) continue;
        // Tested before each command, since the selection may change while the previous one waits.
        // After a stop here the registers already sent have lost their flags, and the remaining
        // ones still count as changed.
        if (!sequence.Continues()) return;
        sequence.Connection().SetRegisters(sequence.Address(), address, values[i]);
        m_bChanged[address] = false;
    }
    if (!sequence.Continues()) return;
    // Read back so that the fields show the controller's values instead of the typed ones.
    sequence.Connection().GetRegisters(sequence.Address());
    // The flags that showing the values read back sets stay set.
    if (sequence.Continues()) RefreshFromNode();
}

void CRegisterTuningPage::OnRestoreDefaults() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    sequence.Connection().RestoreDefaultRegistersValues(sequence.Address());
    if (!sequence.Continues()) return;
    // A separate read fetches the values after the restore. Unlike OnReadRegisters() this handler
    // does not clear m_bChanged, so fields whose text the refresh alters count as changed.
    sequence.Connection().GetRegisters(sequence.Address());
    if (sequence.Continues()) RefreshFromNode();
}

// Sends only the save command: texts typed but not yet written are no part of it, since neither
// UpdateData(TRUE) nor SetRegisters() is called here.
void CRegisterTuningPage::OnSaveRegisters() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    sequence.Connection().SaveRegisterValues(sequence.Address());
    if (sequence.Continues()) RefreshFromNode();
}
