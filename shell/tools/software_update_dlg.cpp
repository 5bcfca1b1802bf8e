/*
 * Replaces the firmware of the node that was current when the dialog was made. OnStartUpdate
 * drives the run: TakeImage checks the file and picks the procedure, m_download transfers it, and
 * RestoreRegisters may follow. A node behind a gateway has the transfer wrapped in Begin and End
 * Download Mode, and the end must be sent on failure and cancel too. m_download reports back
 * through the IDownloadHost overrides and learns of a cancel from m_bCancelled. The run changes
 * the connection's timeout and wait mode, so both are set to their defaults before it ends.
 */
#include "shell/tools/software_update_dlg.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"
#include "platform/clock.h"
#include "shell/latin1.h"
#include "shell/qt_shell_services.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kInstruction = "To update the controller firmware, enter the path and filename for the "
                                     "update (.BIN) file, and click \"Start Update.\"";
constexpr const char* kWarning = "Do not halt the update process.  If the controller does not automatically "
                                 "reset after updating, you may need to cycle power to the controller and "
                                 "restart.";

// A node at this address is not waited for as healthy after an update, and its registers are not
// restored.
constexpr u8 kLoaderOnlyAddress = 31;
constexpr u8 kNotificationHealthy = 1;
constexpr u8 kNoNotification = 0xFF;
constexpr int kClearSignatureCode = 125;
constexpr std::int64_t kDownloadModeSettleMs = 5000;
constexpr double kDownloadModeEndPause = 5.0;
constexpr double kHealthyTimeout = 30.0;
constexpr int kIndustrialStartSeconds = 40;
constexpr int kInfoAttempts = 5;
constexpr std::int64_t kInfoRetryMs = 7000;
constexpr double kInfoTimeout = 3.0;
constexpr double kRegisterTimeout = 5.0;

} // namespace

CSoftwareUpdateDlg::CSoftwareUpdateDlg(QWidget* parent)
    : CToolDlg(parent), m_pNode(g_pCurrentNode), m_pDevice(g_pCurrentDevice),
      m_download(*this, kSingleUpdateRules) {
    setObjectName("softwareUpdateDlg");
    setWindowTitle("Controller Software Update");
    BuildFileRows(kInstruction, "Select Update File:", "Update Status:", "Start Update", "startUpdate");
    auto* warning = new QLabel(QString::fromLatin1(kWarning), this);
    warning->setObjectName("warning");
    warning->setWordWrap(true);
    // Index 1 puts the warning between the instruction, which BuildFileRows added first, and the
    // path row.
    m_pLayout->insertWidget(1, warning);

    m_pRegisterOption = new QCheckBox("Restore all \"RF tuning\" registers to defaults after update", this);
    m_pRegisterOption->setObjectName("registerOption");
    m_pRegisterOption->setVisible(false);
    m_pLayout->addWidget(m_pRegisterOption);

    m_pClearSignature = new QPushButton("Clear Device Signature", this);
    m_pClearSignature->setObjectName("clearDeviceSignature");
    m_pClearSignature->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pClearSignature);
    buttons->addStretch(1);
    buttons->addWidget(m_pStart);
    buttons->addWidget(m_pCancel);
    m_pLayout->addLayout(buttons);

    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pPathEdit, &QLineEdit::textChanged, this, [this] { OnChangeFilePath(); });
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnStartUpdate(); });
    connect(m_pClearSignature, &QPushButton::clicked, this, [this] { OnClearDeviceSignature(); });
    // Set already here because "Clear Device Signature" uses m_download without going through
    // OnStartUpdate.
    if (m_pDevice && m_pNode) m_download.SetTarget(&m_pDevice->m_connection, m_pNode);
}

