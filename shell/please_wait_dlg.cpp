/*
 * Shows a modeless message window during a long command and lets its host replace or destroy it.
 * The host's Open creates the dialog, which centres and shows itself with a default text, then
 * sets the caller's text through UpdateControls. The QPointer turns null when the dialog is
 * deleted, so IsOpen and a repeated Close need no other bookkeeping.
 */
#include "shell/please_wait_dlg.h"
#include "shell/latin1.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

CPleaseWaitDlg::CPleaseWaitDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("pleaseWaitWindow"));
    setWindowTitle(QStringLiteral("Please Wait..."));
    setModal(false);

    m_pMessage = new QLabel(QStringLiteral("Configuring Controller... Please Wait..."), this);
    m_pMessage->setObjectName(QStringLiteral("pleaseWaitMessage"));
    m_pMessage->setTextFormat(Qt::PlainText);
    m_pMessage->setAlignment(Qt::AlignCenter);
    m_pMessage->setWordWrap(true);
    // With 48 average characters to a line, a message of the full 100 wraps to about three lines.
    m_pMessage->setMinimumWidth(m_pMessage->fontMetrics().averageCharWidth() * 48);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(m_pMessage);

    CentreOnScreen();
    show();
}

void CPleaseWaitDlg::CentreOnScreen() {
    adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void CPleaseWaitDlg::UpdateControls() {
    // The cut is written back, so m_strMessage afterwards holds just what the label shows.
    m_strMessage = m_strMessage.Left(kPleaseWaitMessageLength);
    m_pMessage->setText(Latin1(m_strMessage));
    // The new text may change the window's size; keep it in the middle.
    CentreOnScreen();
}

void CPleaseWaitHost::Open(const CString& text) {
    // The pointer holds one window; without this, an earlier one would stay on screen with nothing
    // left to close it.
    Close();
    m_pPleaseWaitDlg = new CPleaseWaitDlg;
    m_pPleaseWaitDlg->m_strMessage = text;
    m_pPleaseWaitDlg->UpdateControls();
}

void CPleaseWaitHost::Close() {
    // Destroyed at once, not deferred: replies close it from within waits, where a deferred
    // deletion would wait for the outermost loop.
    delete m_pPleaseWaitDlg.data();
}
