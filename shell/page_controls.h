#pragma once

// The controls of the pages and dialogs, made with their objectName (tests and the data exchange
// find them by it). Pages arrange them with Qt layouts, never at absolute positions:
//
//     auto* group = MakeGroup(this, "readWriteGroup", "Read/Write");
//     auto* grid = new QGridLayout(group);
//     grid->addWidget(MakeLabel(group, "startAddressLabel", "Start Address"), 0, 0);
//     grid->addWidget(MakeEdit(group, "startAddress"), 0, 1);
//     connect(MakeButton(group, "readTagData", "Read Tag Data"), &QPushButton::clicked, ...);

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <functional>
#include <initializer_list>

class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QWidget;

QLabel* MakeLabel(QWidget* parent, const char* name, const char* text);
QLineEdit* MakeEdit(QWidget* parent, const char* name);
// An edit for a number (or a short hex text) sized for about `chars` characters.
QLineEdit* MakeNumberEdit(QWidget* parent, const char* name, int chars = 7);
// A multi-line edit (the data texts).
QPlainTextEdit* MakeTextEdit(QWidget* parent, const char* name);
QPushButton* MakeButton(QWidget* parent, const char* name, const char* text);
QCheckBox* MakeCheck(QWidget* parent, const char* name, const char* text);
QRadioButton* MakeRadio(QWidget* parent, const char* name, const char* text);
QComboBox* MakeCombo(QWidget* parent, const char* name, std::initializer_list<const char*> items);
// A framed group with its caption.
QGroupBox* MakeGroup(QWidget* parent, const char* name, const char* title);
// A dialog's "OK" (the default button) and "Cancel", named "ok" and "cancel". "OK" runs onOk, or
// accepts the dialog when there is none; "Cancel" rejects it.
QDialogButtonBox* MakeOkCancelButtons(QDialog* dialog, std::function<void()> onOk = nullptr);

// A push button at the end of a row of buttons, its click running receiver's handler.
template <class Receiver, class Handler>
QPushButton* AddButton(QBoxLayout* row, QWidget* parent, const char* name, const char* text,
                       Receiver* receiver, Handler handler) {
    QPushButton* button = MakeButton(parent, name, text);
    row->addWidget(button);
    QObject::connect(button, &QPushButton::clicked, receiver, handler);
    return button;
}

// Runs handler each time control loses the keyboard focus (an edit's "kill focus").
void OnFocusOut(QWidget* control, std::function<void()> handler);

// An LED of the I/O pages.
class CLedIndicator : public QLabel {
    Q_OBJECT
public:
    CLedIndicator(QWidget* parent, const char* name);
    void SetOn(bool on);
    bool IsOn() const { return m_bOn; }

private:
    bool m_bOn = false;
};
