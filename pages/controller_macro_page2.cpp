/*
 * Shows a controller's macro slots and lets the user read, load, describe, run and delete macros.
 * Each button handler first takes the busy guard on m_bBusy; those that talk to the controller
 * then open a CNodeSequence and give up if it has not started. Results are gathered in the node,
 * and RefreshFromNode carries them through the page's strings to the controls. Requests can
 * outlast the situation they began in, so handlers ask Continues before they go on to refresh.
 * Slots are numbered from 1, in the arrays as on the page.
 */
#include "pages/controller_macro_page2.h"

#include "link/device.h"
#include "link/shell_services.h"
#include "pages/macro_file.h"
#include "pages/node_sequence.h"
#include "platform/process.h"
#include "shell/page_controls.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstring>
#include <string>

namespace {

constexpr u32 kDescriptionLength = 32;
constexpr const char* kToolPathSetting = "CuesmithPath";

// The objectName or text of row n; kept as a byte string for the control makers.
std::string Numbered(const char* format, u8 macro) {
    return FormatText(format, macro).str();
}

// Where a description lives: in the settings for a controller of its own, in the device behind a
// gateway or hub.
void StoreDescription(CNodeSequence& sequence, u8 macro, const CString& text) {
    CNode& node = sequence.Node();
    // The node's copy is written for either kind of link, because the page's refresh takes its
    // text from there.
    node.m_aMacroName[macro] = text;
    if (node.m_nLink != LINK_SUBNET)
        node.SaveMacroName(macro, text);
    else
        sequence.Connection().SetMacroName(sequence.Address(), macro, text);
}

// An offline sequence gets no window. LoadMacroFile calls this only after the file dialog and the
// file checks, so the window does not overlap their message boxes.
void OpenPleaseWait(const CNodeSequence& sequence, const char* text) {
    if (!sequence.IsOffline()) Shell().OpenPleaseWait(text);
}

// The application object's path wins while that object exists; otherwise the profile is read, with
// DefaultMacroToolPath as the default.
CString MacroToolPath() {
    if (g_pApp) return g_pApp->m_strMacroToolPath;
    return Shell().GetProfileString(kToolPathSetting, DefaultMacroToolPath());
}

// Writes both places MacroToolPath reads from, so the new path counts at once and is also kept in
// the settings.
void StoreMacroToolPath(const CString& path) {
    if (g_pApp) g_pApp->m_strMacroToolPath = path;
    Shell().WriteProfileString(kToolPathSetting, path);
}

} // namespace

CControllerMacroPage2::CControllerMacroPage2(QWidget* parent)
    : CPropertyPage("Macros", "controllerMacroPage2", parent) {
    auto* layout = new QVBoxLayout(this);
    auto* group = MakeGroup(this, "macrosGroup", "Macros");
    layout->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(MakeLabel(group, "lengthHeading", "Length:"), 0, 1);
    grid->addWidget(MakeLabel(group, "descriptionHeading", "Macro Description:"), 0, 3);
    // n is slot number and grid row in one, which leaves row 0 for the headings. As n is a u8,
    // kMacroSlots has to stay below 255, or the loop would never end.
    for (u8 n = 1; n <= kMacroSlots; ++n) {
        grid->addWidget(
            MakeLabel(group, Numbered("macroLabel%d", n).c_str(), Numbered("Macro %d:", n).c_str()), n, 0);
        QLabel* size = MakeLabel(group, Numbered("macroSize%d", n).c_str(), "Empty");
        // Reserves room for the longest size text, so the column does not shift when "Empty" turns
        // into a byte count.
        size->setMinimumWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("255 Bytes")) + 8);
        grid->addWidget(size, n, 1);
        QPushButton* load = MakeButton(group, Numbered("loadMacro%d", n).c_str(), "Load");
        grid->addWidget(load, n, 2);
        QLineEdit* description = MakeEdit(group, Numbered("macroDescription%d", n).c_str());
        description->setMinimumWidth(description->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 18);
        grid->addWidget(description, n, 3);
        QPushButton* set = MakeButton(group, Numbered("setMacroDescription%d", n).c_str(), "Set");
        grid->addWidget(set, n, 4);
        QPushButton* run = MakeButton(group, Numbered("runMacro%d", n).c_str(), "Run");
        grid->addWidget(run, n, 5);
        QPushButton* remove = MakeButton(group, Numbered("deleteMacro%d", n).c_str(), "Delete");
        grid->addWidget(remove, n, 6);
        // Capturing n by value gives each connection its own slot number; a reference would point
        // to a loop variable that no longer exists.
        connect(load, &QPushButton::clicked, this, [this, n] { LoadMacroFile(n); });
        connect(set, &QPushButton::clicked, this, [this, n] { SetMacroDescription(n); });
        connect(run, &QPushButton::clicked, this, [this, n] { RunMacro(n); });
        connect(remove, &QPushButton::clicked, this, [this, n] { DeleteMacro(n); });
    }
    grid->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    AddButton(buttons, this, "launchCuesmith", "Launch C-Cue Smith", this,
              &CControllerMacroPage2::OnLaunchCuesmith);
    AddButton(buttons, this, "getAllMacros", "Get All Macros", this, &CControllerMacroPage2::OnGetAllMacros);
    AddButton(buttons, this, "deleteAllMacros", "Delete All Macros", this,
              &CControllerMacroPage2::OnDeleteAllMacros);
    AddButton(buttons, this, "haltMacro", "Halt Macro Execution", this, &CControllerMacroPage2::OnHaltMacro);
    buttons->addStretch(1);
    layout->addStretch(1);

    // Strings and controls are tied by object name, so these names must match the ones given to
    // MakeLabel and MakeEdit above.
    for (u8 n = 1; n <= kMacroSlots; ++n) {
        Fields().Text(m_strSize[n], Numbered("macroSize%d", n).c_str(), "Empty");
        Fields()
            .Text(m_strDescription[n], Numbered("macroDescription%d", n).c_str(), "")
            .MaxChars(kDescriptionLength);
    }
}

