#pragma once

#include "link/connection.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

// A modal tool dialog whose transfer runs inside one of its own button handlers. Cancel, Escape
// and the window's close all come to OnCancel; ending the dialog from inside a running handler is
// held until that handler has returned, since QDialog::done() would hide the window at once while
// the transfer still runs in it.
class CToolDlg : public QDialog {
    Q_OBJECT
public:
    explicit CToolDlg(QWidget* parent = nullptr);

    // Escape and the window's close; the "Cancel" button too.
    void reject() override;
    virtual void OnCancel();
    bool IsRunning() const { return m_nRunning > 0; }

protected:
    // Marks a handler as running for its lifetime; the last one to return ends the dialog when an
    // end was asked for meanwhile.
    class RunScope {
    public:
        explicit RunScope(CToolDlg& dialog) : m_dialog(dialog) { ++m_dialog.m_nRunning; }
        ~RunScope();
        RunScope(const RunScope&) = delete;
        RunScope& operator=(const RunScope&) = delete;

    private:
        CToolDlg& m_dialog;
    };

    // Ends the dialog with the result now, or once the running handler has returned.
    void EndDialog(int result);
    // The status text, drawn at once: the transfers also block the thread between messages.
    void ShowStatus(QLabel* label, const CString& text);
    void ShowProgress(QProgressBar* bar, int value);
    // One pass of the main frame's service of the device slots, as a tick would run it.
    static void RunServiceRound();

    // The common controls of the file transfer dialogs, made by BuildFileRows: the instruction, the
    // path row with "Browse", the status row, the progress bar and the buttons row.
    QLabel* m_pInstruction = nullptr;
    QLineEdit* m_pPathEdit = nullptr;
    QPushButton* m_pBrowse = nullptr;
    QLabel* m_pStatusLabel = nullptr;
    QProgressBar* m_pProgress = nullptr;
    QPushButton* m_pStart = nullptr;
    QPushButton* m_pCancel = nullptr;
    QVBoxLayout* m_pLayout = nullptr;
    void BuildFileRows(const char* instruction, const char* pathLabel, const char* statusLabel,
                       const char* startText, const char* startName);

private:
    int m_nRunning = 0;
    bool m_bEndPending = false;
    int m_nEndResult = QDialog::Rejected;
};

// Sets a connection's wait mode for a scope and puts the one before back.
class WaitModeScope {
public:
    WaitModeScope(CDeviceConnection& connection, u8 mode)
        : m_connection(connection), m_previous(connection.m_nWaitMode) {
        m_connection.m_nWaitMode = mode;
    }
    ~WaitModeScope() { m_connection.m_nWaitMode = m_previous; }
    WaitModeScope(const WaitModeScope&) = delete;
    WaitModeScope& operator=(const WaitModeScope&) = delete;

private:
    CDeviceConnection& m_connection;
    u8 m_previous;
};
