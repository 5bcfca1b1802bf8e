#pragma once

#include "link/app_state.h"
#include "link/device.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/log_file.h"

#include <functional>
#include <memory>

class CMainFrame;
class CLogView;
class CPropView;
class CPleaseWaitDlg;
class CDemoWindowDlg;
class CComPortScanDlg;
class CWavePlayer;
class QtShellServices;
class QtSocketNotifier;

inline constexpr int kEventSoundCount = 7;  // WAVE 242, 243, 244, 245, 246, 247, 249
inline constexpr int kChoiceSoundCount = 6; // Beep 1, Beep 2, Beep 3, Click 1, Error Beep 1, Error Beep 2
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

    CDevice* Devices() { return m_Devices.get(); }
    bool HasSoundDevice() const;
    CMainFrame* MainFrame() const { return m_pMainWnd.get(); }

    CPleaseWaitDlg* m_pPleaseWaitDlg = nullptr;
    CDemoWindowDlg* m_pDemoWindowDlg = nullptr;
    CComPortScanDlg* m_pComPortScanDlg = nullptr;
    CString m_strMacroToolPath;
    // The I/O log file with its path and its logging flag (settings "LoggingPath" and "Logging").
    CLogFile m_logFile;
    std::unique_ptr<CDevice[]> m_Devices;
    // No player exists without a sound device; the two choices then refer to none.
    CWavePlayer* m_pTagReadSound = nullptr;
    CWavePlayer* m_pEventSounds[kEventSoundCount] = {};
    CWavePlayer* m_pErrorSound = nullptr;
    CWavePlayer* m_pChoiceSounds[kChoiceSoundCount] = {};
    int m_nTheme = 0;

    // Where the display check reads the resolution; tests supply their own.
    std::function<LogicalDpi()> m_readLogicalDpi = PrimaryScreenLogicalDpi;

private:
    void CheckDisplay();
    bool InitSoundPlayers();
    void ReadSettings();

    std::unique_ptr<QtShellServices> m_pShellServices;
    std::unique_ptr<QtSocketNotifier> m_pSocketNotifier;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

extern CQuillmarkApp* g_pApp;
extern CLogView* g_pLogView;
extern CPropView* g_pPropView;
extern int g_nTagTimeoutMs;
extern CString g_strDefaultFillByte;
