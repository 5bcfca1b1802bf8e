#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <QWidget>

// The base of every property page: a widget that the property sheet shows as one tab. The sheet owns
// the page object for the window's life; the page set of the selected node decides whether it is
// one of the sheet's tabs.
class CPropertyPage : public QWidget {
    Q_OBJECT
public:
    // caption is the tab's text; objectName names the page for tests.
    CPropertyPage(const char* caption, const char* objectName, QWidget* parent = nullptr);

    const CString& Caption() const { return m_strCaption; }

    // The page has become the sheet's active tab.
    virtual void OnSetActive();
    // Copies the current node into the page's fields, and into its controls once the page has been
    // shown since it joined the set.
    virtual void RefreshFromNode();

    // Whether the page has been shown since it was last added to the sheet; the sheet keeps it.
    bool IsWindowCreated() const { return m_bWindowCreated; }
    void SetWindowCreated(bool created) { m_bWindowCreated = created; }

private:
    CString m_strCaption;
    bool m_bWindowCreated = false;
};
