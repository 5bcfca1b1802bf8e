/*
 * Builds the page that shows one input and two outputs of the current node as LEDs and sends the
 * requests behind its buttons. The node is the shared state: the handlers reach the device through
 * SendToCurrentNode, and RefreshFromNode paints the LEDs from the words the node holds. No handler
 * touches an LED itself. SetOutput is the one handler that also writes the node, before its
 * command goes out.
 */
#include "pages/controller_io_page.h"

#include "link/device.h"
#include "shell/page_controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Bits of the node's output word. The same masks go to SetControllerOutputs, so they must fit the
// device command as well as the display.
constexpr u16 kOutputA = 0x01;
constexpr u16 kOutputB = 0x02;

} // namespace

CControllerIOPage::CControllerIOPage(QWidget* parent) : CPropertyPage("I/O", "controllerIoPage", parent) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);

    auto* inputs = MakeGroup(this, "inputsGroup", "Inputs");
    auto* inputGrid = new QGridLayout(inputs);
    inputGrid->addWidget(MakeLabel(inputs, "inputAHeading", "A"), 0, 1, Qt::AlignHCenter);
    inputGrid->addWidget(MakeLabel(inputs, "controllerInputsLabel", "Controller Input(s):"), 1, 0);
    m_pInputA = new CLedIndicator(inputs, "ledInputA");
    inputGrid->addWidget(m_pInputA, 1, 1, Qt::AlignCenter);
    QPushButton* getInputs = MakeButton(inputs, "getInputs", "Get Input(s)");
    inputGrid->addWidget(getInputs, 3, 0, 1, 2);
    inputGrid->setRowStretch(2, 1);
    row->addWidget(inputs);

    auto* outputs = MakeGroup(this, "outputsGroup", "Outputs");
    auto* outputGrid = new QGridLayout(outputs);
    outputGrid->addWidget(MakeLabel(outputs, "outputAHeading", "A"), 0, 1, Qt::AlignHCenter);
    outputGrid->addWidget(MakeLabel(outputs, "outputBHeading", "B"), 0, 2, Qt::AlignHCenter);
    outputGrid->addWidget(MakeLabel(outputs, "controllerOutputsLabel", "Controller Outputs:"), 1, 0);
    m_pOutputA = new CLedIndicator(outputs, "ledOutputA");
    m_pOutputB = new CLedIndicator(outputs, "ledOutputB");
    outputGrid->addWidget(m_pOutputA, 1, 1, Qt::AlignCenter);
    outputGrid->addWidget(m_pOutputB, 1, 2, Qt::AlignCenter);
    // One entry per button: mask and on are the arguments of its SetOutput call, column and line
    // its grid cell. Columns 1 and 2 are those of the LEDs in row 1, so each button stands under
    // the output it acts on.
    const struct {
        const char* name;
        const char* text;
        u16 mask;
        bool on;
        int column;
        int line;
    } buttons[] = {{"setOutputA", "Set", kOutputA, true, 1, 2},
                   {"clearOutputA", "Clear", kOutputA, false, 1, 3},
                   {"setOutputB", "Set", kOutputB, true, 2, 2},
                   {"clearOutputB", "Clear", kOutputB, false, 2, 3}};
    for (const auto& b : buttons) {
        QPushButton* button = MakeButton(outputs, b.name, b.text);
        outputGrid->addWidget(button, b.line, b.column);
        // mask and on are copied into the lambda because b refers to a local array that is gone
        // when the constructor returns, long before a click.
        connect(button, &QPushButton::clicked, this,
                [this, mask = b.mask, on = b.on] { SetOutput(mask, on); });
    }
    QPushButton* getOutputs = MakeButton(outputs, "getOutputs", "Get Outputs");
    outputGrid->addWidget(getOutputs, 4, 0, 1, 3);
    row->addWidget(outputs);
    row->addStretch(1);
    layout->addStretch(1);

    connect(getInputs, &QPushButton::clicked, this, &CControllerIOPage::OnGetInputs);
    connect(getOutputs, &QPushButton::clicked, this, &CControllerIOPage::OnGetOutputs);
}

void CControllerIOPage::RefreshFromNode() {
    // Nothing is painted before the window exists, and with no current node the LEDs keep their
    // last state.
    if (!IsWindowCreated()) return;
    const CNode* node = CurrentNode();
    if (!node) return;
    m_pInputA->SetOn(node->m_nInputs & 0x01);
    m_pOutputA->SetOn(node->m_nOutputs & kOutputA);
    m_pOutputB->SetOn(node->m_nOutputs & kOutputB);
    UpdateData(FALSE);
}

void CControllerIOPage::OnGetInputs() {
    SendToCurrentNode([](CDeviceConnection& c, u8 node) { return c.GetControllerInputs(node); });
}

void CControllerIOPage::OnGetOutputs() {
    SendToCurrentNode([](CDeviceConnection& c, u8 node) { return c.GetControllerOutputs(node); });
}

// The word changes at once; the LEDs wait for the next reply's refresh.
void CControllerIOPage::SetOutput(u16 mask, bool on) {
    CNode* node = CurrentNode();
    if (!node) return;
    // Only the masked bit changes: 0x01 with B set becomes 0x03, and clearing A then leaves 0x02.
    // The casts bring the promoted int result back to u16.
    node->m_nOutputs = on ? u16(node->m_nOutputs | mask) : u16(node->m_nOutputs & ~mask);
    // Mask and value travel separately: mask 2 with value 2 sets B, mask 2 with value 0 clears it.
    // The rest of the node's word is not sent.
    SendToCurrentNode([mask, on](CDeviceConnection& c, u8 address) {
        return c.SetControllerOutputs(address, mask, on ? mask : 0);
    });
}
