/*
 * Shows a row for each trigger slot of a controller, with its description and buttons to edit or
 * disable it, and buttons that act on all slots. Handlers enter a busy scope on the shared
 * m_bBusy, start a CNodeSequence for the current node, send the command and bring the node's
 * record and description up to date. RefreshFromNode then copies the descriptions from the node to
 * the page. Slots count from 1 in the control names, the node's arrays and the commands alike.
 */
#include "pages/controller_trigger_page2.h"

#include "link/device.h"
#include "link/shell_services.h"
#include "pages/node_sequence.h"
#include "shell/page_controls.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace {

// Puts the slot number into a control name or caption: "editTrigger%d" with 3 gives
// "editTrigger3". The result is a temporary at its call sites, so a pointer from c_str() is good
// only until the end of that statement.
std::string Numbered(const char* format, u8 trigger) {
    return FormatText(format, trigger).str();
}

} // namespace

// A click or a drag in a description would focus it or select its text: the page takes them.
bool CDescriptionGuard::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        // The guard's parent is the page, which takes the focus in place of the description.
        // Returning true ends the delivery, so the line edit does not see the mouse event; other
        // events go on as usual.
        if (auto* page = qobject_cast<QWidget*>(parent())) page->setFocus(Qt::MouseFocusReason);
        return true;
    default: return QObject::eventFilter(watched, event);
    }
}

namespace {

// An offline sequence gets no wait window.
void OpenPleaseWait(const CNodeSequence& sequence, const char* text) {
    if (!sequence.IsOffline()) Shell().OpenPleaseWait(text);
}

} // namespace

// Builds one row per slot and declares one text field for each. The names made by Numbered in the
// first loop and in the last must match, since a field finds its control by name.
CControllerTriggerPage2::CControllerTriggerPage2(QWidget* parent)
    : CPropertyPage("Triggers", "controllerTriggerPage2", parent), m_editTriggerDlg(this),
      m_descriptionGuard(this) {
    // Lets the page itself hold the focus, which the description guard gives it on a click.
    setFocusPolicy(Qt::ClickFocus);
    auto* layout = new QVBoxLayout(this);
    auto* group = MakeGroup(this, "triggersGroup", "Triggers");
    layout->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->addWidget(MakeLabel(group, "triggerDescriptionHeading", "Trigger Description:"), 0, 1);
    for (u8 n = 1; n <= kTriggerSlots; ++n) {
        grid->addWidget(
            MakeLabel(group, Numbered("triggerLabel%d", n).c_str(), Numbered("Trigger %d:", n).c_str()), n,
            0);
        QLineEdit* description = MakeEdit(group, Numbered("triggerDescription%d", n).c_str());
        // Shown, not edited: a click leaves the text as it is, unselected.
        description->setReadOnly(true);
        description->setFocusPolicy(Qt::NoFocus);
        description->installEventFilter(&m_descriptionGuard);
        // Room for about 28 wide characters in the current font, so the width follows the font
        // size.
        description->setMinimumWidth(description->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 28);
        grid->addWidget(description, n, 1);
        QPushButton* edit = MakeButton(group, Numbered("editTrigger%d", n).c_str(), "Edit");
        QPushButton* disable = MakeButton(group, Numbered("disableTrigger%d", n).c_str(), "Disable");
        grid->addWidget(edit, n, 2);
        grid->addWidget(disable, n, 3);
        // The slot number is captured by value; the loop variable has moved on and is gone when
        // the button is clicked.
        connect(edit, &QPushButton::clicked, this, [this, n] { EditTrigger(n); });
        connect(disable, &QPushButton::clicked, this, [this, n] { DisableTrigger(n); });
    }
    grid->setColumnStretch(1, 1);

    auto* buttons = new QHBoxLayout;
    layout->addLayout(buttons);
    QPushButton* getAll = MakeButton(this, "getAllTriggers", "Get All Triggers");
    QPushButton* disableAll = MakeButton(this, "disableAllTriggers", "Disable All Triggers");
    buttons->addWidget(getAll);
    buttons->addWidget(disableAll);
    buttons->addStretch(1);
    layout->addStretch(1);
    connect(getAll, &QPushButton::clicked, this, &CControllerTriggerPage2::OnGetAllTriggers);
    connect(disableAll, &QPushButton::clicked, this, &CControllerTriggerPage2::OnDisableAllTriggers);

    for (u8 n = 1; n <= kTriggerSlots; ++n)
        Fields().Text(m_strDescription[n], Numbered("triggerDescription%d", n).c_str(), "");
}