void CSoftwareUpdateDlg::showEvent(QShowEvent* event) {
    CToolDlg::showEvent(event);
    const bool maintenance = App().m_bMaintenance != 0;
    const bool uhf = m_pNode && m_pNode->m_config.m_nControllerType == kControllerTypeUhf;
    // A box that is never shown keeps its unchecked state, so outside maintenance mode, or for a
    // UHF controller, the update ends without touching the registers.
    m_pRegisterOption->setVisible(maintenance && !uhf);
    m_pClearSignature->setVisible(maintenance);
}

void CSoftwareUpdateDlg::UpdateData() {
    m_strFilePath = PathFromQt(m_pPathEdit->text());
    m_nRegisterOption = m_pRegisterOption->isChecked() ? 1 : 0;
}

void CSoftwareUpdateDlg::SetStatus(const CString& text) {
    m_strStatus = text;
    ShowStatus(m_pStatusLabel, text);
}

void CSoftwareUpdateDlg::Tell(const CString& text) {
    Shell().MessageBox(text);
}

void CSoftwareUpdateDlg::BeginProgress(u32 size) {
    // The bar counts bytes, so ShowProgress can pass on the number of bytes done without scaling
    // it.
    m_pProgress->setRange(0, int(size));
    CToolDlg::ShowProgress(m_pProgress, 0);
}

void CSoftwareUpdateDlg::ShowProgress(u32 bytesDone) {
    CToolDlg::ShowProgress(m_pProgress, int(bytesDone));
}

// While a run is in progress its file and its controller stay as chosen: "Browse", the path and
// "Clear Device Signature" wait until it has ended.
void CSoftwareUpdateDlg::SetRunning(bool running) {
    m_pStart->setEnabled(!running);
    m_pBrowse->setEnabled(!running);
    m_pPathEdit->setReadOnly(running);
    m_pClearSignature->setEnabled(!running);
}

// Decides whether the transfer needs download mode around it; a node with another link type is
// updated without it.
bool CSoftwareUpdateDlg::BehindGateway() const {
    return m_pNode && m_pNode->m_nLink == LINK_SUBNET;
}

void CSoftwareUpdateDlg::OnBrowse() {
    if (IsRunning()) return;
    UpdateData();
    const u8 type = m_pNode ? m_pNode->m_config.m_nControllerType : 0;
    const char* typeName = GetControllerTypeName(type);
    // Types 0 and 1 share one file name pattern, and a missing node counts as type 0. Type 1, for
    // example, starts the file dialog with "41-9386_*.BIN", while type 2 starts it with "*.BIN".
    const bool series = type == 0 || type == 1;
    CString path = series ? "41-9386_*.BIN" : "*.BIN";
    const CString filter = series ? FormatText("%s Firmware (41-9386_*.BIN)|41-9386_*.BIN||", typeName)
                                  : FormatText("%s Firmware (*.BIN)|*.BIN||", typeName);
    if (!Shell().GetOpenFileName(filter, "BIN", path)) return;
    m_strFilePath = path;
    m_pPathEdit->setText(PathToQt(path));
    // Needed when the same path is chosen again: setText() with unchanged text emits no
    // textChanged, so OnChangeFilePath would not run.
    m_pStart->setEnabled(true);
}

void CSoftwareUpdateDlg::OnChangeFilePath() {
    // Any edit enables Start; the path itself is not examined until TakeImage.
    if (!IsRunning()) m_pStart->setEnabled(true);
}

void CSoftwareUpdateDlg::OnClearDeviceSignature() {
    if (IsRunning() || !m_pNode || !m_pDevice) return;
    RunScope run(*this);
    SetRunning(true);
    if (!ClearFlashBlock(kClearSignatureCode)) Shell().MessageBox("Failure Initializing Signature");
    SetRunning(false);
}

