/*
 * Lays out the About box: a picture beside a column of text lines, with an OK button below. The
 * constructor does all the work, and the labels and the button get object names by which they can
 * be found. Widgets are created with the dialog as parent, so Qt deletes them along with it.
 */
#include "shell/tools/about_dlg.h"

#include "shell/about_texts.h"
#include "shell/tools/tool_pictures.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kDisclaimers[] = {
    "This program is provided by Torvane GmbH for configuring, testing and servicing its RFID controllers, "
    "gateways and hubs. It is supplied as is, without warranty of any kind, express or implied, including "
    "fitness for a particular purpose.",
    "Torvane GmbH is not liable for any damage arising from the use of this program, including loss of data "
    "or of the operation of connected equipment. Changing a device's configuration or firmware can stop it "
    "working; keep the device powered and connected until a transfer has finished.",
};

// Reads the bytes as Latin-1, one character per byte, so a text in UTF-8 would show its accented
// letters wrongly.
QLabel* Text(const char* name, const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setObjectName("aboutDlg");
    setWindowTitle("About Quillmark Configuarion Tool");
    auto* texts = new QVBoxLayout;
    texts->addWidget(Text("applicationName", kApplicationNameText, this));
    texts->addWidget(Text("version", kVersionText, this));
    texts->addWidget(Text("buildDate", kBuildDateText, this));
    // Lines without text take no room.
    for (QLabel* line : {Text("legalNotice", kLegalNoticeText, this), Text("maker", kMakerText, this)}) {
        line->setVisible(!line->text().isEmpty());
        texts->addWidget(line);
    }
    int index = 0;
    for (const char* paragraph : kDisclaimers) {
        // The first paragraph is named disclaimer1 and later ones disclaimer2, so a third
        // paragraph would share a name with the second.
        QLabel* label = Text(index++ == 0 ? "disclaimer1" : "disclaimer2", paragraph, this);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(ToolPictureLabel(ToolPicture::Application, this));
    // With stretch 1 the texts take the extra width when the dialog grows, and the picture does
    // not spread.
    row->addLayout(texts, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("ok");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    // Keeps the dialog from being dragged smaller than its contents need.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addLayout(row);
    layout->addWidget(buttons);
    setMinimumWidth(480);
}
