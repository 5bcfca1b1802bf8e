// The run of the multiple controller update: the checks before anything is sent, the subnet speed
// switched for the controller type and restored, and the per-node sequence of download mode,
// procedure, healthy wait and register defaults.
#include "shell/tools/multi_controller_update_dlg.h"

#include "link/connection.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"
#include "shell/latin1.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>

namespace {

// Seconds to wait after a speed or mode change. The log lines spell out the 5, so the two must be
// changed together.
constexpr double kSettlePause = 5.0;
constexpr double kHealthyTimeout = 30.0;
// The notification code UpdateNode waits for as proof that the updated controller is running
// again.
constexpr u8 kNotificationHealthy = 1;
// Written over a node's last code before the wait. It differs from kNotificationHealthy, so an old
// healthy report is not left standing.
constexpr u8 kNoNotification = 0xFF;
// Indexes passed to SetSubnetBaudRate, not baud rates; a node's m_nSubnetSpeed is handed to the
// same call.
constexpr u8 kSubnet9600 = 0;
constexpr u8 kSubnet115200 = 4;

// The types updated at 115200 baud, which are also the ones whose firmware files go by "*.BIN";
// types 0 and 1 are updated at 9600 baud, the rest leave the subnet speed alone.
bool IsFastUpdateType(u8 type) {
    // UpdateSubnetSpeed and ChooseFiles both ask this, so adding a type here changes its speed and
    // its file filter together.
    switch (type) {
    case 2:
    case 3:
    case 4:
    case 9:
    case 12:
    case 13:
    case 14: return true;
    default: return false;
    }
}

// Returns whether the speed must change and, if so, to which index. Type 1 gives true with index
// 0, type 9 true with index 4. Type 5 gives false although index is written, so the caller must
// test the result first.
bool UpdateSubnetSpeed(u8 type, u8& index) {
    if (type == 0 || type == 1) {
        index = kSubnet9600;
        return true;
    }
    index = kSubnet115200;
    return IsFastUpdateType(type);
}

} // namespace

// Switches the controls between idle and running. Stop After Current works the opposite way to the
// others, as it has a meaning only during a run.
void CMultiControllerUpdateDlg::SetRunButtons(bool running) {
    m_pUpdateControllers->setEnabled(!running);
    m_pClearAll->setEnabled(!running);
    m_pSelectAll->setEnabled(!running);
    m_pClose->setEnabled(!running);
    m_pStopAfterCurrent->setEnabled(running);
    m_pLogOption->setEnabled(!running);
    m_pRegisterOption->setEnabled(!running);
    // The rows stay readable during a run; only their check marks are held.
    for (int row = 0; row < m_pList->rowCount(); ++row)
        if (QTableWidgetItem* item = m_pList->item(row, 0))
            item->setFlags(running ? item->flags() & ~Qt::ItemIsUserCheckable
                                   : item->flags() | Qt::ItemIsUserCheckable);
}

// Cleans up for a run that stops before its normal end. Pass true only after m_nSubnetSpeed has
// been saved and the speed may have been changed.
void CMultiControllerUpdateDlg::Abort(bool restoreSubnet) {
    SetRunButtons(false);
    if (restoreSubnet) g_pUpdateDevice->m_connection.SetSubnetBaudRate(m_nSubnetSpeed);
    UpdateData();
    CloseLog();
    // Row 0 makes SetCell ignore any later text, so the last node's row keeps its final message.
    m_nCurrentRow = 0;
}

