/*
 * Makes the named child controls that pages and dialogs lay out and that the data exchange later
 * finds by objectName. The single-control factories pass their new widget through Named(), and the
 * parent given to the widget owns it under Qt's rules. Two helpers go beyond the stock widgets: a
 * focus-loss callback built on an event filter, and a label that shows one of two LED images.
 */
#include "shell/page_controls.h"

#include "shell/image_lists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

namespace {

template <class Control> Control* Named(Control* control, const char* name) {
    control->setObjectName(QString::fromLatin1(name));
    return control;
}

// Calls the handler on each focus loss before the watched control sees the event, then lets the
// event through, so the control's own handling still takes place.
class FocusOutFilter : public QObject {
public:
    FocusOutFilter(QObject* parent, std::function<void()> handler)
        : QObject(parent), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut) m_handler();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_handler;
};

} // namespace

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text) {
    return Named(new QLabel(QString::fromLatin1(text), parent), name);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name) {
    return Named(new QLineEdit(parent), name);
}

QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int chars) {
    auto* edit = MakeEdit(parent, name);
    // Room for that many zeros plus 16 pixels: with digits 8 pixels wide, chars = 7 gives 7 * 8 +
    // 16 = 72.
    edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QString(chars, QLatin1Char('0'))) + 16);
    return edit;
}

QPlainTextEdit* MakeTextEdit(QWidget* parent, const char* name) {
    auto* edit = Named(new QPlainTextEdit(parent), name);
    // Tab then moves to the next control instead of entering a tab character into the data.
    edit->setTabChangesFocus(true);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const char* text) {
    auto* button = Named(new QPushButton(QString::fromLatin1(text), parent), name);
    // In a QDialog a push button is auto-default unless told otherwise, and Enter could then press
    // it instead of the dialog's default button.
    button->setAutoDefault(false);
    return button;
}

QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog, std::function<void()> onOk) {
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QPushButton* ok = buttons->button(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("ok"));
    ok->setDefault(true);
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    // An empty std::function tests false. A given onOk replaces accept(), so the dialog stays open
    // unless onOk closes it.
    if (onOk)
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, std::move(onOk));
    else
        QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* text) {
    return Named(new QCheckBox(QString::fromLatin1(text), parent), name);
}

QRadioButton* MakeRadio(QWidget* parent, const char* name, const char* text) {
    return Named(new QRadioButton(QString::fromLatin1(text), parent), name);
}

QComboBox* MakeCombo(QWidget* parent, const char* name, std::initializer_list<const char*> items) {
    auto* combo = Named(new QComboBox(parent), name);
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    return combo;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* title) {
    return Named(new QGroupBox(QString::fromLatin1(title), parent), name);
}

void OnFocusOut(QWidget* control, std::function<void()> handler) {
    // The control is the filter's parent, so Qt deletes the filter together with the control it
    // watches.
    control->installEventFilter(new FocusOutFilter(control, std::move(handler)));
}

CLedIndicator::CLedIndicator(QWidget* parent, const char* name) : QLabel(parent) {
    setObjectName(QString::fromLatin1(name));
    setFixedSize(kLedImageSize);
    // Sets the first pixmap; the initial value of m_bOn alone would leave the label blank.
    SetOn(false);
}

void CLedIndicator::SetOn(bool on) {
    m_bOn = on;
    setPixmap(LedImage(on).pixmap(kLedImageSize));
}
