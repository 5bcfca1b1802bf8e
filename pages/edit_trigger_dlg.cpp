/*
 * Translates one trigger record into seven dependent drop-down lists and back, and checks whether
 * a record is one those lists can express. OnInitDialog selects the type and action first, because
 * their handlers refill the input, output and level lists from which the remaining values are then
 * selected. The same handlers answer the user's later choices. OnOK turns list positions and entry
 * data into a new record and stores it in m_record; cancelling leaves m_record as it was. List
 * positions double as record values, so the order of entries must match the enums.
 */
#include "pages/edit_trigger_dlg.h"

#include "link/shell_services.h"
#include "platform/cstring.h"
#include "shell/page_controls.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr int kHubLines = 4;        // hub inputs and outputs A to D
constexpr int kControllerLines = 2; // controller outputs A and B
constexpr int kTypeCount = 6;
constexpr int kModeCount = 3;
constexpr int kActionCount = 3;
constexpr u16 kNoLevels = 0;

// These values are written to the record and are also entry positions in the type list, so both
// orders must change together.
enum Condition : u8 { kDisabled, kHubInputs, kControllerInput, kTagPresence, kContinuous, kReset };
enum Action : u8 { kRunMacro, kHubOutputs, kControllerOutputs };

// "A, C" for the set bits of mask, A first.
QString MaskText(unsigned mask, int lines) {
    QStringList letters;
    for (int bit = 0; bit < lines; ++bit)
        if (mask & (1u << bit)) letters << QString(QChar('A' + bit));
    return letters.join(QStringLiteral(", "));
}

// "None", then masks 1 to 2^lines - 1; the index of an entry is its mask.
void FillMaskList(QComboBox* list, int lines) {
    list->clear();
    list->addItem(QStringLiteral("None"));
    // Over 4 lines this adds 15 entries, so mask 5 sits at index 5 as "A, C". Leaving out or
    // sorting an entry would break that match, on which IndexOf and OnOK rely.
    for (unsigned mask = 1; mask < (1u << lines); ++mask)
        list->addItem(MaskText(mask, lines));
}

// One entry per combination of levels over the mask's lines, its data the levels word with
// exactly the HIGH lines set; the second entry selected.
void FillLevelList(QComboBox* list, int maskIndex, int lines) {
    list->clear();
    const unsigned mask = maskIndex > 0 ? unsigned(maskIndex) : 0;
    if (mask == 0) {
        // One blank entry stands for no levels. Selecting index 1 below then finds no such entry
        // and leaves the list unselected, which OnOK reads as 0.
        list->addItem(QString(), kNoLevels);
    } else {
        for (unsigned levels = 0; levels < (1u << lines); ++levels) {
            QStringList words;
            for (int bit = 0; bit < lines; ++bit)
                if (mask & (1u << bit)) words << ((levels & (1u << bit)) ? "HIGH" : "LOW");
            const QString text = words.join(QStringLiteral(", "));
            // Bits outside the mask do not change the text, so they only produce repeats. Counting
            // upwards means the first entry for a text has those bits clear: for mask 5 over 4
            // lines, levels 0, 1, 4 and 5 are kept, while 2 and 3 repeat the texts of 0 and 1.
            if (list->findText(text, Qt::MatchExactly) < 0) list->addItem(text, levels);
        }
    }
    list->setCurrentIndex(1);
}

void FillPair(QComboBox* list, const char* low, const char* high) {
    list->clear();
    list->addItem(QString::fromLatin1(low), 0);
    list->addItem(QString::fromLatin1(high), 1);
    list->setCurrentIndex(1);
}

// The entry for value, or none when the list does not hold it.
int IndexOf(unsigned value, int count) {
    // Anything past the end is rejected: mode 3 of 3 gives -1, which clears the selection, and for
    // an enabled trigger OnOK then asks for a mode.
    return value < unsigned(count) ? int(value) : -1;
}

// Level lists skip combinations, so position and value differ: for mask 5, levels 4 is the third
// entry. The search goes by entry data and gives -1 when nothing matches.
int IndexOfData(const QComboBox* list, unsigned data) {
    for (int i = 0; i < list->count(); ++i)
        if (list->itemData(i).toUInt() == data) return i;
    return -1;
}

bool LevelsWithin(u16 levels, u16 mask) {
    return (levels & ~mask) == 0;
}

} // namespace

