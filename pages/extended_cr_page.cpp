/*
 * Builds a form of four groups plus a bottom row, ties its controls to member variables by object
 * name, and turns those members into the settings block of the current node. On Start, UpdateData
 * first brings the screen into the members, PackSettings then writes them into the node's m_extCr,
 * and the command goes out last. Stop takes the same path with PackStop, which zeroes the settings
 * instead. Check boxes become bits in four masks, while numbers and list choices mostly go into
 * fields of their own.
 */
#include "pages/extended_cr_page.h"

#include "link/device.h"
#include "shell/page_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr u32 kMax8 = 0xFF;
constexpr u32 kMax16 = 0xFFFF;

// Only an exact TRUE sets the bit, so any other state of a check box counts as off. Bit(TRUE, 7)
// gives 0x80.
u8 Bit(BOOL on, int bit) {
    return on == TRUE ? u8(1u << bit) : u8(0);
}

// One row of a group: a check box, and beside it what it takes (edits, lists, labels).
class GroupRows {
public:
    // Installs the group's layout, so each group gets a single GroupRows. The explanation fills
    // row 0 across the five columns that the later calls use.
    GroupRows(QGroupBox* group, const char* explanationName, const char* explanation) : m_group(group) {
        m_grid = new QGridLayout(group);
        auto* label = MakeLabel(group, explanationName, explanation);
        label->setWordWrap(true);
        m_grid->addWidget(label, 0, 0, 1, 5);
    }
    void Check(const char* name, const char* text) {
        // Moves to the next row before placing the box, so the first one lands in row 1 under the
        // explanation. The other calls stay on the current row and must therefore follow the Check
        // they belong to.
        m_grid->addWidget(MakeCheck(m_group, name, text), ++m_row, 0);
    }
    // Another check box on the same row.
    void CheckBeside(const char* name, const char* text, int column, int span = 1) {
        m_grid->addWidget(MakeCheck(m_group, name, text), m_row, column, 1, span);
    }
    void Edit(const char* name, int column = 1, int chars = 5) {
        m_grid->addWidget(MakeNumberEdit(m_group, name, chars), m_row, column);
    }
    void OffOn(const char* name) { m_grid->addWidget(MakeCombo(m_group, name, {"OFF", "ON"}), m_row, 1); }
    void Label(const char* name, const char* text, int column) {
        m_grid->addWidget(MakeLabel(m_group, name, text), m_row, column);
    }
    // The empty row below the last one takes the spare height, so the rows above stay together.
    void End() { m_grid->setRowStretch(m_row + 1, 1); }

private:
    QGroupBox* m_group;
    QGridLayout* m_grid;
    int m_row = 0;
};

} // namespace

CExtendedCRPage::CExtendedCRPage(QWidget* parent) : CPropertyPage("Extended CR", "extendedCrPage", parent) {
    BuildControls();
    DeclareFields();
}

