// The application object's menu commands: About, the configuration files, the gateway tools, the
// tag-data notation, the counters, the log window, the macro tool and the register defaults, with
// the states of their menu items.
#include "shell/quillmark_app.h"

#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"
#include "shell/log_view.h"
#include "shell/macro_tool.h"
#include "shell/main_frame.h"
#include "shell/prop_view.h"
#include "shell/settings.h"
#include "shell/tools/about_dlg.h"
#include "shell/tools/gateway_update_dlg.h"
#include "shell/tools/load_gateway_config_dlg.h"
#include "shell/tools/multi_controller_update_dlg.h"
#include "shell/tools/save_gateway_config_dlg.h"

#include <QAction>
#include <QKeySequence>

namespace {

constexpr const char* kQuadrelOnlyText =
    "This feature is only for use with Quadrel devices (Gateways and Hubs)";
constexpr u8 kGatewayKindFirst = 13;
constexpr u8 kGatewayKindLast = 19;

// Both ends belong to the range: 13 and 19 are gateway kinds, 12 and 20 are not.
bool IsGatewayKind(u8 kind) {
    return kind >= kGatewayKindFirst && kind <= kGatewayKindLast;
}

// Also false when no device is current, so a caller that got true may use g_pCurrentDevice without
// a null check of its own.
bool CurrentDeviceIsGateway() {
    return g_pCurrentDevice && IsGatewayKind(g_pCurrentDevice->m_nKind);
}

} // namespace

// Ties the menu ids to the member functions. The optional last argument sets an item's state from
// the members of this object. The main window must exist already, since it is dereferenced at
// once, and the handlers keep a pointer to this object.
void CQuillmarkApp::ConnectAppCommands() {
    CMainFrame& frame = *m_pMainWnd;
    // m_bMaintenance is read when the state is asked for, not when the handler is registered, so a
    // later change of level takes effect.
    auto maintenanceOnly = [this](QAction& action) { action.setEnabled(m_bMaintenance == 1); };

    frame.SetCommandHandler(ID_APP_ABOUT, [this] { OnAppAbout(); });
    frame.SetCommandHandler(ID_FILE_SAVE_CONTROLLER_CONFIGURATION,
                            [this] { OnSaveControllerConfiguration(); });
    frame.SetCommandHandler(ID_FILE_LOAD_CONTROLLER_CONFIGURATION,
                            [this] { OnLoadControllerConfiguration(); });
    frame.SetCommandHandler(ID_FILE_SAVE_GATEWAY_CONFIGURATION, [this] { OnSaveGatewayConfiguration(); });
    frame.SetCommandHandler(ID_FILE_LOAD_GATEWAY_CONFIGURATION, [this] { OnLoadGatewayConfiguration(); });
    // The two notation items test the same member for 0 and for 1, so they cannot both be checked.
    frame.SetCommandHandler(
        ID_DISPLAY_ASCII, [this] { OnDisplayTagData(0); },
        [this](QAction& action) { action.setChecked(m_bHexDisplay == 0); });
    frame.SetCommandHandler(
        ID_DISPLAY_HEX, [this] { OnDisplayTagData(1); },
        [this](QAction& action) { action.setChecked(m_bHexDisplay == 1); });
    // Enabled at level 0, the reverse of maintenanceOnly, so logging in and going back to the
    // normal level are not offered together.
    frame.SetCommandHandler(
        ID_USER_LEVEL_MAINTENANCE, [this] { OnMaintenanceLogin(); },
        [this](QAction& action) { action.setEnabled(m_bMaintenance == 0); });
    frame.SetCommandHandler(
        ID_USER_LEVEL_NORMAL, [this] { OnNormalLevel(); }, maintenanceOnly);
    frame.SetCommandHandler(
        ID_USER_LEVEL_PASSWORD, [this] { OnChangePassword(); }, maintenanceOnly);
    frame.SetCommandHandler(ID_REFRESH_NODE_STATUS, [this] { OnRefreshNodeStatus(); });
    frame.SetCommandHandler(ID_RUN_MACRO_TOOL, [this] { OnRunMacroTool(); });
    frame.SetCommandHandler(
        ID_RESTORE_REGISTER_DEFAULTS, [this] { OnRestoreRegisterDefaults(); }, maintenanceOnly);
    frame.SetCommandHandler(
        ID_MULTIPLE_CONTROLLER_UPDATE, [this] { OnMultipleControllerUpdate(); }, maintenanceOnly);
    frame.SetCommandHandler(ID_CLEAR_LOG_WINDOW, [this] { OnClearLogWindow(); });
    frame.SetCommandHandler(ID_RESET_COUNTERS, [this] { OnResetCounters(); });

    // What a Linux user expects of these keys: new connection, load and save a controller's
    // configuration, quit.
    const struct {
        int id;
        QKeySequence::StandardKey key;
    } shortcuts[] = {{ID_CONNECT_NEW_DEVICE, QKeySequence::New},
                     {ID_FILE_LOAD_CONTROLLER_CONFIGURATION, QKeySequence::Open},
                     {ID_FILE_SAVE_CONTROLLER_CONFIGURATION, QKeySequence::Save},
                     {ID_APP_EXIT, QKeySequence::Quit}};
    // An id for which CommandAction gives no action is passed over and simply gets no shortcut.
    for (const auto& shortcut : shortcuts)
        if (QAction* action = frame.CommandAction(shortcut.id)) action->setShortcut(shortcut.key);
}

void CQuillmarkApp::OnAppAbout() {
    CAboutDlg dialog(m_pMainWnd.get());
    dialog.exec();
}

