/*
 * Shows three password fields and, on acceptance, copies their texts into public members for the
 * caller. The new password and its repeat are not compared here.
 */
#include "shell/tools/change_password_dlg.h"

#include "shell/latin1.h"
#include "shell/tools/password_fields.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("changePasswordDlg");
    setWindowTitle("Change Maintenance Mode Password");
    auto* fields = new QGridLayout;
    int row = 0;
    auto addField = [&](const char* caption, const char* name) {
        QLineEdit* edit = MakePasswordEdit(this, name, kMaxLength, 200);
        fields->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        // Moves to the next row after placing the field, so caption and field share one.
        fields->addWidget(edit, row++, 1);
        return edit;
    };
    m_pOld = addField("Old Password", "oldPassword");
    m_pNew = addField("New Password", "newPassword");
    m_pVerify = addField("Verify Password", "verifyPassword");
    LayOutPasswordDialog(this, fields);
}

// Fills the members before the base call, which closes the dialog; cancelling leaves them as they
// were.
void CChangePasswordDlg::accept() {
    m_strOldPassword = FromLatin1(m_pOld->text());
    m_strNewPassword = FromLatin1(m_pNew->text());
    m_strVerifyPassword = FromLatin1(m_pVerify->text());
    QDialog::accept();
}
