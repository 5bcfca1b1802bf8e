/*
 * Lays out a hub's tag presence, inputs and outputs as three columns of LEDs and passes its
 * buttons on to the current connection. A press only sends a command, while the LEDs and
 * notification texts are redrawn in RefreshFromNode from the words held in the current node. The
 * constructor must make the labels before it declares the text fields, which refer to them by
 * object name.
 */
#include "pages/hub_io_page.h"

#include "link/device.h"
#include "pages/tag_presence_page.h"
#include "shell/page_controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace {

// A group with a heading row ("Node:" 1 to 4, or A to D) over one row of LEDs, and the group's
// notification text under it, as one column of the page; the grid for the group's buttons is
// returned.
QGridLayout* AddLedGroup(QWidget* page, QHBoxLayout* columns, const char* name, const char* title,
                         const char* heading, const char* rowLabel, bool letters, const char* ledName,
                         CLedIndicator* (&leds)[4], const char* textName) {
    auto* column = new QVBoxLayout;
    columns->addLayout(column);
    auto* group = MakeGroup(page, name, title);
    column->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(10);
    grid->addWidget(MakeLabel(group, (std::string(name) + "Heading").c_str(), heading), 0, 0);
    grid->addWidget(MakeLabel(group, (std::string(name) + "RowLabel").c_str(), rowLabel), 1, 0);
    for (int i = 0; i < 4; ++i) {
        // With i = 2 the text is "C" for letters and "3" otherwise. It also ends the LED's object
        // name, giving "ledHubInputC" or "ledHubTagPresence3".
        const std::string text = letters ? std::string(1, char('A' + i)) : std::to_string(i + 1);
        grid->addWidget(
            MakeLabel(group, (std::string(name) + "Column" + std::to_string(i + 1)).c_str(), text.c_str()), 0,
            i + 1, Qt::AlignHCenter);
        leds[i] = new CLedIndicator(group, (std::string(ledName) + text).c_str());
        grid->addWidget(leds[i], 1, i + 1, Qt::AlignCenter);
    }
    // Starts empty; the text arrives through the field declared under the same textName, so the
    // two names must agree.
    column->addWidget(MakeLabel(page, textName, ""));
    column->addStretch(1);
    return grid;
}

} // namespace

CHubIOPage::CHubIOPage(QWidget* parent) : CPropertyPage("I/O", "hubIoPage", parent) {
    auto* layout = new QVBoxLayout(this);
    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    // The returned grid is dropped because tag presence has no buttons.
    AddLedGroup(this, columns, "hubTagPresenceGroup", "Tag Presence", "Node:", "Tag Present:", false,
                "ledHubTagPresence", m_pPresence, "hubPresenceNotifications");

    // The grid was built on its group box, so parentWidget() gives the group that must own the
    // buttons.
    QGridLayout* inputs = AddLedGroup(this, columns, "hubInputsGroup", "Inputs", "", "Hub Inputs:", true,
                                      "ledHubInput", m_pInput, "hubInputNotifications");
    QPushButton* getInputs = MakeButton(inputs->parentWidget(), "getHubInputs", "Get Inputs");
    // Spans the row label's column and the four LED columns.
    inputs->addWidget(getInputs, 2, 0, 1, 5);
    connect(getInputs, &QPushButton::clicked, this, &CHubIOPage::OnGetInputs);

    QGridLayout* outputs = AddLedGroup(this, columns, "hubOutputsGroup", "Outputs", "", "Hub Outputs:", true,
                                       "ledHubOutput", m_pOutput, "hubOutputNotifications");
    QWidget* outputGroup = outputs->parentWidget();
    for (int i = 0; i < kLines; ++i) {
        // One bit per output: 1, 2, 4 and 8 for A to D. The lambdas below copy the mask, since it
        // is gone by the time a button is clicked.
        const u16 mask = u16(1u << i);
        const std::string letter(1, char('A' + i));
        QPushButton* set = MakeButton(outputGroup, ("setHubOutput" + letter).c_str(), "Set");
        QPushButton* clear = MakeButton(outputGroup, ("clearHubOutput" + letter).c_str(), "Clear");
        outputs->addWidget(set, 2, i + 1);
        outputs->addWidget(clear, 3, i + 1);
        connect(set, &QPushButton::clicked, this, [this, mask] { SetOutput(mask, true); });
        connect(clear, &QPushButton::clicked, this, [this, mask] { SetOutput(mask, false); });
    }
    QPushButton* getOutputs = MakeButton(outputGroup, "getHubOutputs", "Get Outputs");
    outputs->addWidget(getOutputs, 4, 0, 1, 5);
    columns->addStretch(1);
    connect(getOutputs, &QPushButton::clicked, this, &CHubIOPage::OnGetOutputs);

    QLabel* note =
        MakeLabel(this, "hubIoNote",
                  "Note: For the above LED representations to accurately reflect the status of the "
                  "Hub's Tag Presence and IO states, the appropriate notifications must be enabled.");
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    Fields().Text(m_strPresenceNotifications, "hubPresenceNotifications", "");
    Fields().Text(m_strInputNotifications, "hubInputNotifications", "");
    Fields().Text(m_strOutputNotifications, "hubOutputNotifications", "");
}

// With no current node the last shown state stays as it is.
void CHubIOPage::RefreshFromNode() {
    const CNode* node = CurrentNode();
    if (!node) return;
    m_strPresenceNotifications = TagPresenceNotificationText(node->m_wNotificationMask);
    m_strInputNotifications = HubInputNotificationText(node->m_wNotificationMask);
    m_strOutputNotifications = HubOutputNotificationText(node->m_wNotificationMask);
    // The strings above are stored even without a window; only drawing needs one.
    if (!IsWindowCreated()) return;
    for (int i = 0; i < kLines; ++i) {
        // Bit i belongs to LED i in all three words, so a presence word of 0x5 lights nodes 1 and
        // 3.
        m_pPresence[i]->SetOn(node->m_wTagPresence & (1u << i));
        m_pInput[i]->SetOn(node->m_wHubInputs & (1u << i));
        m_pOutput[i]->SetOn(node->m_wHubOutputs & (1u << i));
    }
    UpdateData(FALSE);
}

// Without a current connection the press does nothing.
void CHubIOPage::OnGetInputs() {
    if (CDeviceConnection* connection = CurrentConnection()) connection->GetHubInputs();
}

void CHubIOPage::OnGetOutputs() {
    if (CDeviceConnection* connection = CurrentConnection()) connection->GetHubOutputs();
}

// The LEDs follow the replies and notifications, not the button.
void CHubIOPage::SetOutput(u16 mask, bool on) {
    // The first argument picks the output and the second gives its level, leaving the other
    // outputs out of the command: C is set with (4, 4) and cleared with (4, 0).
    if (CDeviceConnection* connection = CurrentConnection()) connection->SetHubOutputs(mask, on ? mask : 0);
}
