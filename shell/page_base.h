#pragma once

// The base of every property page.
//
// A page builds its controls in its constructor with Qt layouts (shell/page_controls.h: framed
// groups, grids, every control with an objectName), then declares its fields once with Fields()
// (shell/page_data.h) in the order of its data exchange. The base then gives:
//   - OnInitDialog: the first showing after the page joined the set ("window creation"); by
//     default the fields go to the controls.
//   - RefreshFromNode: the property view calls it after replies that change the current node; a
//     page copies the node into its fields and, when IsWindowCreated(), calls UpdateData(FALSE).
//   - UpdateData(TRUE) at the start of every handler: false (after the standard prompt) means stop.
//   - SendToCurrentNode / RepeatCommand / CPageLoop: commands go through the current device's
//     connection with the current node's address, once or in a Repeat loop.
//
// Data texts ("Hex (with Spaces)", ASCII, one-byte fields) are parsed and shown with the one
// parser of link/data_text.h; its refusals have their prompt in DataPrompt::DataText.
//
// A handler that runs a loop, or sends at all, pumps messages: other handlers run nested, the
// selection can move, and the page can be removed from the sheet or destroyed. After a send a
// handler that goes on touching the page first checks that it still exists (a QPointer to
// itself); after RepeatCommand it returns at once.

#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/page_data.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class CDevice;
class CDeviceConnection;
class CNode;

class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // caption is the tab's text; objectName names the page for tests.
    CPropertyPage(const char* caption, const char* objectName, QWidget* parent = nullptr);

    const CString& Caption() const { return m_strCaption; }

    // The page window has been created: first activation since the page joined the set.
    virtual void OnInitDialog();
    // The page has become the sheet's active tab.
    virtual void OnSetActive();
    // Copies the current node into the page's fields, and into its controls once the page has been
    // shown since it joined the set.
    virtual void RefreshFromNode();

    // Whether the page has been shown since it was last added to the sheet; the sheet keeps it.
    bool IsWindowCreated() const { return m_bWindowCreated; }
    void SetWindowCreated(bool created) { m_bWindowCreated = created; }

    // FALSE: fields to controls. TRUE: controls to fields with validation; false after a prompt.
    bool UpdateData(BOOL bSaveAndValidate = TRUE) { return m_fields.UpdateData(bSaveAndValidate); }
    const CDataExchange& Exchange() const { return m_fields; }

    // The current node and its device's connection; null when no device holds the selection.
    static CNode* CurrentNode();
    static CDeviceConnection* CurrentConnection();

protected:
    CDataExchange& Fields() { return m_fields; }
    // A page's own refusal of what the user entered: the message, then the control named takes the
    // focus with its text selected, as after the standard prompts. Always false.
    bool RefuseInput(const char* control, const CString& message);

    // One command to the current node: command(connection, node address). False when there is no
    // current node, else the command's result.
    using Command = std::function<bool(CDeviceConnection& connection, u8 address)>;
    bool SendToCurrentNode(const Command& command);
    // The Repeat loop of the tag pages: sends once, then, while repeat stays checked and the loop
    // may go on (CPageLoop::Continues), reads the controls back, dispatches one message, waits
    // 0.5 s on an offline device (unless offlinePause is false) and sends again. repeat is a
    // field of this page. A command that reports it sent nothing (its data do not fit a frame, or
    // the protocol lacks it) ends the loop: the result is false then.
    bool RepeatCommand(const BOOL& repeat, const Command& command, bool offlinePause = true);

private:
    CString m_strCaption;
    bool m_bWindowCreated = false;
    CDataExchange m_fields{*this};
};

// The bookkeeping of one loop of a page (a Repeat loop, the wait for the end of an inventory).
// It remembers the current device and node address when it starts. Only the latest loop runs:
// a loop started by a handler nested in another ends the outer one when it returns.
class CPageLoop {
public:
    explicit CPageLoop(CPropertyPage& page);
    CPageLoop(const CPageLoop&) = delete;
    CPageLoop& operator=(const CPageLoop&) = delete;

    // The page still exists and is shown in the sheet, the device is still connected, the current
    // node still has the remembered address on the remembered device, and no later loop took over.
    bool Continues() const;
    // One pending message (CQuillmarkApp::PumpOneMessage); then Continues().
    bool PumpOne();
    // On an offline device (whose commands return at once) 0.5 s of dispatching; then Continues().
    bool OfflinePause();

    u8 Address() const { return m_nAddress; }
    CDeviceConnection& Connection() const;
    CPropertyPage* Page() const { return m_page; }

private:
    QPointer<CPropertyPage> m_page;
    CDevice* m_pDevice = nullptr;
    u8 m_nAddress = 0;
    unsigned m_nGeneration = 0;
};