// Fills only the page's strings; the controls follow with UpdateData(FALSE). Without a current
// node the strings keep their old values.
void CControllerMacroPage2::CopyFromNode() {
    CNode* node = CurrentNode();
    if (!node) return;
    for (u8 n = 1; n <= kMacroSlots; ++n) {
        m_strDescription[n] = node->m_aMacroName[n];
        m_strSize[n] = node->m_aMacroSizeText[n];
    }
}

// The strings are brought up to date even before the window exists. Once it does, a description
// typed but not yet stored with Set is replaced by the node's text.
void CControllerMacroPage2::RefreshFromNode() {
    CopyFromNode();
    if (IsWindowCreated()) UpdateData(FALSE);
}

void CControllerMacroPage2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Reads the slots as soon as the page is set up, through the button's own handler and so under
    // the same busy guard.
    OnGetAllMacros();
}

void CControllerMacroPage2::OnGetAllMacros() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    CNode& node = sequence.Node();
    // Outside a subnet link the slots are fetched one at a time and their descriptions come from
    // LoadMacroName; the refresh inside the loop shows each slot as it is read. Behind a subnet
    // link a single list request replaces the loop.
    if (node.m_nLink != LINK_SUBNET) {
        for (u8 n = 1; n <= kMacroSlots; ++n) {
            // For slot 1 Started has only just answered. From slot 2 on, a refresh lies in
            // between, so the sequence is asked again before the next request.
            if (n > 1 && !sequence.Continues()) return;
            // The slot is noted before its request goes out, as in the load, run and delete
            // handlers. Halting and deleting all note 0, which is no slot.
            node.m_nMacroInProgress = n;
            sequence.Connection().GetMacro(sequence.Address(), n);
            if (!sequence.Continues()) return;
            node.m_aMacroName[n] = node.LoadMacroName(n);
            RefreshFromNode();
        }
    } else {
        // The reply asks for the descriptions itself; its refresh shows them.
        sequence.Connection().GetMacroList(sequence.Address());
        if (!sequence.Continues()) return;
    }
    RefreshFromNode();
}