// Goes from the file to its name, then to the node and last to the length, and stops with a
// message at the first check that fails. Nothing is sent to the controller here, and m_download
// gets the image only when all the checks have passed, so a failure leaves it as it was.
bool CSoftwareUpdateDlg::TakeImage(DownloadProcedure& procedure) {
    const char* path = m_strFilePath.GetString();
    std::vector<u8> image;
    CString error;
    if (!ReadFirmwareFile(m_strFilePath, image, error)) {
        Shell().MessageBox(FormatText("The file %s was not opened.", path));
        return false;
    }
    u32 checkValue = 0;
    if (!ScanCheckValue(m_strFilePath, checkValue)) {
        Shell().MessageBox(FormatText("The file name %s does not end in the firmware's check value (no "
                                      "hexadecimal number in its last eight characters). Nothing was sent.",
                                      path));
        return false;
    }
    // Has to come before the length check, because ImageLengthProblem judges the size by the
    // procedure.
    procedure = ChooseDownloadProcedure(*m_pNode);
    if (procedure == DownloadProcedure::None) {
        Shell().MessageBox(FormatText("No software download is known for the %s (controller type %d). "
                                      "Nothing was sent.",
                                      GetControllerTypeName(m_pNode->m_config.m_nControllerType),
                                      m_pNode->m_config.m_nControllerType));
        return false;
    }
    const CString problem = ImageLengthProblem(procedure, image.size());
    if (!problem.IsEmpty()) {
        Shell().MessageBox(FormatText("The file %s %s Nothing was sent.", path, problem.GetString()));
        return false;
    }
    // The image is moved out, so the local vector must not be used after this.
    m_download.SetImage(std::move(image), checkValue);
    return true;
}

void CSoftwareUpdateDlg::EndDownloadMode() {
    // Sends the command under WAIT_NONE and then puts back the wait mode that was set before, also
    // when OnCancel calls this in the middle of a transfer.
    WaitModeScope quiet(m_pDevice->m_connection, WAIT_NONE);
    m_pDevice->m_connection.EndDownloadMode();
}

void CSoftwareUpdateDlg::OnStartUpdate() {
    if (IsRunning() || !m_pNode || !m_pDevice) return;
    // Open before the first message box, so a cancel at any later point is held until this
    // function returns. A file that fails its checks returns before SetRunning, with the controls
    // still enabled for another try.
    RunScope run(*this);
    m_bCancelled = 0;
    UpdateData();
    DownloadProcedure procedure = DownloadProcedure::None;
    if (!TakeImage(procedure)) return;

    CDeviceConnection& connection = m_pDevice->m_connection;
    CNode& node = *m_pNode;
    const u8 address = node.m_nAddress;
    const bool behindGateway = BehindGateway();
    m_download.SetTarget(&connection, m_pNode);
    if (behindGateway) {
        connection.BeginDownloadMode(address);
        // Remembered apart from the connection's own flag, so that the end is sent below even if
        // that flag was never set or a cancel has already cleared it.
        m_bBeganDownloadMode = true;
        Clock().Sleep(kDownloadModeSettleMs);
        Shell().PumpOneMessage();
    }
    SetRunning(true);

    bool succeeded = false;
    // A cancel handled during the pump above skips the transfer, but not the steps below that take
    // the gateway out of download mode.
    if (!m_bCancelled) succeeded = m_download.Run(procedure);

    // Also when the acknowledgement of Begin Download Mode was never seen: the gateway may be in it.
    if (behindGateway && (connection.m_bDownloadMode || m_bBeganDownloadMode)) {
        // Reset before download mode ends, so that a code left from before the update is gone when
        // the wait for the healthy notification begins.
        node.m_nLastNotificationCode = kNoNotification;
        connection.Delay(kDownloadModeEndPause);
        SetStatus("Ending Download Mode");
        EndDownloadMode();
        m_bBeganDownloadMode = false;
        SetStatus("Waiting 5 Seconds");
        connection.Delay(kDownloadModeEndPause);
    }

    bool cutShort = false;
    if (succeeded) {
        bool healthy = true;
        // Only a node behind a gateway is waited for; for the others healthy stays true and the
        // run goes straight on to its end. A node that does not report also skips the register
        // restore.
        if (behindGateway && address != kLoaderOnlyAddress) {
            connection.m_dResponseTimeout = kHealthyTimeout;
            healthy = connection.WaitForNotification(address, kNotificationHealthy);
            if (!healthy) Shell().MessageBox("Controller did not report back as Healthy");
        }
        if (healthy) {
            if (!m_nRegisterOption || address == kLoaderOnlyAddress)
                Shell().MessageBox("Update Complete.");
            else
                cutShort = !RestoreRegisters();
        }
    }

    // Reached by every run that passed TakeImage. It undoes the longer healthy timeout and the
    // settings RestoreRegisters leaves behind.
    connection.m_dResponseTimeout = kDefaultResponseTimeout;
    connection.m_nWaitMode = WAIT_RESPONSE;
    SetRunning(false);
    // When the restore was cut short, the cancel has already asked for the end. In the other cases
    // OnCancel asks for it here, so a completed update also closes with Rejected.
    if (!cutShort) OnCancel();
}

