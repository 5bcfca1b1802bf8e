/*
 * Sends a firmware image to one gateway or hub in 128-byte segments, each acknowledged before the
 * next goes out. OnStartUpdate runs the whole sequence in one call: read and check the file, start
 * the download, send the segments, finalize, count down. It stays responsive by pumping messages
 * while it waits, so OnCancel can run inside it and is noticed through m_bCancelled. The node's
 * acknowledgement flags link the two sides: each is cleared before its command and then polled by
 * WaitForFlag.
 */
#include "shell/tools/gateway_update_dlg.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/file_io.h"
#include "link/node.h"
#include "link/shell_services.h"
#include "platform/clock.h"
#include "shell/qt_shell_services.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr const char* kInstruction =
    "To update the Gateway/Hub firmware, enter the path and filename for the "
    "update (.BIN) file, and click \"Start Update.\"";
constexpr const char* kWarning = "Do not halt the update process.  If the Gateway/Hub does not automatically "
                                 "reset after updating, you may need to cycle power and reconnect.";

// Both image sizes are whole multiples of this: 0x14000 gives 640 segments and 0xE000 gives 448,
// so no partial segment is ever left over.
constexpr u32 kSegmentSize = 128;
constexpr u32 kHubImageSize = 0x14000;
constexpr u32 kGatewayImageSize = 0xE000;
constexpr u8 kHubKindFirst = 18;
constexpr u8 kHubKindLast = 19;
constexpr std::int64_t kStartSettleMs = 5000;
constexpr std::int64_t kFinalizeSettleMs = 500;
constexpr std::int64_t kCountdownStepMs = 1000;
constexpr int kFinalFlashSeconds = 10;
// How long an acknowledgement may take after its command's own wait.
constexpr double kAcknowledgementLimit = kDefaultResponseTimeout;

} // namespace

// Node and device are captured here and used for the dialog's whole life, so both must outlive it.
// Either may be null, in which case OnStartUpdate does nothing.
CGatewayUpdateDlg::CGatewayUpdateDlg(QWidget* parent)
    : CToolDlg(parent), m_pNode(g_pCurrentNode), m_pDevice(g_pCurrentDevice) {
    setObjectName("gatewayUpdateDlg");
    setWindowTitle("Gateway/Hub Software Update");
    BuildFileRows(kInstruction, "Select Update file:", "Update Status:", "Start Update", "startUpdate");
    auto* warning = new QLabel(QString::fromLatin1(kWarning), this);
    warning->setObjectName("warning");
    warning->setWordWrap(true);
    m_pLayout->insertWidget(1, warning);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_pStart);
    buttons->addWidget(m_pCancel);
    m_pLayout->addLayout(buttons);

    connect(m_pBrowse, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_pPathEdit, &QLineEdit::textChanged, this, [this] { OnChangeFilePath(); });
    connect(m_pStart, &QPushButton::clicked, this, [this] { OnStartUpdate(); });
}

// Kinds 18 and 19 take 81,920 bytes; every other kind gets the gateway's 57,344, with no check
// that it is a gateway.
u32 CGatewayUpdateDlg::ExpectedImageSize(const CNode& node) {
    return node.m_nKind >= kHubKindFirst && node.m_nKind <= kHubKindLast ? kHubImageSize : kGatewayImageSize;
}

void CGatewayUpdateDlg::SetStatus(const CString& text) {
    m_strStatus = text;
    ShowStatus(m_pStatusLabel, text);
}

void CGatewayUpdateDlg::SetRunning(bool running) {
    m_pStart->setEnabled(!running);
    m_pBrowse->setEnabled(!running);
    m_pPathEdit->setReadOnly(running);
}

void CGatewayUpdateDlg::OnBrowse() {
    if (IsRunning()) return;
    CString path = "*.BIN";
    if (!Shell().GetOpenFileName("Gateway/Hub Software Update (*.BIN)|*.Bin|", "BIN", path)) return;
    m_strFilePath = path;
    m_pPathEdit->setText(PathToQt(path));
    // Needed when the same path is picked again, since textChanged is not emitted for unchanged
    // text.
    m_pStart->setEnabled(true);
}

void CGatewayUpdateDlg::OnChangeFilePath() {
    if (!IsRunning()) m_pStart->setEnabled(true);
}

// The flag is taken by reference because it has to be read afresh after each pumped message. A
// flag already set returns true at once, even after a cancel, so callers that go on sending must
// test m_bCancelled themselves. The time limit counts from this call, not from the sending of the
// command.
bool CGatewayUpdateDlg::WaitForFlag(const u8& flag) {
    const std::int64_t start = Clock().NowMs();
    while (!flag) {
        if (m_bCancelled) return false;
        if (double(Clock().NowMs() - start) / 1000.0 >= kAcknowledgementLimit) return false;
        Shell().PumpOneMessage();
    }
    return true;
}

