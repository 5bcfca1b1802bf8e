/*
 * Sends a gateway configuration file to the device in one pass started by a button click. The file
 * is read and its length checked before the first command; then a start command, the numbered
 * blocks and a finalize command follow in that order. After each command the gateway node's
 * m_bResponding tells whether it was acknowledged, and the first miss ends the transfer. OnCancel
 * shares m_bCancelled with the loop, which looks at it between blocks. Once the transfer has
 * begun, one result line goes to the shell before the dialog ends.
 */
#include "shell/tools/load_gateway_config_dlg.h"

#include "link/device.h"
#include "link/file_io.h"
#include "link/shell_services.h"
#include "shell/qt_shell_services.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <vector>

namespace {

// Seconds allowed for the start command alone; the default timeout is put back before the first
// block.
constexpr double kStartTimeout = 30.0;

} // namespace

CLoadGatewayConfigDlg::CLoadGatewayConfigDlg(QWidget* parent) : CGatewayConfigDlgBase(false, parent) {
    setObjectName("loadGatewayConfigDlg");
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnLoadConfig(); });
}

void CLoadGatewayConfigDlg::OnLoadConfig() {
    if (IsRunning() || !m_pDevice) return;
    RunScope run(*this);
    m_strFilePath = PathFromQt(m_pPathEdit->text());
    // Points into m_strFilePath, so that string must stay unchanged while the messages below use
    // it.
    const char* path = m_strFilePath.GetString();
    std::vector<u8> file;
    CString error;
    if (!ReadWholeFile(m_strFilePath, Gcfg::kFileSize, file, error)) {
        Shell().MessageBox(FormatText("The file %s was not opened: %s", path, error.GetString()));
        return;
    }
    if (file.size() != Gcfg::kFileSize) {
        // For an oversized file the message takes the length from FileLength, not from the number
        // of bytes read.
        const long long length =
            file.size() > Gcfg::kFileSize ? FileLength(m_strFilePath) : (long long)file.size();
        Shell().MessageBox(FormatText("The file %s is an incorrect length (%d).", path, int(length)));
        return;
    }

    CDeviceConnection& connection = m_pDevice->m_connection;
    const CNode& gateway = m_pDevice->m_aNodes[kGatewayNodeAddress];
    const CString kind = KindName();
    SetRunning(true);
    Shell().AddMiscInfo(0, FormatText("# Loading %s Configuration...", kind.GetString()));
    SetStatus(FormatText("Preparing %s for configuration...", kind.GetString()));
    connection.m_dResponseTimeout = kStartTimeout;
    connection.StartConfigurationDownload();
    const bool started = gateway.m_bResponding != 0;
    connection.m_dResponseTimeout = kDefaultResponseTimeout;
    m_bCancelled = 0;

    int missing = -1;
    for (u32 block = 0; started && block < Gcfg::kBlockCount; ++block) {
        connection.DownloadConfigurationSegment(u16(block), file.data() + block * Gcfg::kBlockSize);
        // Taken before the pause, so that nothing happening during the pause can alter the verdict
        // on this block.
        const bool answered = gateway.m_bResponding != 0;
        connection.Delay(0.25);
        // Cancel is tested ahead of the missing answer, so a block that meets both is reported as
        // cancelled.
        if (m_bCancelled) break;
        if (!answered) {
            missing = int(block);
            break;
        }
        // The division rounds down: the first block shows 0% and the last one stays below 100%.
        SetStatus(FormatText("Configuration %d%% Loaded", int(block * 100 / Gcfg::kBlockCount)));
        ShowProgress(m_pProgress, int(block));
    }

    // Without Finalize Configuration the gateway keeps the configuration it had.
    auto fail = [&](const CString& what) {
        SetStatus("Configuration Load Failed");
        Shell().MessageBox(FormatText("The %s did not acknowledge %s. The configuration has not been loaded.",
                                      kind.GetString(), what.GetString()));
        return CString("# Configuration Load Failed");
    };
    CString result;
    if (m_bCancelled) {
        result = "# Configuration Load Cancelled";
    } else if (!started) {
        result = fail("Start Configuration Download");
    } else if (missing >= 0) {
        result = fail(FormatText("configuration block %d", missing));
    } else {
        SetStatus("Final Configuration... Please wait");
        connection.FinalizeConfiguration();
        if (!gateway.m_bResponding) {
            result = fail("Finalize Configuration");
        } else {
            SetStatus("New Configuration Loaded");
            Shell().MessageBox(FormatText(
                "The %s configuration has been loaded. Please cycle power to the entire network, "
                "including RFID controllers, to ensure that the %s and all controllers are configured "
                "correctly. \n\nThe first power-up may take a several minutes to complete all "
                "configurations.",
                kind.GetString(), kind.GetString()));
            result = FormatText("The %s configuration has been loaded.", kind.GetString());
            m_pDevice->SetKind(m_pDevice->m_nKind);
        }
    }
    Shell().AddMiscInfo(0, result);
    SetRunning(false);
    EndDialog(QDialog::Accepted);
}

void CLoadGatewayConfigDlg::OnCancel() {
    // Sets the flag for the block loop to find after its current pause; no command is sent from
    // here.
    m_bCancelled = 1;
    SetStatus("Configuration Load Cancelled");
    EndDialog(QDialog::Rejected);
}
