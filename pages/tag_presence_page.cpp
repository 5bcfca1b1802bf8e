/*
 * Shows a gateway's tag presence as sixteen LEDs and spells out which notifications its mask
 * enables. The constructor lays out the controls and binds the notification string to its label.
 * RefreshFromNode then copies the current node's mask and presence bits into them. The three text
 * functions use only the mask passed in, so other pages can call them too.
 */
#include "pages/tag_presence_page.h"

#include "link/node.h"
#include "shell/page_controls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <string>

namespace {

// Bits of the notification-enable mask: bit n enables notification code n + 1.
constexpr u16 kTagPresent = 1u << 7;
constexpr u16 kTagNotPresent = 1u << 8;
constexpr u16 kInputSet = 1u << 9;
constexpr u16 kInputCleared = 1u << 10;
constexpr u16 kOutputSet = 1u << 11;
constexpr u16 kOutputCleared = 1u << 12;

// The masked values become bool at the call, so a bit of any position reads as on. A mask of
// 0x0080 gives "Tag Presence:ENABLED" and "No Tag Presence:DISABLED" under the heading.
CString NotificationLines(const char* heading, const char* first, bool firstOn, const char* second,
                          bool secondOn) {
    return FormatText("%s\n%s%s\n%s%s", heading, first, firstOn ? "ENABLED" : "DISABLED", second,
                      secondOn ? "ENABLED" : "DISABLED");
}

} // namespace

CString TagPresenceNotificationText(u16 mask) {
    return NotificationLines("Tag Presence Notifications:", "Tag Presence:", mask & kTagPresent,
                             "No Tag Presence:", mask & kTagNotPresent);
}

CString HubInputNotificationText(u16 mask) {
    return NotificationLines("Hub Input Notifications:", "Input Set:", mask & kInputSet,
                             "Input Cleared:", mask & kInputCleared);
}

CString HubOutputNotificationText(u16 mask) {
    return NotificationLines("Hub Ouput Notifications:", "Ouput Set:", mask & kOutputSet,
                             "Ouput Cleared:", mask & kOutputCleared);
}

CTagPresencePage::CTagPresencePage(QWidget* parent)
    : CPropertyPage("Tag Presence", "tagPresencePage", parent) {
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    layout->addLayout(row);
    auto* group = MakeGroup(this, "tagPresenceGroup", "Tag Presence");
    row->addWidget(group);
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(14);
    for (int line = 0; line < kNodes / 4; ++line) {
        const int top = line * 3;
        grid->addWidget(MakeLabel(group, FormatText("nodeHeading%d", line + 1).GetString(), "Node:"), top, 0);
        grid->addWidget(
            MakeLabel(group, FormatText("presenceHeading%d", line + 1).GetString(), "Tag Presence:"), top + 1,
            0);
        for (int column = 0; column < 4; ++column) {
            const int node = line * 4 + column + 1;
            const std::string number = FormatText("%d", node).str();
            grid->addWidget(MakeLabel(group, FormatText("nodeNumber%d", node).GetString(), number.c_str()),
                            top, column + 1, Qt::AlignHCenter);
            m_pPresence[node - 1] =
                new CLedIndicator(group, FormatText("ledTagPresence%d", node).GetString());
            grid->addWidget(m_pPresence[node - 1], top + 1, column + 1, Qt::AlignCenter);
        }
        // The last group gets no gap below it.
        if (line + 1 < kNodes / 4) grid->setRowMinimumHeight(top + 2, 8);
    }
    row->addWidget(MakeLabel(this, "tagPresenceNotifications", ""), 0, Qt::AlignTop);
    row->addStretch(1);
    QLabel* note =
        MakeLabel(this, "tagPresenceNote",
                  "Note: For the above LED representations to accurately reflect the status of the "
                  "Gateway's Tag Presence, the appropriate notifications must be enabled.");
    note->setWordWrap(true);
    layout->addWidget(note);
    layout->addStretch(1);

    Fields().Text(m_strNotifications, "tagPresenceNotifications", "");
}

void CTagPresencePage::RefreshFromNode() {
    const CNode* node = CurrentNode();
    if (!node) return;
    // Taken before the window check, so the string is current even when the controls cannot be
    // updated yet.
    m_strNotifications = TagPresenceNotificationText(node->m_wNotificationMask);
    if (!IsWindowCreated()) return;
    // Bit n belongs to node n + 1: a presence word of 0x0005 lights the LEDs of nodes 1 and 3.
    for (int n = 0; n < kNodes; ++n)
        m_pPresence[n]->SetOn(node->m_wTagPresence & (1u << n));
    UpdateData(FALSE);
}