bool IsOfferedTrigger(const TriggerRecord& r) {
    if (r.m_wParam3 != 0 || r.m_wParam4 != 0) return false;
    if (r.m_nCondition == kDisabled)
        return r.m_wInputMask == 0 && r.m_wInputLevels == 0 && r.m_nMode == 0 && r.m_nAction == 0 &&
               r.m_wActionParam == 0 && r.m_wOutputLevels == 0;
    // Continuous and reset triggers go through this check too: their mode row is hidden, but its
    // value still goes into the record.
    if (r.m_nMode >= kModeCount) return false;
    bool inputs = false;
    switch (r.m_nCondition) {
    case kHubInputs:
        inputs = r.m_wInputMask < (1u << kHubLines) && LevelsWithin(r.m_wInputLevels, r.m_wInputMask);
        break;
    // Here the input is a list position, not a bit mask: 0 is None, 1 is A, 2 is B, and 3 for both
    // is not offered. The level may be 1 even with None, since its list does not depend on the
    // input.
    case kControllerInput: inputs = r.m_wInputMask <= 2 && r.m_wInputLevels <= 1; break;
    case kTagPresence:
    case kReset: inputs = r.m_wInputMask == 0 && r.m_wInputLevels <= 1; break;
    case kContinuous: inputs = r.m_wInputMask == 0 && r.m_wInputLevels == 0; break;
    default: return false;
    }
    if (!inputs) return false;
    switch (r.m_nAction) {
    case kRunMacro: return r.m_wActionParam <= 8 && r.m_wOutputLevels == 0;
    case kHubOutputs:
        return r.m_wActionParam < (1u << kHubLines) && LevelsWithin(r.m_wOutputLevels, r.m_wActionParam);
    case kControllerOutputs:
        return r.m_wActionParam < (1u << kControllerLines) &&
               LevelsWithin(r.m_wOutputLevels, r.m_wActionParam);
    default: return false;
    }
}

CEditTriggerDlg::CEditTriggerDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("editTriggerDlg"));
    setWindowTitle(QStringLiteral("Edit Trigger"));
    auto* layout = new QVBoxLayout(this);
    auto* group = MakeGroup(this, "triggerInfoGroup", "Trigger Info");
    layout->addWidget(group);
    auto* grid = new QGridLayout(group);
    const char* const names[kRowCount] = {"",
                                          "triggerType",
                                          "triggerInputs",
                                          "triggerInputLevels",
                                          "triggerMode",
                                          "triggerAction",
                                          "triggerOutputs",
                                          "triggerOutputLevels"};
    for (int row = kType; row < kRowCount; ++row) {
        m_pLabel[row] = MakeLabel(group, (std::string(names[row]) + "Label").c_str(), "");
        m_pList[row] = MakeCombo(group, names[row], {});
        // A row hidden for one trigger type keeps its place, so the dialog does not jump.
        QSizePolicy policy = m_pList[row]->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        m_pList[row]->setSizePolicy(policy);
        m_pList[row]->setMinimumContentsLength(24);
        m_pList[row]->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        grid->addWidget(m_pLabel[row], row - 1, 0);
        grid->addWidget(m_pList[row], row - 1, 1);
    }
    m_pLabel[kType]->setText(QStringLiteral("Trigger Type:"));
    // Hiding a row empties its label, so this minimum width holds the label column open.
    m_pLabel[kType]->setMinimumWidth(m_pLabel[kType]->fontMetrics().horizontalAdvance("Action Parameter 1:"));
    for (const char* type :
         {"Disabled", "On Hub Input(s)", "On Controller Input", "On Tag Presence", "Continuous", "On Reset"})
        List(kType)->addItem(QString::fromLatin1(type));
    for (const char* mode : {"Level", "One-Time", "Edge"})
        List(kMode)->addItem(QString::fromLatin1(mode));
    for (const char* action : {"Execute Macro", "Set Hub Output(s)", "Set Controller Output(s)"})
        List(kAction)->addItem(QString::fromLatin1(action));

    // Only the user's choices run the handlers, as the lists' own filling must not.
    connect(List(kType), &QComboBox::activated, this, [this] { OnSelchangeType(); });
    connect(List(kAction), &QComboBox::activated, this, [this] { OnSelchangeAction(); });
    connect(List(kInputs), &QComboBox::activated, this, [this] { OnSelchangeInputs(); });
    connect(List(kOutputs), &QComboBox::activated, this, [this] { OnSelchangeOutputs(); });

    QDialogButtonBox* buttons = MakeOkCancelButtons(this, [this] { OnOK(); });
    buttons->setObjectName(QStringLiteral("editTriggerButtons"));
    layout->addWidget(buttons);
}