void CControllerMacroPage2::SetMacroDescription(u8 macro) {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    // The number is checked before it indexes any array. UpdateData(TRUE) then fetches the typed
    // text, and nothing is sent if it fails.
    if (!IsMacroNumber(macro) || !UpdateData(TRUE)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    // The length held in the node decides whether the slot is empty. On refusal the typed text is
    // cleared from both the string and the edit field.
    if (sequence.Node().m_aMacroLength[macro] == 0) {
        Shell().MessageBox("You cannot set a description for an empty macro");
        m_strDescription[macro].Empty();
        UpdateData(FALSE);
        return;
    }
    StoreDescription(sequence, macro, m_strDescription[macro]);
    if (sequence.Continues()) RefreshFromNode();
}

// Works in stages: choose and check the file, copy its bytes into the node, send the node's copy,
// then store a description. All refusals of a file come before the node is written, so a rejected
// file leaves the slot's record as it was.
void CControllerMacroPage2::LoadMacroFile(u8 macro) {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    if (!IsMacroNumber(macro)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    CString path = "*.MACRO";
    if (!Shell().GetOpenFileName("Compiled Macro Files (*.MACRO)|*.MACRO||", ".MACRO", path)) return;
    // The dialog may stay open for any length of time, so the sequence is checked again before the
    // node is used.
    if (!sequence.Continues()) return;

    CNode& node = sequence.Node();
    CompiledMacroFile file;
    // The trigger test is passed as a callable, so ReadCompiledMacroFile decides when it runs. It
    // yields true only for condition 0, meaning the slot may be loaded.
    switch (ReadCompiledMacroFile(
        path, [&] { return node.m_aTrigger[macro].m_nCondition == 0; }, file)) {
    case MacroFileResult::Read: break;
    case MacroFileResult::NotOpened: Shell().MessageBox("This file could not be opened."); return;
    case MacroFileResult::TriggerEnabled:
        Shell().MessageBox("Please, disable trigger before Load Macro.");
        return;
    case MacroFileResult::BadLength:
        Shell().MessageBox("Valid Macro files are be between 1 and 255 bytes");
        return;
    case MacroFileResult::Short: Shell().MessageBox("Invalid Macro File"); return;
    }

    // Zeroing the whole slot first keeps no tail of a longer macro: when 40 bytes replace 200,
    // bytes 40 to 199 become zero.
    std::memset(node.m_aMacroBody[macro], 0, sizeof node.m_aMacroBody[macro]);
    std::memcpy(node.m_aMacroBody[macro], file.body, file.length);
    node.m_aMacroLength[macro] = file.length;
    node.UpdateMacroSizeText(macro);

    OpenPleaseWait(sequence, "Loading Controller Macro... Please Wait...");
    node.m_nMacroInProgress = macro;
    sequence.Connection().SetMacro(sequence.Address(), macro, node.m_aMacroLength[macro],
                                   node.m_aMacroBody[macro]);
    if (!sequence.Continues()) return;
    // The description is derived from the file's path and cut to the 32 characters the edit field
    // accepts; one of 40 loses its last 8. It is stored only after the macro was sent and the
    // sequence still continues.
    StoreDescription(sequence, macro, MacroFileDescription(path).Left(int(kDescriptionLength)));
    if (sequence.Continues()) RefreshFromNode();
}

void CControllerMacroPage2::RunMacro(u8 macro) {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    if (!IsMacroNumber(macro)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    sequence.Node().m_nMacroInProgress = macro;
    sequence.Connection().ExecuteMacro(sequence.Address(), macro);
}

void CControllerMacroPage2::OnHaltMacro() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    sequence.Node().m_nMacroInProgress = 0;
    // Halting is an ExecuteMacro request with number 0, which cannot clash with a slot because
    // slots start at 1.
    sequence.Connection().ExecuteMacro(sequence.Address(), 0);
}

void CControllerMacroPage2::DeleteMacro(u8 macro) {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    if (!IsMacroNumber(macro)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    CNode& node = sequence.Node();
    OpenPleaseWait(sequence, "Deleting Controller Macros.. Please Wait...");
    node.m_nMacroInProgress = macro;
    sequence.Connection().DeleteMacro(sequence.Address(), macro);
    // Length 0 is what SetMacroDescription takes as an empty slot, so it refuses a description
    // until the length is set again.
    node.m_aMacroLength[macro] = 0;
    node.m_aMacroName[macro].Empty();
    node.UpdateMacroSizeText(macro);
    if (sequence.Continues()) RefreshFromNode();
}

void CControllerMacroPage2::OnDeleteAllMacros() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    CNode& node = sequence.Node();
    OpenPleaseWait(sequence, "Deleting All Controller Macros... Please Wait...");
    node.m_nMacroInProgress = 0;
    sequence.Connection().DeleteAllMacros(sequence.Address());
    // A single request covers the device; the loop clears the node's record slot by slot. The
    // length is reset before UpdateMacroSizeText, the order the other handlers use too.
    for (u8 n = 1; n <= kMacroSlots; ++n) {
        node.m_aMacroName[n].Empty();
        node.m_aMacroLength[n] = 0;
        node.UpdateMacroSizeText(n);
    }
    if (sequence.Continues()) RefreshFromNode();
}

// Starts a local program and needs no controller, so it takes the busy guard but opens no node
// sequence.
void CControllerMacroPage2::OnLaunchCuesmith() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CString path = MacroToolPath();
    // The path is tested at each launch, and the user is asked only when no regular file is found
    // there. Cancelling the dialog leaves the stored path unchanged and starts nothing.
    if (!IsRegularFile(path)) {
        Shell().MessageBox("Cannot Find Cuesmith.EXE - Please locate it manually");
        CString chosen = "Cuesmith.EXE";
        if (!Shell().GetOpenFileName("Cuesmith.EXE|Cuesmith.EXE||", "Cuesmith.EXE", chosen)) return;
        path = chosen;
        StoreMacroToolPath(path);
    }
    // The tool sees "New.MSF" as its whole command line, in the place of its own name.
    StartDetachedProcess(path, {"New.MSF"});
}
