/*
 * Builds the confirmation for the presence-detect option and registers a function that runs it.
 * The registration happens while a namespace-scope constant is initialised, so no page has to call
 * it. When the shell asks, the function shows the dialog modally and turns its result into IDOK or
 * IDCANCEL.
 */
#include "pages/tag_presence_detect_dlg.h"

#include "link/shell_services.h"
#include "shell/page_controls.h"
#include "shell/qt_shell_services.h"

#include <QDialogButtonBox>
#include <QVBoxLayout>

const char* const kTagPresenceDetectTexts[3] = {
    "You have chosen to enable \"Tag Presence Detect\" for this controller. ",
    "This option is only used for enabling specific triggers, or for enabling specific notifications from "
    "Quadrel Gateways.  If neither of these features are needed, it is better to leave this option disabled, "
    "for better overall performance.",
    "To  continue with the slelected options, click \"OK\", otherwise  click \"Cancel\" ",
};

CTagPresenceDetectDlg::CTagPresenceDetectDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tagPresenceDetectDlg"));
    setWindowTitle(QStringLiteral("Tag Presence Detect "));
    auto* layout = new QVBoxLayout(this);
    // Paired by index with kTagPresenceDetectTexts; both arrays and the loop bound must keep the
    // same length.
    const char* const names[3] = {"tagPresenceDetectText1", "tagPresenceDetectText2",
                                  "tagPresenceDetectText3"};
    for (int i = 0; i < 3; ++i) {
        QLabel* text = MakeLabel(this, names[i], kTagPresenceDetectTexts[i]);
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    layout->addWidget(MakeOkCancelButtons(this));
    setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('M')) * 46);
}

namespace {

int RunTagPresenceDetectDlg(QWidget* parent) {
    CTagPresenceDetectDlg dialog(parent);
    // Everything but Accepted becomes IDCANCEL, so closing the window counts as a refusal.
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// The shell asks through this; linking the pages library installs it.
const bool kRunnerInstalled = (SetTagPresenceDetectRunner(RunTagPresenceDetectDlg), true);

} // namespace
