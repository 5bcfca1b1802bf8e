#pragma once

#include "link/app_state.h"
#include "link/device.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/connect_flow.h"
#include "shell/demo_window_dlg.h"
#include "shell/log_file.h"
#include "shell/please_wait_dlg.h"
#include "shell/sound_set.h"

#include <functional>
#include <memory>

class CMainFrame;
class CLogView;
class CPropView;
class CComPortScanDlg;
class QtShellServices;
class QtSocketNotifier;

inline constexpr int kServiceTimerMs = 10;

// The display's logical pixels per inch, horizontal and vertical.
struct LogicalDpi {
    int x = 0;
    int y = 0;
};

// The warning of the start-up display check; empty for the 96 by 96 the windows are laid out for.
CString DisplayCheckText(LogicalDpi dpi);
LogicalDpi PrimaryScreenLogicalDpi();

// The program's one application object: the device slots, the switches and flags, the log file,
// the sound choices and the modeless windows; it starts the program and pumps the waits.
class CQuillmarkApp : public CAppState {
public:
    CQuillmarkApp();
    virtual ~CQuillmarkApp();
    CQuillmarkApp(const CQuillmarkApp&) = delete;
    CQuillmarkApp& operator=(const CQuillmarkApp&) = delete;

    // Start-up; false ends the program before the event loop.
    BOOL InitInstance(int argc, char** argv);
    // Dispatches what is pending; when nothing was, blocks until the next event while the service
    // timer runs (it guarantees one within 10 ms), so a waiting command costs no processor time.
    void PumpOneMessage();
    CString GetGatewayErrorText(u8 code);
    // File > Exit and closing the main frame: closes the current device's connection, then ends the
    // process with status 255.
    void OnAppExit();

    // The connect flow that ends start-up; it opens the device network window and the connect dialog.
    virtual void RunConnectFlow();

    // The main menu's application commands and their menu states.
    void ConnectAppCommands();
    void OnAppAbout();
    void OnRefreshNodeStatus();
    void OnDisplayTagData(u8 hex);
    void OnResetCounters();
    void OnSaveControllerConfiguration();
    void OnLoadControllerConfiguration();
    void OnSaveGatewayConfiguration();
    void OnLoadGatewayConfiguration();
    void OnMultipleControllerUpdate();
    // The gateway and hub software update; no menu item leads here, the control page's button does.
    void OnGatewayUpdate();
    void OnClearLogWindow();
    void OnRunMacroTool();
    void OnRestoreRegisterDefaults();
    // Options > Switch User Level.
    void OnMaintenanceLogin();
    void OnNormalLevel();
    void OnChangePassword();

    // The connect flow, also run by Connect > Connect New Device: the connect dialog, a free slot, the
    // connection; after a failure "Unable to connect!" and the dialog again, until the user connects
    // or cancels.
    void ConnectDevice();
    // Opens the device network window in the main frame when none is open yet.
    void OpenNetworkWindow();
    // The first slot whose device kind is free (0xFF), or null when all 16 are in use.
    CDevice* FindFreeDevice();
    // The first slot that holds a device, or null.
    CDevice* FindFirstUsedDevice();

    CDevice* Devices() { return m_Devices.get(); }
    bool HasSoundDevice() const;
    CSoundSet& Sounds() const { return *m_pSounds; }
    CMainFrame* MainFrame() const { return m_pMainWnd.get(); }

    // The modeless windows. The scan window of the last COM connect stays until the next scan.
    CPleaseWaitHost m_pleaseWait;
    CDemoWindowHost m_demoWindow;
    std::shared_ptr<CComPortScanDlg> m_pComPortScanDlg;
    CString m_strMacroToolPath;
    // The I/O log file with its path and its logging flag (settings "LoggingPath" and "Logging").
    CLogFile m_logFile;
    std::unique_ptr<CDevice[]> m_Devices;
    // The thirteen players and the two chosen; no player exists without a sound device.
    std::unique_ptr<CSoundSet> m_pSounds;
    int m_nTheme = 0;

    // Where the display check reads the resolution, whether there is an audio output, and how the
    // connect dialog is run; tests supply their own.
    std::function<LogicalDpi()> m_readLogicalDpi = PrimaryScreenLogicalDpi;
    std::function<bool()> m_audioOutputPresent = CSoundSet::AudioOutputPresent;
    ConnectDialogRunner m_runConnectDialog = RunConnectDlg;

private:
    enum class ConnectOutcome { Connected, Cancelled, NoFreeSlot, Failed };

    void CheckDisplay();
    bool InitSoundPlayers();
    void ReadSettings();
    // One pass of the connect flow: the dialog and one connection attempt.
    ConnectOutcome ConnectOnce();
    // Tries the chosen COM port, or every present and free one, at the chosen rate or at each rate;
    // the last ConnectCom result, 0 when nothing was tried.
    u8 ScanComPorts(CDevice& slot, const ConnectChoices& choices, bool gateway);
    void ShowConnectedPages(CNode* node);

    std::unique_ptr<QtShellServices> m_pShellServices;
    std::unique_ptr<QtSocketNotifier> m_pSocketNotifier;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

extern CQuillmarkApp* g_pApp;
extern CLogView* g_pLogView;
extern CPropView* g_pPropView;
extern int g_nTagTimeoutMs;
extern CString g_strDefaultFillByte;
