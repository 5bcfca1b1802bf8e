#include "shell/tools/maintenance_password_dlg.h"

#include "shell/latin1.h"
#include "shell/tools/tool_pictures.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CMaintenancePasswordDlg::CMaintenancePasswordDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("maintenancePasswordDlg");
    setWindowTitle("Maintenance Mode Password");
    m_pPassword = new QLineEdit(this);
    m_pPassword->setObjectName("password");
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pPassword->setValidator(Latin1Validator(m_pPassword));
    m_pPassword->setMaxLength(kMaxLength);
    m_pPassword->setMinimumWidth(220);
    auto* field = new QHBoxLayout;
    field->addWidget(new QLabel("Password:", this));
    field->addWidget(m_pPassword, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout;
    column->addLayout(field);
    column->addStretch(1);
    column->addWidget(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ToolPictureLabel(ToolPicture::Key, this));
    layout->addLayout(column, 1);
}

void CMaintenancePasswordDlg::accept() {
    m_strPassword = FromLatin1(m_pPassword->text());
    QDialog::accept();
}