// Everything that can refuse the run before the first command: the firmware file, read whole and
// checked against the procedure of every checked controller, its check value, and the update log.
bool CMultiControllerUpdateDlg::ChooseFiles(u8 type) {
    // The file comes first and the log last, so a refused firmware file neither creates nor
    // empties a log.
    const char* typeName = GetControllerTypeName(type);
    CString path;
    CString filter;
    // path goes in as the suggested name pattern and comes back as the chosen file. A type outside
    // both groups gets an empty pattern and filter.
    if (type == 0 || type == 1) {
        path = "41-9386_*.BIN";
        filter = FormatText("%s Firmware (41-9386_*.BIN)|41-9386_*.BIN||", typeName);
    } else if (IsFastUpdateType(type)) {
        path = "*.BIN";
        filter = FormatText("%s Firmware (*.BIN)|*.BIN||", typeName);
    }
    // Cancelling the file dialog ends the attempt without a message.
    if (!Shell().GetOpenFileName(filter, "BIN", path)) return false;
    m_strFirmwarePath = path;
    ShowStatus(m_pFirmwarePathText, m_strFirmwarePath);

    CString error;
    if (!ReadFirmwareFile(m_strFirmwarePath, m_image, error)) {
        Shell().MessageBox(FormatText("Could not open Update File %s: Aborting Updates", path.GetString()));
        return false;
    }
    // The check value is taken from the file name, not computed from the image, so a renamed file
    // may be refused here. UpdateNode passes the value to the download along with the bytes.
    if (!ScanCheckValue(m_strFirmwarePath, m_nCheckValue)) {
        Shell().MessageBox(FormatText("The file name %s does not end in the firmware's check value (no "
                                      "hexadecimal number in its last eight characters). Nothing was sent.",
                                      path.GetString()));
        return false;
    }
    for (int n = 1; n <= kUpdateListNodes; ++n) {
        if (!IsRowChecked(n)) continue;
        // The procedure is chosen per node, not per type, so the length is tested for each checked
        // controller.
        const CString problem =
            ImageLengthProblem(ChooseDownloadProcedure(g_pUpdateDevice->m_aNodes[n]), m_image.size());
        if (problem.IsEmpty()) continue;
        Shell().MessageBox(
            FormatText("The file %s %s Nothing was sent.", path.GetString(), problem.GetString()));
        return false;
    }

    if (!m_bLogOption) return true;
    CString logPath = "Update.log";
    if (!Shell().GetSaveFileName("Controller Update Log (*.log)|*.log||", "log", logPath)) return false;
    m_strLogPath = logPath;
    // Mode "w" empties an existing log of that name. The file stays open until CloseLog.
    m_pLogFile = std::fopen(logPath.GetString(), "w");
    if (!m_pLogFile) {
        Shell().MessageBox(FormatText("Error: Could not open log file %s", logPath.GetString()));
        return false;
    }
    return true;
}

// Runs the whole update from one click. The checks come first and return without touching the
// buttons or the subnet; after SetRunButtons(true), each way out must enable the buttons again,
// close the log and, once the speed was changed, restore it.
void CMultiControllerUpdateDlg::OnUpdateControllers() {
    if (IsRunning() || !g_pUpdateDevice) return;
    RunScope run(*this);
    UpdateData();
    m_pControllerProgress->setRange(0, 100);
    m_pOverallProgress->setRange(0, 100);
    bool typeChosen = false;
    u8 type = 0;
    m_nCheckedCount = 0;
    // Counts the checked nodes and compares their types with the first one found: types 2, 2, 3
    // are refused at the third. One type is required because the run uses one file and one subnet
    // speed.
    for (int n = 1; n <= kUpdateListNodes; ++n) {
        g_pUpdateNode = &g_pUpdateDevice->m_aNodes[n];
        if (!IsRowChecked(n)) continue;
        ++m_nCheckedCount;
        const u8 nodeType = g_pUpdateNode->m_config.m_nControllerType;
        if (!typeChosen) {
            type = nodeType;
            typeChosen = true;
        } else if (nodeType != type) {
            Shell().MessageBox(
                "You have selected controllers of different types. You can only Update readers of "
                "the same type.");
            return;
        }
    }
    if (m_nCheckedCount == 0) {
        Shell().MessageBox("You have selected no controllers to update.");
        return;
    }
    if (!HasDownloadProcedure(type)) {
        Shell().MessageBox(
            FormatText("No software download is known for the %s (controller type %d). Nothing "
                       "was sent.",
                       GetControllerTypeName(type), type));
        return;
    }
    if (!ChooseFiles(type)) {
        CloseLog();
        return;
    }

    CDeviceConnection& connection = g_pUpdateDevice->m_connection;
    CNode& gateway = g_pUpdateDevice->m_aNodes[kGatewayNodeAddress];
    SetRunButtons(true);
    UpdateData();
    // Cleared after the file dialogs and before the first command, so a flag left from an earlier
    // run cannot stop this one.
    g_bUpdateCancelled = false;
    g_bStopAfterCurrent = false;
    m_nFinishedBytes = 0;

    const CString address = connection.m_nTransport == TRANSPORT_COM ? CString() : connection.m_strHost;
    WriteLog(FormatText("Multi Controller Update, for %s [%s] at %s", gateway.m_strShortKindName.GetString(),
                        gateway.m_strName.GetString(), address.GetString()));
    m_timeRunStart = CTime::GetCurrentTime();
    WriteLog(FormatText("Update Started at %s", m_timeRunStart.Format("%m/%d/%Y %H:%M:%S").GetString()));

    // Saved before the change below; Abort, the normal end and UpdateNode restore the subnet from
    // this member.
    m_nSubnetSpeed = gateway.m_nSubnetSpeed;
    SetAction("Setting Subnet Baud Rate");
    u8 speed = 0;
    if (UpdateSubnetSpeed(type, speed)) {
        connection.SetSubnetBaudRate(speed);
        WriteLog(speed == kSubnet9600 ? "Setting Subnet Baud rate to 9600"
                                      : "Setting Subnet Baud rate to 115200");
        // The gateway's flag tells whether it answered the speed command. Without an answer the
        // change is treated as not made, so Abort is told not to restore it.
        if (!gateway.m_bResponding) {
            WriteLog("Problem Setting Subnet Baud Rate - Aborting Updates");
            Shell().MessageBox("Problem Setting Subnet Baud Rate - Aborting Updates");
            Abort(false);
            return;
        }
    }
    WriteLog("Waiting 5 seconds");
    // Waited even when the type left the speed alone.
    connection.Delay(kSettlePause);

    bool first = true;
    for (u8 n = 1; n <= kUpdateListNodes; ++n) {
        // Tested before each node, so a stop or cancel raised during one node keeps the next from
        // starting.
        if (g_bStopAfterCurrent || g_bUpdateCancelled) break;
        g_pUpdateNode = &g_pUpdateDevice->m_aNodes[n];
        // The status is read when the node's turn comes, so a checked controller that is not
        // healthy by then is passed over.
        if (!IsRowChecked(n) || g_pUpdateNode->m_nStatus != NODE_HEALTHY) continue;
        const NodeOutcome outcome = UpdateNode(n, first);
        // Cleared after a real attempt, so skipped nodes do not use up the question UpdateNode
        // asks about the first controller.
        first = false;
        // Abort leaves the cleanup to this function, while EndRun means UpdateNode has already
        // done it. Done and Failed both go on to the next node.
        if (outcome == NodeOutcome::Abort) {
            Abort(true);
            return;
        }
        if (outcome == NodeOutcome::EndRun) return;
    }
    m_nCurrentRow = 0;

    WriteLog("");
    WriteLog("Restoring Original Subnet Baud rate");
    // Reached after completion and after an interruption alike, so the subnet gets its saved speed
    // back in both cases.
    connection.SetSubnetBaudRate(m_nSubnetSpeed);
    WriteLog("Waiting 5 seconds");
    connection.Delay(kSettlePause);
    WriteLog("");

    if (g_bStopAfterCurrent || g_bUpdateCancelled) {
        WriteLog("Updates Interrupted");
        Shell().MessageBox("Updates Interrupted");
        // The stop flag and its notice are cleared together, so the label does not announce a stop
        // in the next run.
        if (g_bStopAfterCurrent) {
            m_strStopText.Empty();
            ShowStatus(m_pStopLabel, m_strStopText);
            g_bStopAfterCurrent = false;
        }
    } else {
        WriteLog("Updates Completed");
        Shell().MessageBox("Updates Completed");
    }
    SetRunButtons(false);
    UpdateData();
    CloseLog();
}