void CExtendedCRPage::BuildControls() {
    auto* reportFilters = MakeGroup(this, "reportFiltersGroup", "Report Filters");
    {
        GroupRows rows(reportFilters, "reportFiltersText", "These filters limit which tags are reported.");
        rows.Check("duplicateDelayOn", "Duplicate Report Delay =");
        rows.Edit("duplicateDelay");
        rows.Label("duplicateDelayUnit", "(Sec)", 2);
        rows.Check("reportAfiOn", "AFI =");
        rows.Edit("reportAfi");
        rows.Check("reportEasOn", "EAS =");
        rows.OffOn("reportEas");
        rows.Check("reportDsfidOn", "DSFID =");
        rows.Edit("reportDsfid");
        rows.Check("reportAllData", "All Data Must Be Retrieved");
        rows.End();
    }
    auto* reportOptions = MakeGroup(this, "reportOptionsGroup", "Report Options");
    {
        GroupRows rows(reportOptions, "reportOptionsText", "These options select which tag data to report:");
        rows.Check("reportTagId", "Tag ID");
        rows.Check("reportTagData", "Tag Data");
        // Label and edit pairs take columns 1 to 4; the extra check boxes further down span two
        // columns each and so line up with them.
        rows.Label("tagDataStartLabel", "Start", 1);
        rows.Edit("tagDataStart", 2);
        rows.Label("tagDataBytesLabel", "# Bytes", 3);
        rows.Edit("tagDataBytes", 4, 4);
        rows.Check("reportMemoryStatus", "Memory Status");
        rows.Label("statusStartLabel", "Start", 1);
        rows.Edit("statusStart", 2);
        rows.Label("statusBlocksLabel", "# Blocks", 3);
        rows.Edit("statusBlocks", 4);
        rows.Check("reportOptionAfi", "AFI");
        rows.CheckBeside("reportOptionEas", "EAS", 1, 2);
        rows.CheckBeside("reportOptionDsfid", "DSFID", 3, 2);
        rows.Check("reportTagSize", "Tag Size");
        rows.CheckBeside("reportTagLeft", "\"Tag Left\"", 1, 2);
        rows.End();
    }
    auto* operationFilters = MakeGroup(this, "operationFiltersGroup", "Operation Filters");
    {
        GroupRows rows(
            operationFilters, "operationFiltersText",
            "These filters limit which tags, of those reported, will have operations performed on them:");
        rows.Check("operationAfiOn", "AFI =");
        rows.Edit("operationAfi");
        rows.Check("operationEasOn", "EAS =");
        rows.OffOn("operationEas");
        rows.Check("operationDsfidOn", "DSFID =");
        rows.Edit("operationDsfid");
        rows.Check("operationAllData", "All Data Must Be Retrieved");
        rows.End();
    }
    auto* operationOptions = MakeGroup(this, "operationOptionsGroup", "Operation Options");
    {
        GroupRows rows(operationOptions, "operationOptionsText",
                       "These options select which operations to perform:");
        rows.Check("setClearEas", "Set/Clear EAS");
        // The check box asks for the operation and this list picks its direction: ON becomes bit 0
        // and OFF bit 1 of m_nOperations.
        rows.OffOn("setClearEasValue");
        rows.Check("writeAfi", "Write AFI");
        rows.Edit("newAfi");
        rows.Check("lockMemory", "Lock Memory");
        rows.Label("lockStartLabel", "Start", 1);
        rows.Edit("lockStart", 2);
        rows.Label("lockBlocksLabel", "# Blocks", 3);
        rows.Edit("lockBlocks", 4);
        rows.End();
    }

    auto* start = MakeButton(this, "start", "Start");
    auto* stop = MakeButton(this, "stop", "Stop");
    connect(start, &QPushButton::clicked, this, &CExtendedCRPage::OnStart);
    connect(stop, &QPushButton::clicked, this, &CExtendedCRPage::OnStop);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(MakeLabel(this, "anticollisionModeLabel", "Anticollision Mode"));
    bottom->addWidget(MakeCombo(this, "anticollisionMode", {"Single-Slot", "Multi-Slot"}));
    bottom->addSpacing(16);
    bottom->addWidget(MakeLabel(this, "timeoutLabel", "Timeout"));
    bottom->addWidget(MakeNumberEdit(this, "timeout", 5));
    bottom->addStretch();
    bottom->addWidget(start);
    bottom->addWidget(stop);

    auto* grid = new QGridLayout(this);
    grid->addWidget(reportFilters, 0, 0);
    grid->addWidget(reportOptions, 0, 1);
    grid->addWidget(operationFilters, 1, 0);
    grid->addWidget(operationOptions, 1, 1);
    grid->addLayout(bottom, 2, 0, 1, 2);
    // Row 3 holds nothing and takes the spare height, which keeps the groups and the bottom row at
    // the top.
    grid->setRowStretch(3, 1);
}

