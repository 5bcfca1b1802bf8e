/*
 * Prompts for one password and, on acceptance, copies the typed text as Latin-1 into m_strPassword
 * for the caller to read.
 */
#include "shell/tools/maintenance_password_dlg.h"

#include "shell/latin1.h"
#include "shell/tools/password_fields.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

CMaintenancePasswordDlg::CMaintenancePasswordDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("maintenancePasswordDlg");
    setWindowTitle("Maintenance Mode Password");
    m_pPassword = MakePasswordEdit(this, "password", kMaxLength, 220);
    auto* field = new QHBoxLayout;
    field->addWidget(new QLabel("Password:", this));
    field->addWidget(m_pPassword, 1);
    LayOutPasswordDialog(this, field);
}

void CMaintenancePasswordDlg::accept() {
    // Copied before the base accept() closes the dialog; a rejected dialog leaves m_strPassword as
    // it was.
    m_strPassword = FromLatin1(m_pPassword->text());
    QDialog::accept();
}
