/*
 * Builds the window that saving and loading a configuration share, with one constructor flag
 * choosing the texts, the start button's name and the kind of file box. A path arrives by typing
 * or by browsing, and either one enables the start button again unless a run is on. The transfer
 * itself is left to derived dialogs, which report through SetStatus and lock the inputs with
 * SetRunning.
 */
#include "shell/tools/gateway_config_image.h"

#include "link/app_state.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "shell/qt_shell_services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kSaveInstruction =
    "To save the current Gateway/Hub configuration to a file that can be loaded later, enter the path and "
    "filename for the configuration file to be created, and click \"Save Config\"";
constexpr const char* kLoadInstruction =
    "To load the Gateway/Hub with a configuration from a file that has been saved previously, enter the "
    "path and filename for the configuration file to be loaded, and click \"Load Config\"";

} // namespace

// The device is taken from g_pCurrentDevice once, so a later change of that global does not
// redirect an open dialog.
CGatewayConfigDlgBase::CGatewayConfigDlgBase(bool save, QWidget* parent)
    : CToolDlg(parent), m_pDevice(g_pCurrentDevice), m_bSave(save) {
    setWindowTitle(save ? "Save Gateway/Hub Configuration" : "Load Gateway/Hub Configuration");
    BuildFileRows(save ? kSaveInstruction : kLoadInstruction,
                  save ? "Config Filename:" : "Select Config File:", save ? "Save Status:" : "Load Status:",
                  save ? "Save Config" : "Load Config", save ? "saveConfig" : "loadConfig");
    // Positions are block indexes, 0 to 415, so the bar is full at the last of the 416 blocks.
    m_pProgress->setRange(0, int(Gcfg::kBlockCount - 1));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pStart);
    buttons->addWidget(m_pCancel);
    m_pLayout->addLayout(buttons);
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pPathEdit, &QLineEdit::textChanged, this, [this] { OnChangeFilePath(); });
}

void CGatewayConfigDlgBase::OnBrowse() {
    if (IsRunning()) return;
    // Keeps a typed path in the member even when the file box is then dismissed.
    m_strFilePath = PathFromQt(m_pPathEdit->text());
    CString path;
    const bool chosen = m_bSave ? Shell().GetSaveFileName(Gcfg::kFilter, Gcfg::kDefaultExtension, path)
                                : Shell().GetOpenFileName(Gcfg::kFilter, Gcfg::kDefaultExtension, path);
    if (!chosen) return;
    m_strFilePath = path;
    m_pPathEdit->setText(PathToQt(path));
    // Qt emits textChanged only when the text differs, so choosing the same path again relies on
    // this line.
    m_pStart->setEnabled(true);
}

void CGatewayConfigDlgBase::OnChangeFilePath() {
    if (!IsRunning()) m_pStart->setEnabled(true);
}

void CGatewayConfigDlgBase::SetStatus(const CString& text) {
    m_strStatus = text;
    ShowStatus(m_pStatusLabel, text);
}

// While blocks travel only "Cancel" and the window's close act.
void CGatewayConfigDlgBase::SetRunning(bool running) {
    m_pStart->setEnabled(!running);
    m_pBrowse->setEnabled(!running);
    m_pPathEdit->setReadOnly(running);
}

// Gives an empty string when no device was current at construction.
CString CGatewayConfigDlgBase::KindName() const {
    return m_pDevice ? m_pDevice->m_strShortKindName : CString();
}
