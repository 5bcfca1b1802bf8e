#include "shell/demo_window_dlg.h"
#include "shell/latin1.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

const QColor kDemoText(0xFF, 0xFF, 0xFF);
const QColor kDemoBackground(0x00, 0x00, 0xC0);

// Large letters readable from a distance; the metric twin stands in where Arial Narrow is missing.
QFont DemoFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Arial Narrow"), QStringLiteral("Liberation Sans Narrow")});
    font.setPixelSize(20);
    font.setWeight(QFont::Medium);
    font.setStyleStrategy(QFont::StyleStrategy(QFont::PreferOutline | QFont::PreferQuality));
    return font;
}

} // namespace

CDemoWindowDlg::CDemoWindowDlg(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("demoWindow"));
    setWindowTitle(QString());
    setModal(false);

    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("demoList"));
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    // Every line is one line of the same font; without this each append lays out the whole list.
    m_pList->setUniformItemSizes(true);
    m_pList->setFont(DemoFont());
    QPalette colours = m_pList->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, kDemoBackground);
        colours.setColor(group, QPalette::Text, kDemoText);
    }
    m_pList->setPalette(colours);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList);
}

void CDemoWindowDlg::AppendText(const CString& text) {
    const int length = text.GetLength();
    for (int i = 0; i <= length / kDemoLineLength; ++i) {
        const CString piece = text.Mid(i * kDemoLineLength, kDemoLineLength);
        m_pList->addItem(Latin1(piece));
    }
    if (m_pList->count() >= kDemoListMaxLines)
        m_pList->clear();
    else if (isVisible())
        m_pList->scrollToBottom();
}

void CDemoWindowDlg::keyPressEvent(QKeyEvent* event) {
    // Enter closes the window like Escape; the dialog has no button for it to press.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDemoWindowDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Appending while hidden does not scroll.
    m_pList->scrollToBottom();
}

CDemoWindowHost::~CDemoWindowHost() {
    delete m_pDemoWindowDlg.data();
}

void CDemoWindowHost::Show() {
    if (m_pDemoWindowDlg.isNull()) m_pDemoWindowDlg = new CDemoWindowDlg;
    m_pDemoWindowDlg->showMaximized();
    m_pDemoWindowDlg->raise();
    m_pDemoWindowDlg->activateWindow();
}

void CDemoWindowHost::AppendText(const CString& text) {
    if (m_pDemoWindowDlg) m_pDemoWindowDlg->AppendText(text);
}