void CExtendedCRPage::DeclareFields() {
    CDataExchange& f = Fields();
    f.Check(m_bDuplicateDelay, "duplicateDelayOn", FALSE);
    f.UInt(m_nDuplicateDelay, "duplicateDelay", 0).Range(0, kMax8);
    f.Check(m_bReportAfi, "reportAfiOn", FALSE);
    // The 8-bit limit matters because PackSettings casts this value to u8, where 256 would turn
    // into 0.
    f.UInt(m_nReportAfi, "reportAfi", 0).Range(0, kMax8);
    f.Check(m_bReportEas, "reportEasOn", FALSE);
    f.Combo(m_nReportEas, "reportEas", 0);
    f.Check(m_bReportDsfid, "reportDsfidOn", FALSE);
    f.UInt(m_nReportDsfid, "reportDsfid", 0).Range(0, kMax8);
    f.Check(m_bReportAllData, "reportAllData", FALSE);
    f.Check(m_bTagId, "reportTagId", FALSE);
    f.Check(m_bTagData, "reportTagData", FALSE);
    f.UInt(m_nTagDataStart, "tagDataStart", 0).Range(0, kMax16);
    f.UInt(m_nTagDataBytes, "tagDataBytes", 0).Range(0, kMax8);
    f.Check(m_bMemoryStatus, "reportMemoryStatus", FALSE);
    f.UInt(m_nStatusStart, "statusStart", 0).Range(0, kMax16);
    f.UInt(m_nStatusBlocks, "statusBlocks", 0).Range(0, kMax16);
    f.Check(m_bOptionAfi, "reportOptionAfi", FALSE);
    f.Check(m_bOptionEas, "reportOptionEas", FALSE);
    f.Check(m_bOptionDsfid, "reportOptionDsfid", FALSE);
    f.Check(m_bTagSize, "reportTagSize", FALSE);
    f.Check(m_bTagLeft, "reportTagLeft", FALSE);
    f.Check(m_bOperationAfi, "operationAfiOn", FALSE);
    f.UInt(m_nOperationAfi, "operationAfi", 0).Range(0, kMax8);
    f.Check(m_bOperationEas, "operationEasOn", FALSE);
    f.Combo(m_nOperationEas, "operationEas", 0);
    f.Check(m_bOperationDsfid, "operationDsfidOn", FALSE);
    f.UInt(m_nOperationDsfid, "operationDsfid", 0);
    f.Check(m_bOperationAllData, "operationAllData", FALSE);
    f.Check(m_bSetClearEas, "setClearEas", FALSE);
    f.Combo(m_nSetClearEas, "setClearEasValue", 0);
    f.Check(m_bWriteAfi, "writeAfi", FALSE);
    f.UInt(m_nNewAfi, "newAfi", 0).Range(0, kMax8);
    f.Check(m_bLockMemory, "lockMemory", FALSE);
    f.UInt(m_nLockStart, "lockStart", 0).Range(0, kMax16);
    f.UInt(m_nLockBlocks, "lockBlocks", 0).Range(0, kMax16);
    f.Combo(m_nAnticollisionMode, "anticollisionMode", 0);
    f.UInt(m_nTimeout, "timeout", 500).Range(0, kMax16);
}

