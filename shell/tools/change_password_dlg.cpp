#include "shell/tools/change_password_dlg.h"

#include "shell/latin1.h"
#include "shell/tools/tool_pictures.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CChangePasswordDlg::CChangePasswordDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("changePasswordDlg");
    setWindowTitle("Change Maintenance Mode Password");
    auto* fields = new QGridLayout;
    int row = 0;
    auto addField = [&](const char* caption, const char* name) {
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setValidator(Latin1Validator(edit));
        edit->setMaxLength(kMaxLength);
        edit->setMinimumWidth(200);
        fields->addWidget(new QLabel(QString::fromLatin1(caption), this), row, 0);
        fields->addWidget(edit, row++, 1);
        return edit;
    };
    m_pOld = addField("Old Password", "oldPassword");
    m_pNew = addField("New Password", "newPassword");
    m_pVerify = addField("Verify Password", "verifyPassword");

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("cancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout;
    column->addLayout(fields);
    column->addStretch(1);
    column->addWidget(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(ToolPictureLabel(ToolPicture::Key, this));
    layout->addLayout(column, 1);
}

void CChangePasswordDlg::accept() {
    m_strOldPassword = FromLatin1(m_pOld->text());
    m_strNewPassword = FromLatin1(m_pNew->text());
    m_strVerifyPassword = FromLatin1(m_pVerify->text());
    QDialog::accept();
}
