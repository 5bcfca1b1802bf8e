#pragma once

#include "platform/cstring.h"

#include <QDialog>
#include <QPointer>

class QLabel;

// The message shows at most this many characters.
inline constexpr int kPleaseWaitMessageLength = 100;

// The modeless "Please Wait..." window shown during a long command. It is visible and centred on
// the screen from creation; its close box only hides it.
class CPleaseWaitDlg : public QDialog {
    Q_OBJECT
public:
    explicit CPleaseWaitDlg(QWidget* parent = nullptr);

    // Shows m_strMessage, cut to its first 100 characters.
    void UpdateControls();

    QLabel* MessageLabel() const { return m_pMessage; }

    CString m_strMessage;

private:
    void CentreOnScreen();

    QLabel* m_pMessage = nullptr;
};

// The application's one Please Wait window.
class CPleaseWaitHost {
public:
    CPleaseWaitHost() = default;
    CPleaseWaitHost(const CPleaseWaitHost&) = delete;
    CPleaseWaitHost& operator=(const CPleaseWaitHost&) = delete;
    ~CPleaseWaitHost() { Close(); }

    // Opens a new window with text; a window still open from an earlier command is closed first.
    void Open(const CString& text);
    // Destroys the window, if any; a second close does nothing.
    void Close();
    bool IsOpen() const { return !m_pPleaseWaitDlg.isNull(); }
    CPleaseWaitDlg* Dialog() const { return m_pPleaseWaitDlg.data(); }

private:
    QPointer<CPleaseWaitDlg> m_pPleaseWaitDlg;
};
