/*
 * Copies a gateway's configuration memory block by block into one image in memory, and hands it to
 * the file writer only after the last block has answered. OnSaveConfig does the whole run inside
 * the Start button's handler. OnCancel, when it comes in during that run, only sets a flag and
 * asks for the end: the loop looks at the flag after each block's pause, and the dialog closes
 * when the run's RunScope goes.
 */
#include "shell/tools/save_gateway_config_dlg.h"

#include "link/app_state.h"
#include "link/device.h"
#include "link/file_io.h"
#include "link/shell_services.h"
#include "shell/qt_shell_services.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <cstring>
#include <vector>

CSaveGatewayConfigDlg::CSaveGatewayConfigDlg(QWidget* parent) : CGatewayConfigDlgBase(true, parent) {
    setObjectName("saveGatewayConfigDlg");
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnSaveConfig(); });
}

void CSaveGatewayConfigDlg::OnSaveConfig() {
    if (IsRunning() || !m_pDevice) return;
    RunScope run(*this);
    m_strFilePath = PathFromQt(m_pPathEdit->text());
    CString error;
    // Tested before the first block is requested, so a whole read is not spent on a path that
    // cannot be written. Returning here asks for no end, which leaves the dialog open for another
    // path.
    if (!CanReplaceFile(m_strFilePath, error)) {
        Shell().MessageBox(
            FormatText("The file %s cannot be created: %s", m_strFilePath.GetString(), error.GetString()));
        return;
    }
    CDeviceConnection& connection = m_pDevice->m_connection;
    const CNode& gateway = m_pDevice->m_aNodes[kGatewayNodeAddress];
    SetRunning(true);
    Shell().AddMiscInfo(0, FormatText("# Saving %s Configuration...", KindName().GetString()));
    m_bCancelled = 0;

    // Kept in memory until the last block is in: a file on disk is always a whole image.
    std::vector<u8> image(Gcfg::kFileSize);
    // Stays -1 while the blocks answer, because 0 is itself a valid block number.
    int missing = -1;
    for (u32 block = 0; block < Gcfg::kBlockCount; ++block) {
        connection.GetConfigurationSegment(u16(block));
        const bool answered = gateway.m_bResponding != 0;
        // The buffer holds this block's data only now; a later reply may overwrite it.
        u8 data[Gcfg::kBlockSize];
        std::memcpy(data, App().m_ConfigBlock, sizeof data);
        connection.Delay(0.1);
        // Comes before the test for an answer, so a block lost during a cancel is reported as a
        // cancel, and after the pause, so a cancel during the last block still keeps the file from
        // being written.
        if (m_bCancelled) break;
        if (!answered) {
            missing = int(block);
            break;
        }
        // Integer division over the blocks before this one: with four blocks the text would go 0,
        // 25, 50, 75.
        SetStatus(FormatText("Configuration %d%% Saved", int(block * 100 / Gcfg::kBlockCount)));
        std::memcpy(image.data() + block * Gcfg::kBlockSize, data, sizeof data);
        ShowProgress(m_pProgress, int(block));
    }

    if (m_bCancelled) {
        Shell().AddMiscInfo(0, "# Configuration Save Cancelled");
        SetStatus("Configuration Save Cancelled");
        Shell().MessageBox("The configuration save has ben cancelled.");
    } else if (missing >= 0) {
        Shell().AddMiscInfo(0, "# Configuration Save Failed");
        SetStatus("Configuration Save Failed");
        Shell().MessageBox(FormatText("The %s did not answer for configuration block %d. The configuration "
                                      "has not been saved; no file was written.",
                                      KindName().GetString(), missing));
    } else if (!WriteFileReplacing(m_strFilePath, image, error)) {
        Shell().AddMiscInfo(0, "# Configuration Save Failed");
        SetStatus("Configuration Save Failed");
        Shell().MessageBox(FormatText("Unable to save the configuration to %s: %s", m_strFilePath.GetString(),
                                      error.GetString()));
    } else {
        Shell().AddMiscInfo(0, "# Configuration Saved");
        SetStatus("Configuration Saved");
        Shell().MessageBox("The configuration has been saved.");
    }
    SetRunning(false);
    // The RunScope still counts this handler as running, so the result is only recorded here and
    // the dialog closes as the function returns.
    EndDialog(QDialog::Accepted);
}

void CSaveGatewayConfigDlg::OnCancel() {
    m_bCancelled = 1;
    EndDialog(QDialog::Rejected);
}