// Numbers are copied whether their check box is on or not; the mask bits alone record which are
// wanted. The casts to u8 and u16 cut high bits without notice, so values must already fit.
void CExtendedCRPage::PackSettings(ExtendedCrSettings& cr) const {
    // An empty list (no entry chosen) counts as OFF.
    const bool easOn = m_nSetClearEas == 1;
    // Duplicate delay, AFI and all data together give 0x01 | 0x02 | 0x80 = 0x83. Bits 4 to 6 stay
    // clear.
    cr.m_nReportFilters = Bit(m_bDuplicateDelay, 0) | Bit(m_bReportAfi, 1) | Bit(m_bReportEas, 2) |
                          Bit(m_bReportDsfid, 3) | Bit(m_bReportAllData, 7);
    // All eight bits are taken, so a further report option would not fit in the u8 that Bit
    // returns.
    cr.m_nReportOptions = Bit(m_bTagId, 0) | Bit(m_bTagData, 1) | Bit(m_bMemoryStatus, 2) |
                          Bit(m_bOptionAfi, 3) | Bit(m_bOptionEas, 4) | Bit(m_bOptionDsfid, 5) |
                          Bit(m_bTagSize, 6) | Bit(m_bTagLeft, 7);
    // Uses the same positions as the report filters, so AFI is bit 1 here too; bit 0 stays clear
    // because operations have no duplicate delay.
    cr.m_nOperationFilters = Bit(m_bOperationAfi, 1) | Bit(m_bOperationEas, 2) | Bit(m_bOperationDsfid, 3) |
                             Bit(m_bOperationAllData, 7);
    // Set and clear have separate bits, never both on: Set/Clear EAS with OFF plus Lock Memory
    // gives 0x02 | 0x08 = 0x0A. With the box unchecked neither bit is set, whatever the list
    // shows.
    cr.m_nOperations = Bit(m_bSetClearEas == TRUE && easOn, 0) | Bit(m_bSetClearEas == TRUE && !easOn, 1) |
                       Bit(m_bWriteAfi, 2) | Bit(m_bLockMemory, 3);
    // A list without a selection (-1) also falls to 0, Single-Slot, instead of being cast to 255.
    cr.m_nAnticollisionMode = u8(m_nAnticollisionMode == 1 ? 1 : 0);
    cr.m_wTimeout = u16(m_nTimeout);
    cr.m_wDuplicateDelay = u16(m_nDuplicateDelay);
    cr.m_nReportAfi = u8(m_nReportAfi);
    cr.m_nReportEas = u8(m_nReportEas == 1 ? 1 : 0);
    cr.m_nReportDsfid = u8(m_nReportDsfid);
    cr.m_wDataLength = u16(m_nTagDataBytes);
    cr.m_wDataStart = u16(m_nTagDataStart);
    cr.m_wStatusStart = u16(m_nStatusStart);
    cr.m_wStatusBlocks = u16(m_nStatusBlocks);
    cr.m_nOperationAfi = u8(m_nOperationAfi);
    cr.m_nOperationEas = u8(m_nOperationEas == 1 ? 1 : 0);
    cr.m_nOperationDsfid = u8(m_nOperationDsfid);
    cr.m_nWriteAfi = u8(m_nNewAfi);
    cr.m_wLockBlocks = u16(m_nLockBlocks);
    cr.m_wLockStart = u16(m_nLockStart);
}

// Zeroes each setting that PackSettings writes, so nothing from an earlier Start travels with the
// stop request. A setting added there must be zeroed here as well.
void CExtendedCRPage::PackStop(ExtendedCrSettings& cr) {
    // The two filter patterns stay as they are: no bit asks for them.
    cr.m_nReportFilters = cr.m_nReportOptions = cr.m_nOperationFilters = cr.m_nOperations = 0;
    cr.m_nAnticollisionMode = 0;
    cr.m_wTimeout = cr.m_wDuplicateDelay = 0;
    cr.m_nReportAfi = cr.m_nReportEas = cr.m_nReportDsfid = 0;
    cr.m_wDataLength = cr.m_wDataStart = cr.m_wStatusStart = cr.m_wStatusBlocks = 0;
    cr.m_nOperationAfi = cr.m_nOperationEas = cr.m_nOperationDsfid = 0;
    cr.m_nWriteAfi = 0;
    cr.m_wLockBlocks = cr.m_wLockStart = 0;
}

void CExtendedCRPage::OnStart() {
    // Must come first: PackSettings reads the members, not the controls. A failure ends the
    // handler before the node is changed.
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node) return;
    // The command below is given no settings as arguments, so they have to be in the node before
    // it is sent.
    PackSettings(node->m_extCr);
    node->m_strLastWriteData = "Start Extended Continuous Read Mode";
    // Over the network protocol the command does not exist and nothing is sent.
    SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.ExtendedContinuousRead(a); });
}

void CExtendedCRPage::OnStop() {
    if (!UpdateData(TRUE)) return;
    CNode* node = CurrentNode();
    if (!node) return;
    // The page's own fields are left alone, so a later Start can pack the same choices again.
    PackStop(node->m_extCr);
    node->m_strLastWriteData = "Stop Extended Continuous Read Mode";
    // Same command as in OnStart; only the zeroed settings make it end the mode.
    SendToCurrentNode([](CDeviceConnection& c, u8 a) { return c.ExtendedContinuousRead(a); });
}
