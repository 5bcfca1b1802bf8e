#include "shell/quillmark_app.h"

#include "link/shell_services.h"
#include "platform/tcp_socket.h"
#include "shell/command_line.h"
#include "shell/gateway_error_texts.h"
#include "shell/main_frame.h"
#include "shell/qt_shell_services.h"
#include "shell/settings.h"
#include "shell/socket_notifier.h"
#include "shell/themes.h"

#include <QAbstractEventDispatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

CQuillmarkApp* g_pApp = nullptr;
CLogView* g_pLogView = nullptr;
CPropView* g_pPropView = nullptr;
int g_nTagTimeoutMs = 1000;
CString g_strDefaultFillByte = "00";

namespace {

constexpr int kWindowsDefaultDpi = 96;
constexpr int kLargeFontsDpi = 120;

} // namespace

CString DisplayCheckText(LogicalDpi dpi) {
    if (dpi.x == kWindowsDefaultDpi && dpi.y == kWindowsDefaultDpi) return {};
    if (dpi.x == kLargeFontsDpi && dpi.y == kLargeFontsDpi)
        return "This program is designed to work with the display configured for windows default \"small\" "
               "(96dpi) fonts. Your system is currently configured for \"large\" (120 DPI) fonts, so some "
               "windows controls may be cut off. This can be corrected by setting your system display fonts "
               "back to \"small\" fonts";
    return "This program is designed to work with the display configured for windows default \"small\" "
           "(96dpi) fonts. Your system is currently configured for custom-sized fonts, so some windows "
           "controls may not appear correctly. This can be corrected by setting your system display fonts "
           "back to \"small\" fonts";
}

LogicalDpi PrimaryScreenLogicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {kWindowsDefaultDpi, kWindowsDefaultDpi};
    return {qRound(screen->logicalDotsPerInchX()), qRound(screen->logicalDotsPerInchY())};
}

CQuillmarkApp::CQuillmarkApp()
    : m_strMacroToolPath(DefaultMacroToolPath()), m_logFile(*this), m_Devices(new CDevice[kDeviceSlots]),
      m_pSounds(std::make_unique<CSoundSet>(false)) {
    m_logFile.m_strLogPath = DefaultLogPath();
}

CQuillmarkApp::~CQuillmarkApp() {
    m_pMainWnd.reset();
    // The transports unwatch their sockets and free their ports while the notifier still exists.
    for (int i = 0; i < kDeviceSlots; ++i) {
        m_Devices[std::size_t(i)].m_connection.CloseComHandle();
        m_Devices[std::size_t(i)].m_connection.m_socket.Close();
    }
    if (g_pApp == this) {
        SetSocketNotifier(nullptr);
        SetShellServices(nullptr);
        SetAppState(nullptr);
        g_pApp = nullptr;
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
    }
}

BOOL CQuillmarkApp::InitInstance(int argc, char** argv) {
    g_pApp = this;
    // The link layer reaches the application's flags and the shell through these from now on.
    SetAppState(this);
    m_pShellServices = std::make_unique<QtShellServices>(*this);
    SetShellServices(m_pShellServices.get());

    CheckDisplay();

    g_pCurrentDevice = &m_Devices[0];
    g_pCurrentNode = &m_Devices[0].m_aNodes[kControllerNodeAddress];
    g_nTagTimeoutMs = 1000;
    g_strDefaultFillByte = "00";

    // Sockets need no start-up on Linux; their notifications come from Qt's event loop.
    m_pSocketNotifier = std::make_unique<QtSocketNotifier>();
    SetSocketNotifier(m_pSocketNotifier.get());

    m_pMainWnd = std::make_unique<CMainFrame>(*this);
    ConnectAppCommands();

    m_bMaintenance = 0;
    m_bUhfPowerPending = 0;

    InitSoundPlayers();
    m_bSoundOn = 0;

    const CommandLineSwitches switches = FindSwitches(JoinCommandLine(argc, argv));
    m_bCrxSwitch = switches.crx;
    m_bLoadKeySwitch = switches.loadKey;
    m_bSlowDownload = switches.slowDownload;
    m_bShowDsfid = switches.showDsfid;

    m_pMainWnd->StartServiceTimer();
    // Nothing of the command line is opened: it only carries the switches.
    // Without a window manager "maximised" means nothing; the screen's size is the fallback.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        m_pMainWnd->resize(screen->availableGeometry().size());
    m_pMainWnd->showMaximized();

    ReadSettings();
    m_pMainWnd->ApplyThemeToViews(m_nTheme);
    if (m_logFile.m_bLogging) m_logFile.OpenLogFile();

    RunConnectFlow();
    return TRUE;
}

void CQuillmarkApp::CheckDisplay() {
    const CString warning =
        DisplayCheckText(m_readLogicalDpi ? m_readLogicalDpi() : PrimaryScreenLogicalDpi());
    if (!warning.IsEmpty()) Shell().MessageBox(warning);
}

// Without an audio output no player is made and "Sound" stays greyed. Every start chooses Beep 1
// and Error Beep 1.
bool CQuillmarkApp::InitSoundPlayers() {
    const bool audioOutput = m_audioOutputPresent ? m_audioOutputPresent() : CSoundSet::AudioOutputPresent();
    m_pSounds = std::make_unique<CSoundSet>(audioOutput);
    return m_pSounds->HasSoundDevice();
}

bool CQuillmarkApp::HasSoundDevice() const {
    return m_pSounds->HasSoundDevice();
}

void CQuillmarkApp::ReadSettings() {
    m_strMacroToolPath = GetProfileString("CuesmithPath", DefaultMacroToolPath());
    m_logFile.ReadSettings();
    m_bHexDisplay = IsProfileOn("DataDisplayMode", 1) ? 1 : 0;
    m_nTheme = ClampThemeIndex(GetProfileInt("ThemeIndex", 0));
}

void CQuillmarkApp::RunConnectFlow() {
    ConnectDevice();
}

void CQuillmarkApp::PumpOneMessage() {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (!dispatcher) return;
    if (dispatcher->processEvents(QEventLoop::AllEvents)) return;
    // Nothing was pending: sleep in the event loop until the next event. Only while the service
    // timer runs, since that guarantees an event soon; without it the call must not block.
    if (m_pMainWnd && m_pMainWnd->IsServiceTimerRunning())
        dispatcher->processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

CString CQuillmarkApp::GetGatewayErrorText(u8 code) {
    return GatewayErrorText(code);
}