int CEditTriggerDlg::DoModal() {
    // Runs before every loop because the dialog object can be reused and its lists would still
    // show the previous run.
    OnInitDialog();
    return exec();
}

void CEditTriggerDlg::ShowRow(int row, const char* label) {
    m_pLabel[row]->setText(QString::fromLatin1(label));
    m_pList[row]->show();
}

void CEditTriggerDlg::HideRow(int row, bool clear) {
    m_pLabel[row]->clear();
    m_pList[row]->hide();
    if (clear) m_pList[row]->clear();
}

void CEditTriggerDlg::OnInitDialog() {
    // Each run starts from empty lists, as a newly made dialog window would.
    for (int row = kInputs; row < kRowCount; ++row)
        if (row != kMode && row != kAction) List(row)->clear();
    for (int row = kInputs; row < kRowCount; ++row)
        HideRow(row, false);

    const TriggerRecord record = m_record;
    List(kType)->setCurrentIndex(IndexOf(record.m_nCondition, kTypeCount));
    // Setting an index from code does not emit activated, so the handlers are called by hand. This
    // first call still works with the action selected before.
    OnSelchangeType();
    List(kAction)->setCurrentIndex(IndexOf(record.m_nAction, kActionCount));
    // Run again now that the action is set, so that the outputs list holds macros or masks to suit
    // it; an output selected before this would be undone by the refill.
    OnSelchangeType();
    List(kMode)->setCurrentIndex(IndexOf(record.m_nMode, kModeCount));
    List(kInputs)->setCurrentIndex(IndexOf(record.m_wInputMask, List(kInputs)->count()));
    // For hub and controller inputs this rebuilds the level choices and selects a default one, so
    // the record's levels can be selected only after it.
    OnSelchangeInputs();
    List(kOutputs)->setCurrentIndex(IndexOf(record.m_wActionParam, List(kOutputs)->count()));
    OnSelchangeOutputs();
    List(kInputLevels)->setCurrentIndex(IndexOfData(List(kInputLevels), record.m_wInputLevels));
    List(kOutputLevels)->setCurrentIndex(IndexOfData(List(kOutputLevels), record.m_wOutputLevels));
}

void CEditTriggerDlg::OnSelchangeType() {
    switch (List(kType)->currentIndex()) {
    case kDisabled:
        // Mode and action keep their selections while hidden, so going back to another type brings
        // them up again.
        for (int row = kInputs; row < kRowCount; ++row)
            HideRow(row, row == kInputs || row == kInputLevels);
        // Returning here skips OnSelchangeAction, which would show the outputs list again.
        return;
    case kHubInputs:
        ShowRow(kInputs, "Input(s):");
        FillMaskList(List(kInputs), kHubLines);
        List(kInputs)->setCurrentIndex(1);
        ShowRow(kInputLevels, "Input Levels:");
        FillLevelList(List(kInputLevels), List(kInputs)->currentIndex(), kHubLines);
        ShowRow(kMode, "Trigger Mode:");
        break;
    case kControllerInput:
        ShowRow(kInputs, "Input(s):");
        List(kInputs)->clear();
        for (const char* input : {"None", "A", "B"})
            List(kInputs)->addItem(QString::fromLatin1(input));
        List(kInputs)->setCurrentIndex(0);
        ShowRow(kInputLevels, "Input Levels:");
        FillPair(List(kInputLevels), "LOW", "HIGH");
        ShowRow(kMode, "Trigger Mode:");
        break;
    case kTagPresence:
        // Clearing the hidden list leaves it without a selection, so OnOK stores an input mask of
        // 0, as IsOfferedTrigger demands for this type.
        HideRow(kInputs, true);
        ShowRow(kInputLevels, "Presence:");
        FillPair(List(kInputLevels), "False", "True");
        ShowRow(kMode, "Trigger Mode:");
        break;
    case kContinuous:
        HideRow(kInputs, true);
        HideRow(kInputLevels, true);
        HideRow(kMode, false);
        break;
    case kReset:
        HideRow(kInputs, true);
        ShowRow(kInputLevels, "Device Reset:");
        FillPair(List(kInputLevels), "False", "True");
        HideRow(kMode, false);
        break;
    default: return; // no type chosen: nothing to offer yet
    }
    ShowRow(kAction, "Trigger Action:");
    OnSelchangeAction();
}