// Takes one controller through its update: gateway into download mode, procedure, gateway back to
// normal, wait for the healthy report, optional register defaults. The caller must have pointed
// g_pUpdateNode at node n. A failed download still passes through the return to normal mode, so
// the next node starts from the same gateway state.
CMultiControllerUpdateDlg::NodeOutcome CMultiControllerUpdateDlg::UpdateNode(u8 n, bool first) {
    CDeviceConnection& connection = g_pUpdateDevice->m_connection;
    CNode& gateway = g_pUpdateDevice->m_aNodes[kGatewayNodeAddress];
    CNode& node = *g_pUpdateNode;
    // Set before the first SetAction, since the cell texts go to this row.
    m_nCurrentRow = n;
    WriteLog("");
    SetAction("Starting Update...");
    SetProgressText(0);

    const CString version = VersionText(node);
    WriteLog(FormatText("Beginning Update of Node %d [%s]", n, node.m_strName.GetString()));
    WriteLog(FormatText("Controller Type %s", GetControllerTypeName(node.m_config.m_nControllerType)));
    WriteLog(FormatText("Controller MFR# %s", node.m_strMfrId.GetString()));
    WriteLog(FormatText("Controller Starting SW Version %s", version.GetString()));
    WriteLog(FormatText("Controller Starting SW CRC %s", node.m_strFirmwareCrc.GetString()));
    // The file was read and checked whole before the run; every node gets those same bytes.
    WriteLog(FormatText("Opening Update File %s", m_strFirmwarePath.GetString()));
    const DownloadProcedure procedure = ChooseDownloadProcedure(node);

    WriteLog("Setting Gateway to Download Mode");
    connection.BeginDownloadMode(n);
    // A second try, made only when the first went unanswered; a gateway silent both times ends the
    // run.
    if (!gateway.m_bResponding) connection.BeginDownloadMode(n);
    if (!gateway.m_bResponding) {
        WriteLog("Problem with Gateway - Aborting Updates");
        EndGatewayDownloadMode(); // in case it took one of the two after all
        return NodeOutcome::Abort;
    }
    WriteLog("Waiting 5 seconds");
    connection.Delay(kSettlePause);
    m_strNodeId = FormatText("%d", n);
    ShowStatus(m_pNodeIdText, m_strNodeId);
    // Taken after the pause, so the elapsed time covers the download and not the wait before it.
    SetStartTime();

    bool succeeded = false;
    // A cancel during the pause skips the download, but the steps below still bring the gateway
    // out of download mode.
    if (!g_bUpdateCancelled) {
        // Target and image are set anew for each node before Run, because one m_download object
        // serves the whole run.
        m_download.SetTarget(&connection, &node);
        m_download.SetImage(m_image, m_nCheckValue);
        succeeded = m_download.Run(procedure);
    }

    // Added after a failure too, so the overall bar moves on to the next controller's share. The
    // size depends on the procedure as well as the file length.
    m_nFinishedBytes += DownloadSize(procedure, m_image.size());
    // Reset before the gateway leaves download mode, so that a healthy report arriving from then
    // on is not overwritten here.
    node.m_nLastNotificationCode = kNoNotification;
    connection.Delay(kSettlePause);
    WriteLog("Setting Gateway to Normal Mode");
    // Also without a seen acknowledgement of Begin Download Mode: it was answered, so the gateway is in it.
    EndGatewayDownloadMode();
    WriteLog("Waiting 5 seconds");
    connection.Delay(kSettlePause);

    if (succeeded) {
        // The longer timeout applies to this wait and is put back straight after it, whatever the
        // result.
        connection.m_dResponseTimeout = kHealthyTimeout;
        const bool healthy = connection.WaitForNotification(n, kNotificationHealthy);
        connection.m_dResponseTimeout = kDefaultResponseTimeout;
        if (!healthy) {
            SetAction("Unknown Failure - Check unit");
            WriteLog("Unknown Failure - Check unit");
            // A download that went through but brought no healthy report counts as a failure, also
            // for the question about the first controller.
            succeeded = false;
        } else {
            // Starts true so that a run without the register option reports plain success.
            bool defaulted = true;
            if (m_bRegisterOption) {
                WriteLog("Resetting RF Registers");
                connection.RestoreDefaultRegistersValues(n);
                defaulted = node.m_bResponding != 0;
                // The save is sent only if the restore was answered; otherwise it could store
                // registers that had not been defaulted. Both answers are read from the
                // controller's own flag, not the gateway's.
                if (defaulted) {
                    connection.SaveRegisterValues(n);
                    defaulted = node.m_bResponding != 0;
                }
                if (defaulted) {
                    SetAction("Registers Defaulted");
                    WriteLog("Registers Defaulted");
                } else {
                    SetAction("Failure Defaulting Regs");
                    WriteLog("Failure Defaulting Regs");
                }
                connection.m_dResponseTimeout = kDefaultResponseTimeout;
            }
            // Built again from the node, because version above still holds the text from before
            // the update.
            const CString newVersion = VersionText(node);
            // Registers that could not be defaulted change the wording but not the outcome: the
            // firmware is in, so the node still counts as Done.
            const CString result =
                defaulted ? FormatText("Success! New version=%s", newVersion.GetString())
                          : FormatText("New version=%s, Regs not defaulted", newVersion.GetString());
            SetAction(result);
            ShowVersion();
            SetProgressText(100);
            ShowCrc();
            WriteLog(result);
            WriteLog(FormatText("New CRC=%s", node.m_strFirmwareCrc.GetString()));
        }
    }

    // Asked once at most, for the first controller attempted, and only if more than one was
    // checked: with a single controller there is nothing left to continue with.
    if (first && !succeeded && m_nCheckedCount > 1) {
        WriteLog("First Controller Failure - Getting user permission to continue updates");
        if (Shell().MessageBox(
                "The first controller you attempted to update is in an unknown state. Do you wish "
                "to continue attempting to update the remaining selected controllers anyway?",
                MB_YESNO) == IDNO) {
            WriteLog("Permission denied - Aborting Updates");
            // From here the run is wound up in place: buttons, subnet speed, log and row. The
            // caller returns at once on EndRun, so a step left out here would not be made up
            // there.
            SetRunButtons(false);
            WriteLog("Setting Gateway to Normal Mode");
            connection.SetSubnetBaudRate(m_nSubnetSpeed);
            UpdateData();
            CloseLog();
            m_nCurrentRow = 0;
            return NodeOutcome::EndRun;
        }
    }
    // The caller continues after either value, so one failed controller does not by itself stop
    // the others.
    return succeeded ? NodeOutcome::Done : NodeOutcome::Failed;
}
