#pragma once

#include "platform/cstring.h"

#include <QDialog>

class QLineEdit;

// "Maintenance Mode Password": asks for the password of the maintenance level. Made once per login
// and shown again after a wrong password, with the text typed before.
class CMaintenancePasswordDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 255;

    explicit CMaintenancePasswordDlg(QWidget* parent = nullptr);
    void accept() override;

    CString m_strPassword;

private:
    QLineEdit* m_pPassword = nullptr;
};
