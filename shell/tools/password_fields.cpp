/*
 * Makes the masked entries of a password dialog and sets the caller's finished layout of fields
 * beside a key picture, above the OK and Cancel buttons.
 */
#include "shell/tools/password_fields.h"

#include "shell/latin1.h"
#include "shell/page_controls.h"
#include "shell/tools/tool_pictures.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

QLineEdit* MakePasswordEdit(QWidget* parent, const char* name, int maxLength, int minimumWidth) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setValidator(Latin1Validator(edit));
    edit->setMaxLength(maxLength);
    edit->setMinimumWidth(minimumWidth);
    return edit;
}

void LayOutPasswordDialog(QDialog* dialog, QLayout* fields) {
    auto* column = new QVBoxLayout;
    column->addLayout(fields);
    // Takes up the spare height, so the fields stay at the top and the buttons at the bottom.
    column->addStretch(1);
    column->addWidget(MakeOkCancelButtons(dialog));
    auto* layout = new QHBoxLayout(dialog);
    layout->addWidget(ToolPictureLabel(ToolPicture::Key, dialog));
    layout->addLayout(column, 1);
}
