#pragma once

#include "platform/cstring.h"

#include <QDialog>
#include <QPointer>

class QListWidget;

// Reply texts are added in lines of this many characters.
inline constexpr int kDemoLineLength = 100;
// The list is emptied once it holds this many lines.
inline constexpr int kDemoListMaxLines = 5001;

// The demo window: the tag data text of replies in large white letters on dark blue. Closing it
// (close box, Escape or Enter) only hides it; the lines stay and appending goes on while hidden.
class CDemoWindowDlg : public QDialog {
    Q_OBJECT
public:
    explicit CDemoWindowDlg(QWidget* parent = nullptr);

    // Adds text as new last lines of 100 characters each (a length that is a multiple of 100, the
    // empty text included, ends with an empty line), shows the last line, and empties the list
    // when it reaches 5001 lines.
    void AppendText(const CString& text);

    QListWidget* List() const { return m_pList; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QListWidget* m_pList = nullptr;
};

// The application's demo window. The first Show creates it; from then on it exists until the
// host ends, unless something else destroys it, which the host notices.
class CDemoWindowHost {
public:
    CDemoWindowHost() = default;
    CDemoWindowHost(const CDemoWindowHost&) = delete;
    CDemoWindowHost& operator=(const CDemoWindowHost&) = delete;
    ~CDemoWindowHost();

    // "Show Demo Window": creates the window when there is none, then shows it maximised.
    void Show();
    bool IsOpen() const { return !m_pDemoWindowDlg.isNull(); }
    // Appends to the window's list, hidden or not; nothing while there is no window.
    void AppendText(const CString& text);
    CDemoWindowDlg* Dialog() const { return m_pDemoWindowDlg.data(); }

private:
    QPointer<CDemoWindowDlg> m_pDemoWindowDlg;
};