// An acknowledgement that did not come: the update stops with nothing more sent and the dialog
// waits for the user again.
void CGatewayUpdateDlg::Stop(const CString& text) {
    // The inputs are unlocked before the cancel test, so this happens on both paths; only the
    // status and the message box are skipped after a cancel.
    SetRunning(false);
    if (m_bCancelled) return; // the dialog is ending; the user asked for it
    SetStatus("Update stopped.");
    Shell().MessageBox(text);
}

void CGatewayUpdateDlg::OnStartUpdate() {
    if (IsRunning() || !m_pNode || !m_pDevice) return;
    RunScope run(*this);
    m_bCancelled = 0;
    // Read from the edit field, not from the last browse, so a typed path works too.
    m_strFilePath = PathFromQt(m_pPathEdit->text());
    SetStatus("Please Wait: Opening Update File...");

    const u32 expected = ExpectedImageSize(*m_pNode);
    std::vector<u8> image;
    CString error;
    if (!ReadWholeFile(m_strFilePath, expected, image, error)) {
        SetStatus("Update file not opened.");
        Shell().MessageBox(FormatText("The file %s was not opened.", m_strFilePath.GetString()));
        return;
    }
    // The length must match exactly because the segment loop reads expected bytes from the buffer
    // without further checks. For a gateway, segment 447 starts at 57,216 and ends at 57,344, the
    // very end of the image.
    if (image.size() != expected) {
        // A longer file is read only one byte past the size, so its length comes from the system.
        Shell().MessageBox(
            FormatText("The file %s is an incorrect length (%d).", m_strFilePath.GetString(),
                       int(image.size() > expected ? FileLength(m_strFilePath) : image.size())));
        return;
    }

    CDeviceConnection& connection = m_pDevice->m_connection;
    CNode& node = *m_pNode;
    const CString& kind = node.m_strShortKindName;
    const u32 segments = expected / kSegmentSize;
    SetRunning(true);
    // The bar counts segment indexes, so its maximum is one less than the number of segments.
    m_pProgress->setRange(0, int(segments - 1));
    CToolDlg::ShowProgress(m_pProgress, 0);
    SetStatus(FormatText("Preparing %s for update...", kind.GetString()));

    // Cleared before the command goes out; a flag left set by an earlier run would otherwise pass
    // for this acknowledgement.
    node.m_bDownloadBeginAck = 0;
    connection.StartDownload(u16(expected), 0);
    // This fixed pause comes on top of the wait that follows, whose limit starts only afterwards.
    Clock().Sleep(kStartSettleMs);
    if (!WaitForFlag(node.m_bDownloadBeginAck)) {
        Stop(FormatText("The %s did not acknowledge Start Download. The update was stopped; nothing more "
                        "was sent.",
                        kind.GetString()));
        return;
    }
    for (u32 segment = 0; segment < segments; ++segment) {
        // Catches a cancel that arrived while the previous acknowledgement was already in, which
        // WaitForFlag reports as success. OnCancel has ended the dialog by then, so nothing is
        // reset here.
        if (m_bCancelled) return;
        // The percentage counts the segment about to be sent: with 448 segments, index 0 shows 0%
        // and index 223 shows 50%, and 100% appears before the last one is acknowledged.
        SetStatus(
            FormatText("Updating %s (%d%% complete)", kind.GetString(), int((segment + 1) * 100 / segments)));
        CToolDlg::ShowProgress(m_pProgress, int(segment));
        // Without this reset the previous segment's acknowledgement would satisfy the wait, and
        // segments would go out unconfirmed.
        node.m_bDownloadBlockAck = 0;
        connection.DownloadSoftwareSegment(u16(segment), image.data() + segment * kSegmentSize);
        connection.Delay(0.1);
        if (!WaitForFlag(node.m_bDownloadBlockAck)) {
            Stop(FormatText("The %s did not acknowledge segment %d of %d. The update was stopped; nothing "
                            "more was sent. Start the update again before you cycle power.",
                            kind.GetString(), int(segment), int(segments)));
            return;
        }
    }
    node.m_bDownloadBeginAck = 0;
    SetStatus("Closing update file...");
    SetStatus("Performing final flash operation...");
    connection.FinalizeUpdate();
    // No acknowledgement is awaited after the finalize command; the sequence relies on time alone,
    // half a second here and then ten one-second steps.
    Clock().Sleep(kFinalizeSettleMs);
    Shell().PumpOneMessage();
    for (int seconds = kFinalFlashSeconds; seconds >= 1; --seconds) {
        SetStatus(FormatText("Final flash: (%d seconds remaining)", seconds));
        Clock().Sleep(kCountdownStepMs);
        // Pumped once per step so that window messages are still handled during the countdown.
        Shell().PumpOneMessage();
    }
    SetStatus("Update complete. Please cycle power.");
    Shell().MessageBox("Update complete. Please cycle power.");
    EndDialog(QDialog::Accepted);
}

void CGatewayUpdateDlg::OnCancel() {
    // Set before the dialog ends, because OnStartUpdate may still be on the stack below and must
    // see the flag once its pump returns.
    m_bCancelled = 1;
    EndDialog(QDialog::Rejected);
}
