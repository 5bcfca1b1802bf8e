/*
 * Gives the tool dialogs their shared controls and a way to close that does not cut into a running
 * handler. A RunScope counts a handler as running; while the count is above zero EndDialog only
 * stores the result, and the last scope to go calls done() with it. A derived class calls
 * BuildFileRows before it uses the common controls, and overrides OnCancel to stop its own
 * transfer.
 */
#include "shell/tools/tool_dialog.h"

#include "link/shell_services.h"
#include "shell/latin1.h"
#include "shell/main_frame.h"
#include "shell/quillmark_app.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

CToolDlg::CToolDlg(QWidget* parent) : QDialog(parent) {}

CToolDlg::RunScope::~RunScope() {
    // The count drops first, whether or not an end is pending. With two nested scopes it goes from
    // 2 to 1 and returns; the outer one takes it to 0 and closes the dialog.
    if (--m_dialog.m_nRunning > 0 || !m_dialog.m_bEndPending) return;
    // Cleared before done(), so that a handler run when the dialog is shown again does not close
    // it with an old result.
    m_dialog.m_bEndPending = false;
    m_dialog.done(m_dialog.m_nEndResult);
}

void CToolDlg::reject() {
    // Does not call QDialog::reject(), which would finish the dialog at once, past the check in
    // EndDialog.
    OnCancel();
}

void CToolDlg::OnCancel() {
    EndDialog(QDialog::Rejected);
}

void CToolDlg::EndDialog(int result) {
    if (IsRunning()) {
        // A second call during the same run replaces the result of the first.
        m_bEndPending = true;
        m_nEndResult = result;
        return;
    }
    done(result);
}

void CToolDlg::ShowStatus(QLabel* label, const CString& text) {
    if (!label) return;
    label->setText(Latin1(text));
    label->repaint();
}

void CToolDlg::ShowProgress(QProgressBar* bar, int value) {
    // Skips the forced repaint when the value has not changed, which matters when a transfer
    // reports often.
    if (!bar || bar->value() == value) return;
    bar->setValue(value);
    bar->repaint();
}

void CToolDlg::RunServiceRound() {
    // Without an application object or main frame there are no slots to service, so one message is
    // pumped instead.
    if (g_pApp && g_pApp->MainFrame())
        g_pApp->MainFrame()->ServiceDevices();
    else
        Shell().PumpOneMessage();
}

// Makes the Start and Cancel buttons but leaves them out of the layout, so that the derived dialog
// can place them in a row with buttons of its own. It also connects only Cancel; Start and Browse
// are left to the derived dialog.
void CToolDlg::BuildFileRows(const char* instruction, const char* pathLabel, const char* statusLabel,
                             const char* startText, const char* startName) {
    m_pLayout = new QVBoxLayout(this);
    // The window grows to the height its wrapped texts need at its width.
    m_pLayout->setSizeConstraint(QLayout::SetMinimumSize);
    setMinimumWidth(520);
    m_pInstruction = new QLabel(QString::fromLatin1(instruction), this);
    m_pInstruction->setObjectName("instruction");
    m_pInstruction->setWordWrap(true);
    m_pLayout->addWidget(m_pInstruction);

    auto* pathRow = new QHBoxLayout;
    auto* pathCaption = new QLabel(QString::fromLatin1(pathLabel), this);
    pathCaption->setObjectName("pathLabel");
    m_pPathEdit = new QLineEdit(this);
    m_pPathEdit->setObjectName("filePath");
    m_pPathEdit->setMinimumWidth(300);
    m_pBrowse = new QPushButton("Browse", this);
    m_pBrowse->setObjectName("browse");
    // QDialog makes its push buttons auto-default, so without this Enter in the path field could
    // press one of them.
    m_pBrowse->setAutoDefault(false);
    pathRow->addWidget(pathCaption);
    pathRow->addWidget(m_pPathEdit, 1);
    pathRow->addWidget(m_pBrowse);
    m_pLayout->addLayout(pathRow);

    auto* statusRow = new QHBoxLayout;
    auto* statusCaption = new QLabel(QString::fromLatin1(statusLabel), this);
    statusCaption->setObjectName("statusCaption");
    m_pStatusLabel = new QLabel(this);
    m_pStatusLabel->setObjectName("status");
    m_pStatusLabel->setMinimumWidth(260);
    statusRow->addWidget(statusCaption);
    statusRow->addWidget(m_pStatusLabel, 1);
    m_pLayout->addLayout(statusRow);

    m_pProgress = new QProgressBar(this);
    m_pProgress->setObjectName("progress");
    m_pProgress->setTextVisible(false);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pLayout->addWidget(m_pProgress);

    m_pStart = new QPushButton(QString::fromLatin1(startText), this);
    m_pStart->setObjectName(QString::fromLatin1(startName));
    // Stays disabled until the derived dialog enables it, as a path has yet to be entered.
    m_pStart->setEnabled(false);
    m_pStart->setAutoDefault(false);
    m_pCancel = new QPushButton("Cancel", this);
    m_pCancel->setObjectName("cancel");
    m_pCancel->setAutoDefault(false);

    connect(m_pCancel, &QPushButton::clicked, this, [this] { OnCancel(); });
}