void CControllerTriggerPage2::RefreshFromNode() {
    // Without a current node the descriptions keep their last text, and the controls are still
    // updated from it.
    if (CNode* node = CurrentNode())
        for (u8 n = 1; n <= kTriggerSlots; ++n)
            m_strDescription[n] = node->m_aTriggerText[n];
    if (IsWindowCreated()) UpdateData(FALSE);
}

// Opening the page already asks the controller for its triggers; the base class goes first so that
// the page is set up before replies can refresh it.
void CControllerTriggerPage2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    OnGetAllTriggers();
}

void CControllerTriggerPage2::OnGetAllTriggers() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    // The replies fill the records and their descriptions and refresh the pages.
    if (sequence.Node().m_nLink == LINK_SUBNET) {
        sequence.Connection().GetTriggers(sequence.Address());
        return;
    }
    for (u8 n = 1; n <= kTriggerSlots; ++n) {
        // Started() has just covered the first slot. Before each later one the sequence is asked
        // again, and the remaining slots are skipped if it has ended.
        if (n > 1 && !sequence.Continues()) return;
        // Set before the request so that the slot number is in place when the reply arrives.
        sequence.Node().m_nTriggerInProgress = n;
        sequence.Connection().GetTrigger(sequence.Address(), n);
    }
}

void CControllerTriggerPage2::EditTrigger(u8 trigger) {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    // The number is an index into the node's arrays, so it is checked before any use.
    if (!IsTriggerNumber(trigger)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    CNode& node = sequence.Node();
    // The dialog works on a copy; cancelling leaves the node's record as it was.
    m_editTriggerDlg.m_record = node.m_aTrigger[trigger];
    // Other events are handled while the dialog is open, so the sequence is checked again before
    // the node is touched. The order matters: Continues() has to be asked after DoModal returns.
    if (m_editTriggerDlg.DoModal() != QDialog::Accepted || !sequence.Continues()) return;
    const TriggerRecord record = m_editTriggerDlg.m_record;
    if (!IsOfferedTrigger(record)) {
        Shell().MessageBox("This trigger holds values that a controller cannot be given; it was not sent.");
        return;
    }

    // The record is stored first because GetTriggerText is given just the slot number and
    // describes what the node holds.
    node.m_aTrigger[trigger] = record;
    OpenPleaseWait(sequence, "Setting Controller Trigger... Please Wait...");
    node.m_nTriggerInProgress = trigger;
    sequence.Connection().SetTrigger(sequence.Address(), trigger, record);
    node.m_aTriggerText[trigger] = node.GetTriggerText(trigger);
    if (sequence.Continues()) RefreshFromNode();
}

void CControllerTriggerPage2::DisableTrigger(u8 trigger) {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    if (!IsTriggerNumber(trigger)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    CNode& node = sequence.Node();
    OpenPleaseWait(sequence, "Disabling Controller Trigger... Please Wait...");
    node.m_nTriggerInProgress = trigger;
    sequence.Connection().DisableTrigger(sequence.Address(), trigger);
    // A disabled slot is kept as a default record, and its description is made anew from that.
    node.m_aTrigger[trigger] = TriggerRecord{};
    node.m_aTriggerText[trigger] = node.GetTriggerText(trigger);
    if (sequence.Continues()) RefreshFromNode();
}

void CControllerTriggerPage2::OnDisableAllTriggers() {
    CBusyScope busy(*this, m_bBusy);
    if (!busy.Entered()) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;
    CNode& node = sequence.Node();
    OpenPleaseWait(sequence, "Disabling All Controller Triggers... Please Wait...");
    // Zero stands for no single slot, as slots begin at 1.
    node.m_nTriggerInProgress = 0;
    sequence.Connection().DisableAllTriggers(sequence.Address());
    // The one command covers the whole set, so the local records and texts are reset here slot by
    // slot.
    for (u8 n = 1; n <= kTriggerSlots; ++n) {
        node.m_aTrigger[n] = TriggerRecord{};
        node.m_aTriggerText[n] = node.GetTriggerText(n);
    }
    if (sequence.Continues()) RefreshFromNode();
}
