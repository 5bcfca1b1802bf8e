#pragma once

#include "platform/cstring.h"

#include <QDialog>

class QLineEdit;

// "Change Maintenance Mode Password": the old password, the new one and the new one again. Made
// once per command and shown again after an error, with the texts typed before.
class CChangePasswordDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 64;

    explicit CChangePasswordDlg(QWidget* parent = nullptr);
    void accept() override;

    CString m_strOldPassword;
    CString m_strNewPassword;
    CString m_strVerifyPassword;

private:
    QLineEdit* m_pOld = nullptr;
    QLineEdit* m_pNew = nullptr;
    QLineEdit* m_pVerify = nullptr;
};
