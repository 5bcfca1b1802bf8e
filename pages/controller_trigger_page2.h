#pragma once

#include "link/node.h"
#include "pages/edit_trigger_dlg.h"
#include "shell/page_base.h"

// Keeps the trigger descriptions from being edited, selected or focused.
class CDescriptionGuard : public QObject {
    Q_OBJECT
public:
    explicit CDescriptionGuard(QObject* page) : QObject(page) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The controller's eight triggers: their descriptions, read back, edited through the Edit Trigger
// dialog, disabled one by one or all at once.
class CControllerTriggerPage2 : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerTriggerPage2(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void RefreshFromNode() override;

    void OnGetAllTriggers();
    void OnDisableAllTriggers();
    void EditTrigger(u8 trigger);
    void DisableTrigger(u8 trigger);

    CEditTriggerDlg& EditDialog() { return m_editTriggerDlg; }

    // Index = trigger number; 0 unused.
    CString m_strDescription[kTriggerSlots + 1];

private:
    CEditTriggerDlg m_editTriggerDlg;
    CDescriptionGuard m_descriptionGuard;
    bool m_bBusy = false; // a command handler of the page is running
};