// Returns false only for a cancel. A controller that stays silent or refuses the defaults still
// gives true, since the firmware is already in and the user has been told.
bool CSoftwareUpdateDlg::RestoreRegisters() {
    CDeviceConnection& connection = m_pDevice->m_connection;
    CNode& node = *m_pNode;
    const u8 address = node.m_nAddress;
    if (node.IsIndustrial()) {
        // Gives an industrial controller 40 pauses of one second to start, and looks for a cancel
        // before each of them.
        for (int seconds = kIndustrialStartSeconds; seconds >= 1; --seconds) {
            if (m_bCancelled) return false;
            SetStatus(FormatText("Waiting for controller: %d secs remaining", seconds));
            connection.Delay(1.0);
            Shell().PumpOneMessage();
        }
    }
    SetStatus("Resetting RF Registers");
    connection.m_dResponseTimeout = kInfoTimeout;
    connection.m_nWaitMode = WAIT_RESPONSE;
    bool answered = false;
    for (int attempt = 1; attempt <= kInfoAttempts; ++attempt) {
        if (m_bCancelled) return false;
        SetStatus(FormatText("Getting Controller Info (Attempt %d)", attempt));
        connection.GetControllerInfo(address);
        if (node.m_bResponding) {
            answered = true;
            break;
        }
        // Follows each unanswered attempt, the fifth too, so a silent controller costs 5 x 7 = 35
        // seconds of sleep besides the response timeouts. A cancel during the sleep takes effect
        // only at the next attempt.
        Clock().Sleep(kInfoRetryMs);
        Shell().PumpOneMessage();
        RunServiceRound();
    }
    if (!answered) {
        SetStatus("No Response from Controller");
        Shell().MessageBox("Update Complete, But controller is not responding.");
        return true;
    }
    connection.m_dResponseTimeout = kRegisterTimeout;
    // Sends a command once, and a second time only if the node did not respond; the result is
    // whether the last one sent was answered.
    auto sentTwice = [&](bool (CDeviceConnection::*command)(u8)) {
        (connection.*command)(address);
        if (!node.m_bResponding) (connection.*command)(address);
        return node.m_bResponding != 0;
    };
    // The || keeps SaveRegisterValues from being sent when the restore got no answer, so values
    // that may not be the defaults are not saved.
    if (!sentTwice(&CDeviceConnection::RestoreDefaultRegistersValues) ||
        !sentTwice(&CDeviceConnection::SaveRegisterValues)) {
        SetStatus("Registers Not Defaulted");
        Shell().MessageBox("Update Complete, but registers not defaulted");
        return true;
    }
    SetStatus("Update Complete");
    Shell().MessageBox("Update Complete, and registers defaulted");
    return true;
}

void CSoftwareUpdateDlg::OnCancel() {
    // Set before EndDialog, because during a run this flag is what stops the transfer, through
    // IsCancelled; the dialog itself stays up until the handler has returned.
    m_bCancelled = 1;
    if (BehindGateway() && m_pDevice && m_pDevice->m_connection.m_bDownloadMode) EndDownloadMode();
    EndDialog(QDialog::Rejected);
}
