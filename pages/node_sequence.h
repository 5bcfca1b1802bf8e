#pragma once

#include "platform/types.h"

#include <QPointer>

class CDevice;
class CDeviceConnection;
class CNode;
class CPropertyPage;

// The node that a page's sequence of commands works on, fixed when the sequence starts. Every
// wait dispatches messages, so the user may select another node, close the connection or take the
// page away meanwhile: the rest of the sequence then stops instead of going to whatever is
// selected by then.
class CNodeSequence {
public:
    // Takes the current node; Started() is false when there is none.
    explicit CNodeSequence(CPropertyPage& page);
    CNodeSequence(const CNodeSequence&) = delete;
    CNodeSequence& operator=(const CNodeSequence&) = delete;

    bool Started() const { return m_pNode != nullptr; }
    // The page still exists, the device still holds the node and is connected, and the node is
    // still the current one.
    bool Continues() const;

    CNode& Node() const { return *m_pNode; }
    CDeviceConnection& Connection() const;
    u8 Address() const { return m_nAddress; }
    bool IsOffline() const;

private:
    QPointer<CPropertyPage> m_page;
    CDevice* m_pDevice = nullptr;
    CNode* m_pNode = nullptr;
    u8 m_nAddress = 0;
    u8 m_nKind = 0;
};

// Marks a page's command handler as running. A wait dispatches messages, so a second button of the
// same page could run inside it and change the node's macro or trigger number in progress under the
// first, whose reply would then land in the wrong slot: such a nested handler finds the page busy
// and does nothing.
class CBusyScope {
public:
    CBusyScope(CPropertyPage& page, bool& busy);
    CBusyScope(const CBusyScope&) = delete;
    CBusyScope& operator=(const CBusyScope&) = delete;
    ~CBusyScope();

    // False when another handler of the page was running already.
    bool Entered() const { return m_bEntered; }

private:
    QPointer<CPropertyPage> m_page; // the flag is the page's: untouched once the page has gone
    bool* m_pBusy;
    bool m_bEntered;
};
