#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <QDialog>

class QLabel;

// The modeless "Com Port Scan" window of a COM connect: shows which port and rate is being tried.
// The connect flow sets m_strText, brings the window up to date and reads m_bStop between
// attempts; closing the window (its close button or Escape) hides it and asks the scan to stop.
class CComPortScanDlg : public QDialog {
    Q_OBJECT
public:
    explicit CComPortScanDlg(QWidget* parent = nullptr);

    // FALSE: members to controls; TRUE: controls to members.
    void UpdateData(BOOL bSaveAndValidate);
    // The end of a scan: the window goes, the object stays until the next scan deletes it.
    void DestroyWindow() { hide(); }

    u8 m_bStop = 0;
    CString m_strText;

public slots:
    void reject() override;

private:
    QLabel* m_text = nullptr;
};