// The message also appears when no device is current, because CurrentDeviceIsGateway covers both
// cases.
void CQuillmarkApp::OnRefreshNodeStatus() {
    if (!CurrentDeviceIsGateway()) {
        Shell().MessageBox(kQuadrelOnlyText);
        return;
    }
    g_pCurrentDevice->m_connection.GetControllerList();
}

// Sets the member that the check marks in ConnectAppCommands read, and writes the same value to
// the profile.
void CQuillmarkApp::OnDisplayTagData(u8 hex) {
    m_bHexDisplay = hex;
    WriteProfileInt("DataDisplayMode", hex);
}

// Walks all device slots, whether or not a device is in use there, and clears the texts and counts
// of the nodes from address 1 up to the one below kGatewayNodeAddress. The time is taken once, so
// the reset records share one timestamp.
void CQuillmarkApp::OnResetCounters() {
    const CTime now = CTime::GetCurrentTime();
    for (int slot = 0; slot < kDeviceSlots; ++slot) {
        // The gateway's or hub's own record (32) keeps its values.
        for (int address = 1; address < kGatewayNodeAddress; ++address) {
            CNode& node = m_Devices[std::size_t(slot)].m_aNodes[address];
            node.m_strLastReadData.Empty();
            node.m_strLastWriteData.Empty();
            node.m_strLastNotification.Empty();
            node.m_strLastError.Empty();
            node.m_timeLastRead = now;
            node.m_timeLastWrite = now;
            node.m_timeLastError = now;
            node.m_timeLastNotification = now;
            node.m_nReadCount = 0;
            node.m_nWriteCount = 0;
            node.m_nErrorCount = 0;
            node.m_nNotificationCount = 0;
            // Called after the fields are cleared, so the shell is handed a node that already
            // holds its new values.
            Shell().UpdateStatusText(&node, FALSE);
        }
    }
}

// A missing property view is reported, whereas a view without a selected node makes the command
// end silently. OnLoadControllerConfiguration follows the same pattern.
void CQuillmarkApp::OnSaveControllerConfiguration() {
    if (!g_pPropView) {
        Shell().MessageBox("Nothing Selected - Internal Error");
        return;
    }
    if (CNode* node = g_pPropView->GetSelectedNode()) node->SaveConfigurationFile();
}

void CQuillmarkApp::OnLoadControllerConfiguration() {
    if (!g_pPropView) {
        Shell().MessageBox("Nothing Selected - Internal Error");
        return;
    }
    if (CNode* node = g_pPropView->GetSelectedNode()) node->LoadConfigurationFile();
}

// The device is checked before the dialog is built, so the dialog starts with a gateway as the
// current device. exec returns once the dialog has been closed, so a local object is enough.
void CQuillmarkApp::OnSaveGatewayConfiguration() {
    if (!CurrentDeviceIsGateway()) {
        Shell().MessageBox(kQuadrelOnlyText);
        return;
    }
    CSaveGatewayConfigDlg dialog(m_pMainWnd.get());
    dialog.exec();
}

void CQuillmarkApp::OnLoadGatewayConfiguration() {
    if (!CurrentDeviceIsGateway()) {
        Shell().MessageBox(kQuadrelOnlyText);
        return;
    }
    CLoadGatewayConfigDlg dialog(m_pMainWnd.get());
    dialog.exec();
}

void CQuillmarkApp::OnMultipleControllerUpdate() {
    CMultiControllerUpdateDlg dialog(m_pMainWnd.get());
    dialog.exec();
}

void CQuillmarkApp::OnGatewayUpdate() {
    CGatewayUpdateDlg dialog(m_pMainWnd.get());
    dialog.exec();
}

// Without a log view there is nothing to clear, and the command does nothing.
void CQuillmarkApp::OnClearLogWindow() {
    if (g_pLogView) g_pLogView->Clear();
}

// The start goes ahead just when FindMacroTool returns true; otherwise the command ends here
// without a message of its own. Both calls work with m_strMacroToolPath.
void CQuillmarkApp::OnRunMacroTool() {
    if (!FindMacroTool(m_strMacroToolPath)) return;
    // A failure to start the tool is not reported.
    StartMacroTool(m_strMacroToolPath, {});
}

// Puts the RC632 registers of the current controller back to defaults after a confirmation.
// Refused without a current node or device, for an absent node, for a gateway kind and for the UHF
// controller type.
void CQuillmarkApp::OnRestoreRegisterDefaults() {
    CNode* node = g_pCurrentNode;
    CDevice* device = g_pCurrentDevice;
    // The null test of node must stay first, because the later conditions read its fields.
    if (!node || node->m_nKind == kNodeKindAbsent || !device || IsGatewayKind(node->m_nKind) ||
        node->m_config.m_nControllerType == kControllerTypeUhf) {
        Shell().MessageBox(
            "You must first select an appropriate controller before restoring its RC632 registers "
            "to defaults.");
        return;
    }
    // Any answer other than IDYES leaves the registers as they are.
    if (Shell().MessageBox(
            "Are you sure you want to restore the RC632 register values for this controller? All "
            "custom register values will reset to defaults",
            MB_YESNO) != IDYES)
        return;
    // The order matters: the defaults are restored, GetRegisters follows, and SaveRegisterValues
    // comes last, so that the save is not asked for before the restore. The pages are refreshed
    // after the fetch and again after the save. The property view is optional here; without it the
    // same three calls are made.
    CDeviceConnection& connection = device->m_connection;
    const u8 address = node->m_nAddress;
    connection.RestoreDefaultRegistersValues(address);
    connection.GetRegisters(address);
    if (g_pPropView) g_pPropView->RefreshPages(node);
    connection.SaveRegisterValues(address);
    if (g_pPropView) g_pPropView->RefreshPages(node);
}