void CEditTriggerDlg::OnSelchangeAction() {
    List(kOutputs)->show();
    switch (List(kAction)->currentIndex()) {
    case kRunMacro:
        m_pLabel[kOutputs]->setText(QStringLiteral("Macro #:"));
        List(kOutputs)->clear();
        // This entry takes index 0 so that each macro's index equals its number.
        List(kOutputs)->addItem(QStringLiteral("[Select Macro]"));
        for (int macro = 1; macro <= 8; ++macro)
            List(kOutputs)->addItem(QString::fromLatin1(FormatText("Macro %1d", macro).GetString()));
        List(kOutputs)->setCurrentIndex(1);
        HideRow(kOutputLevels, false);
        break;
    case kHubOutputs:
    case kControllerOutputs: {
        const int lines = List(kAction)->currentIndex() == kHubOutputs ? kHubLines : kControllerLines;
        m_pLabel[kOutputs]->setText(QStringLiteral("Output(s):"));
        FillMaskList(List(kOutputs), lines);
        List(kOutputs)->setCurrentIndex(1);
        ShowRow(kOutputLevels, "Output Levels:");
        FillLevelList(List(kOutputLevels), List(kOutputs)->currentIndex(), lines);
        break;
    }
    default: break;
    }
}

void CEditTriggerDlg::OnSelchangeInputs() {
    switch (List(kType)->currentIndex()) {
    case kHubInputs: FillLevelList(List(kInputLevels), List(kInputs)->currentIndex(), kHubLines); break;
    case kControllerInput: FillPair(List(kInputLevels), "LOW", "HIGH"); break;
    default: break;
    }
}

void CEditTriggerDlg::OnSelchangeOutputs() {
    switch (List(kAction)->currentIndex()) {
    case kHubOutputs: FillLevelList(List(kOutputLevels), List(kOutputs)->currentIndex(), kHubLines); break;
    case kControllerOutputs:
        FillLevelList(List(kOutputLevels), List(kOutputs)->currentIndex(), kControllerLines);
        break;
    case kRunMacro: List(kOutputLevels)->setCurrentIndex(1); break;
    default: break;
    }
}

void CEditTriggerDlg::OnOK() {
    const int type = List(kType)->currentIndex();
    TriggerRecord record;
    // Disabled, and a list with no type selected, skip the checks and store a default-constructed
    // record.
    if (type >= 1) {
        // Neither 255 nor any other value outside the lists reaches the controller.
        if (List(kMode)->currentIndex() < 0) {
            // The row may be hidden for this type, so it is shown to let the user choose.
            ShowRow(kMode, "Trigger Mode:");
            Shell().MessageBox("Please select a Trigger Mode.");
            List(kMode)->setFocus();
            return;
        }
        if (List(kAction)->currentIndex() < 0) {
            ShowRow(kAction, "Trigger Action:");
            Shell().MessageBox("Please select a Trigger Action.");
            List(kAction)->setFocus();
            return;
        }
        auto dataOf = [this](int row) -> u16 {
            const int index = List(row)->currentIndex();
            // Entry 0 carries data 0 in both kinds of level list, so position 0 and no selection
            // (-1) can share the result 0.
            return index >= 1 ? u16(List(row)->itemData(index).toUInt()) : u16(0);
        };
        auto indexOf = [this](int row) -> u16 {
            const int index = List(row)->currentIndex();
            return index >= 1 ? u16(index) : u16(0);
        };
        record.m_nCondition = u8(type);
        record.m_wInputMask = indexOf(kInputs);
        record.m_wInputLevels = dataOf(kInputLevels);
        record.m_nMode = u8(List(kMode)->currentIndex());
        record.m_nAction = u8(List(kAction)->currentIndex());
        // For a macro this is its number; for outputs it is the line mask, such as 3 for A and B.
        record.m_wActionParam = indexOf(kOutputs);
        // A macro has no outputs: the hidden levels list keeps entries of another action.
        record.m_wOutputLevels = record.m_nAction == kRunMacro ? u16(0) : dataOf(kOutputLevels);
    }
    // Stored before accept() ends the loop, since the caller reads m_record once DoModal has
    // returned.
    m_record = record;
    accept();
}
