/*
 * Builds the main window, routes its menu commands and drives the periodic service of the devices.
 * Each item made by AddCommand is entered in m_commands under its id and stays greyed until
 * SetCommandHandler gives it a command to run and, optionally, an update that sets its look from
 * the application state. UpdateCommandStates runs those updates whenever a menu opens, so the
 * state is kept in the application and not in the menu. Apart from this, StartServiceTimer sets
 * off OnTimer, which rearms its own timer on each tick before it calls ServiceDevices.
 */
#include "shell/main_frame.h"

#include "link/device.h"
#include "shell/log_view.h"
#include "shell/network_window.h"
#include "shell/prop_view.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"
#include "shell/sound_set.h"
#include "shell/themes.h"

#include <QAction>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace {

constexpr const char* kFrameTitle = "Torvane GmbH:";

// One item of the two sound menus. CreateMenus makes the items from the tables below and
// ConnectFrameCommands walks the same tables for the handlers, so an entry added to a table gets
// both.
struct SoundChoice {
    int id;
    const char* text;
    const char* objectName;
    int waveId; // kWaveNone for "None"
};

constexpr SoundChoice kTagReadChoices[] = {
    {ID_TAG_READ_SOUND_NONE, "None", "actionTagReadSoundNone", kWaveNone},
    {ID_TAG_READ_SOUND_BEEP1, "Beep 1", "actionTagReadSoundBeep1", kWaveBeep1},
    {ID_TAG_READ_SOUND_BEEP2, "Beep 2", "actionTagReadSoundBeep2", kWaveBeep2},
    {ID_TAG_READ_SOUND_BEEP3, "Beep 3", "actionTagReadSoundBeep3", kWaveBeep3},
    {ID_TAG_READ_SOUND_CLICK1, "Click 1", "actionTagReadSoundClick1", kWaveClick1},
};

constexpr SoundChoice kErrorChoices[] = {
    {ID_ERROR_SOUND_NONE, "None", "actionErrorSoundNone", kWaveNone},
    {ID_ERROR_SOUND_BEEP1, "Error Beep 1", "actionErrorSoundBeep1", kWaveErrorBeep1},
    {ID_ERROR_SOUND_BEEP2, "Error Beep 2", "actionErrorSoundBeep2", kWaveErrorBeep2},
};

// "None" is checked when no player is chosen, a sound only when its player is the chosen one:
// without a sound device every player is null, and then only "None" is checked.
bool IsChosen(const CSoundSet& sounds, const CWavePlayer* chosen, int waveId) {
    if (waveId == kWaveNone) return chosen == nullptr;
    const CWavePlayer* player = sounds.WavePlayer(waveId);
    return player && chosen == player;
}

} // namespace

CMainFrame::CMainFrame(CQuillmarkApp& app, QWidget* parent) : QMainWindow(parent), m_pApp(&app) {
    setObjectName(QStringLiteral("mainFrame"));
    setWindowTitle(QString::fromLatin1(kFrameTitle));
    m_serviceTimer.setObjectName(QStringLiteral("serviceTimer"));
    // Qt's default coarse timer may be up to 5 percent off its interval. The timer is only set up
    // here; StartServiceTimer starts it.
    m_serviceTimer.setTimerType(Qt::PreciseTimer);
    m_serviceTimer.setInterval(kServiceTimerMs);
    connect(&m_serviceTimer, &QTimer::timeout, this, &CMainFrame::OnTimer);
    CreateStatusPanes();
    CreateCentralArea();
    // Has to come before ConnectFrameCommands, because SetCommandHandler silently skips an id that
    // has no item yet. The updates first run during that call, so the application's sound set and
    // theme index must be usable before the frame is built.
    CreateMenus();
    ConnectFrameCommands();
    UpdateCommandStates();
}

CMainFrame::~CMainFrame() {
    m_serviceTimer.stop();
    // The view is a child widget and is deleted after this body, by the base class, so the global
    // pointer is withdrawn first; a pointer that names another view is left alone.
    if (g_pLogView == m_pLogView) g_pLogView = nullptr;
}

void CMainFrame::CreateStatusPanes() {
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("statusBar"));
    const struct {
        const char* text;
        const char* objectName;
    } indicators[] = {{"CAP", "indicatorCap"}, {"NUM", "indicatorNum"}, {"SCRL", "indicatorScrl"}};
    for (const auto& indicator : indicators) {
        auto* pane = new QLabel(QString::fromLatin1(indicator.text), bar);
        pane->setObjectName(QString::fromLatin1(indicator.objectName));
        pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addPermanentWidget(pane);
    }
}

// The log view alone until the device network window opens and takes it as its lower pane.
void CMainFrame::CreateCentralArea() {
    m_pCentralArea = new QWidget(this);
    m_pCentralArea->setObjectName(QStringLiteral("centralArea"));
    auto* layout = new QVBoxLayout(m_pCentralArea);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pLogView = new CLogView(*m_pApp, m_pApp->m_logFile, CurrentConnectionIsQuiet, m_pCentralArea);
    layout->addWidget(m_pLogView);
    setCentralWidget(m_pCentralArea);
    g_pLogView = m_pLogView;
}

CNetworkFrame* CMainFrame::OpenNetworkWindow() {
    if (m_pNetworkWindow) return m_pNetworkWindow;
    m_pNetworkWindow = new CNetworkFrame(*m_pApp, *m_pLogView, m_pCentralArea);
    m_pCentralArea->layout()->addWidget(m_pNetworkWindow);
    // Until this window opens, the frame gives the Disconnect item no handler. g_pPropView is read
    // at each click, so the item does nothing while there is no such view.
    SetCommandHandler(ID_DISCONNECT_DEVICE, [] {
        if (g_pPropView) g_pPropView->OnDisconnect();
    });
    // A theme applied earlier could not reach the new window, so the central area is done again
    // with the window inside.
    ApplyThemeToViews(m_pApp->m_nTheme);
    return m_pNetworkWindow;
}

QMenu* CMainFrame::AddMenu(QMenu* parent, const QString& title, const QString& objectName) {
    QMenu* menu = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
    menu->setObjectName(objectName);
    // Qt menus show no tooltips by default; the greyed Sound item explains itself with one.
    menu->setToolTipsVisible(true);
    menu->installEventFilter(this);
    connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandStates);
    return menu;
}

QAction* CMainFrame::AddCommand(QMenu* menu, int id, const char* text, const char* objectName,
                                bool checkable) {
    QAction* action = menu->addAction(QString::fromLatin1(text));
    action->setObjectName(QString::fromLatin1(objectName));
    action->setCheckable(checkable);
    action->setEnabled(false);
    // The id must be unique: a second item with the same one would replace the first here, and no
    // handler could reach the first any more, leaving it greyed.
    m_commands[id].action = action;
    return action;
}

void CMainFrame::CreateMenus() {
    menuBar()->setObjectName(QStringLiteral("mainMenu"));

    QMenu* file = AddMenu(nullptr, QStringLiteral("&File"), QStringLiteral("menuFile"));
    AddCommand(file, ID_FILE_SAVE_CONTROLLER_CONFIGURATION, "Save Controller Configuration To File",
               "actionSaveControllerConfiguration");
    AddCommand(file, ID_FILE_LOAD_CONTROLLER_CONFIGURATION, "Load Controller Configuration From File",
               "actionLoadControllerConfiguration");
    AddCommand(file, ID_FILE_SAVE_GATEWAY_CONFIGURATION, "Save Gateway/Hub Configuration To File",
               "actionSaveGatewayConfiguration");
    AddCommand(file, ID_FILE_LOAD_GATEWAY_CONFIGURATION, "Load Gateway/Hub Configuration From File",
               "actionLoadGatewayConfiguration");
    file->addSeparator();
    AddCommand(file, ID_APP_EXIT, "E&xit", "actionExit");

    QMenu* connectMenu = AddMenu(nullptr, QStringLiteral("Connect"), QStringLiteral("menuConnect"));
    AddCommand(connectMenu, ID_CONNECT_NEW_DEVICE, "Connect New Device", "actionConnectNewDevice");
    AddCommand(connectMenu, ID_DISCONNECT_DEVICE, "Disconnect Device", "actionDisconnectDevice");

    QMenu* options = AddMenu(nullptr, QStringLiteral("&Options"), QStringLiteral("menuOptions"));
    AddCommand(options, ID_OPTIONS_SOUND, "Sound", "actionSound", true);
    QMenu* display =
        AddMenu(options, QStringLiteral("Display Tag Data As"), QStringLiteral("menuDisplayTagData"));
    AddCommand(display, ID_DISPLAY_ASCII, "Ascii Characters", "actionDisplayAscii", true);
    AddCommand(display, ID_DISPLAY_HEX, "Hex Values", "actionDisplayHex", true);
    QMenu* logging = AddMenu(options, QStringLiteral("Logging"), QStringLiteral("menuLogging"));
    // These items are not in m_commands: they are enabled from the start, CommandAction does not
    // find them, and CLoggingActions keeps their check marks.
    m_pLoggingActions = new CLoggingActions(m_pApp->m_logFile, this);
    m_pLoggingActions->AddTo(logging);
    QMenu* tagRead = AddMenu(options, QStringLiteral("Tag Read Sound"), QStringLiteral("menuTagReadSound"));
    for (const SoundChoice& choice : kTagReadChoices)
        AddCommand(tagRead, choice.id, choice.text, choice.objectName, true);
    QMenu* errorSound = AddMenu(options, QStringLiteral("R/W Error Sound"), QStringLiteral("menuErrorSound"));
    for (const SoundChoice& choice : kErrorChoices)
        AddCommand(errorSound, choice.id, choice.text, choice.objectName, true);
    QMenu* userLevel = AddMenu(options, QStringLiteral("Switch User Level"), QStringLiteral("menuUserLevel"));
    AddCommand(userLevel, ID_USER_LEVEL_MAINTENANCE, "Maintenance", "actionMaintenance");
    AddCommand(userLevel, ID_USER_LEVEL_NORMAL, "Normal", "actionNormal");
    AddCommand(userLevel, ID_USER_LEVEL_PASSWORD, "Change/Set Maintenance Password", "actionChangePassword");
    AddCommand(options, ID_SHOW_DSFID_OPTIONS, "Show DSFID Options", "actionShowDsfidOptions", true);
    // The item has to be entered above first, or this call would find nothing to hide.
    SetShowDsfidItemPresent(false);

    QMenu* tools = AddMenu(nullptr, QStringLiteral("&Tools"), QStringLiteral("menuTools"));
    AddCommand(tools, ID_REFRESH_NODE_STATUS, "Refresh Node Status (Gateway/Hub)", "actionRefreshNodeStatus");
    AddCommand(tools, ID_RUN_MACRO_TOOL, "Run &Cuesmith...", "actionRunMacroTool");
    AddCommand(tools, ID_RESTORE_REGISTER_DEFAULTS, "Restore and Save RC632 Register Default Values",
               "actionRestoreRegisterDefaults");
    AddCommand(tools, ID_MULTIPLE_CONTROLLER_UPDATE, "Multiple Controller Update (Gateway/Hub)",
               "actionMultipleControllerUpdate");

    QMenu* view = AddMenu(nullptr, QStringLiteral("&View"), QStringLiteral("menuView"));
    AddCommand(view, ID_CLEAR_LOG_WINDOW, "Clear Log Window", "actionClearLogWindow");
    AddCommand(view, ID_RESET_COUNTERS, "Reset Counters", "actionResetCounters");
    AddCommand(view, ID_SHOW_DEMO_WINDOW, "Show Demo Window", "actionShowDemoWindow");
    QMenu* colours = AddMenu(view, QStringLiteral("Color Scheme"), QStringLiteral("menuColorScheme"));
    // Theme indexes start at 0, the names at 1: theme 2 is "Color Scheme 3" with the id
    // ID_COLOR_SCHEME_1 + 2, so the ids must be consecutive for all themes. AddCommand copies both
    // texts, so the loop's strings may go.
    for (int theme = 0; theme < kThemeCount; ++theme) {
        const std::string text = "Color Scheme " + std::to_string(theme + 1);
        const std::string name = "actionColorScheme" + std::to_string(theme + 1);
        AddCommand(colours, ID_COLOR_SCHEME_1 + theme, text.c_str(), name.c_str(), true);
    }

    QMenu* help = AddMenu(nullptr, QStringLiteral("&Help"), QStringLiteral("menuHelp"));
    AddCommand(help, ID_APP_ABOUT, "&About...", "actionAbout");
}

QAction* CMainFrame::CommandAction(int id) const {
    auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second.action;
}

void CMainFrame::SetCommandHandler(int id, std::function<void()> command,
                                   std::function<void(QAction&)> update) {
    auto it = m_commands.find(id);
    if (it == m_commands.end()) return;
    QAction* action = it->second.action;
    // Replaces an earlier handler; triggered, not toggled, so check marks follow the state only.
    disconnect(action, &QAction::triggered, nullptr, nullptr);
    if (command) connect(action, &QAction::triggered, this, [command = std::move(command)] { command(); });
    // Enabled before the update runs, so that the update has the last word: the one for Sound
    // greys the item again when there is no sound device.
    action->setEnabled(true);
    it->second.update = std::move(update);
    if (it->second.update) it->second.update(*action);
}

void CMainFrame::UpdateCommandStates() {
    // Goes through the commands of all menus, not only of the one that opens.
    for (auto& [id, command] : m_commands)
        if (command.update) command.update(*command.action);
}

void CMainFrame::SetShowDsfidItemPresent(bool present) {
    if (QAction* action = CommandAction(ID_SHOW_DSFID_OPTIONS)) action->setVisible(present);
}

// Connects the commands the frame can serve itself; the other items stay greyed until a handler
// comes through SetCommandHandler. The lambdas hold app by reference, so it must outlive the menu
// items.
void CMainFrame::ConnectFrameCommands() {
    CQuillmarkApp& app = *m_pApp;
    SetCommandHandler(ID_APP_EXIT, [&app] { app.OnAppExit(); });

    SetCommandHandler(
        ID_OPTIONS_SOUND, [this] { OnSound(); },
        [&app](QAction& action) {
            const bool sounds = app.HasSoundDevice();
            action.setEnabled(sounds);
            action.setChecked(app.m_bSoundOn == 1);
            // A greyed item says why.
            action.setStatusTip(sounds ? QString() : QString::fromLatin1(kNoAudioOutputTip));
            action.setToolTip(sounds ? QString() : QString::fromLatin1(kNoAudioOutputTip));
        });
    // The sounds form no exclusive group, so a click leaves the old choice's mark standing. It
    // goes when a menu next opens: each item then compares its own sound with the chosen one. This
    // also restores the mark that Qt removes when the chosen item is clicked again.
    for (const SoundChoice& choice : kTagReadChoices) {
        const int waveId = choice.waveId;
        SetCommandHandler(
            choice.id, [this, waveId] { ChooseTagReadSound(waveId); },
            [&app, waveId](QAction& action) {
                action.setChecked(IsChosen(app.Sounds(), app.Sounds().m_pTagReadSound, waveId));
            });
    }
    for (const SoundChoice& choice : kErrorChoices) {
        const int waveId = choice.waveId;
        SetCommandHandler(
            choice.id, [this, waveId] { ChooseErrorSound(waveId); },
            [&app, waveId](QAction& action) {
                action.setChecked(IsChosen(app.Sounds(), app.Sounds().m_pErrorSound, waveId));
            });
    }
    for (int theme = 0; theme < kThemeCount; ++theme)
        SetCommandHandler(
            ID_COLOR_SCHEME_1 + theme, [this, theme] { OnColorScheme(theme); },
            [&app, theme](QAction& action) { action.setChecked(app.m_nTheme == theme); });
    SetCommandHandler(
        ID_SHOW_DSFID_OPTIONS, [this] { OnShowDsfidOptions(); },
        [&app](QAction& action) { action.setChecked(app.m_bShowDsfid == 1); });
    // When a demo window exists it is only shown again, maximised.
    SetCommandHandler(ID_SHOW_DEMO_WINDOW, [&app] { app.m_demoWindow.Show(); });
    SetCommandHandler(ID_CONNECT_NEW_DEVICE, [&app] { app.ConnectDevice(); });
}

void CMainFrame::OnSound() {
    m_pApp->m_bSoundOn = m_pApp->m_bSoundOn ? 0 : 1;
}

// choice: the WAVE id of the item, kWaveNone for "None".
void CMainFrame::ChooseTagReadSound(int choice) {
    m_pApp->Sounds().ChooseTagReadSound(choice);
}

void CMainFrame::ChooseErrorSound(int choice) {
    m_pApp->Sounds().ChooseErrorSound(choice);
}

void CMainFrame::OnColorScheme(int theme) {
    // OpenNetworkWindow reads this index later, so a window opened afterwards gets the same
    // colours.
    m_pApp->m_nTheme = theme;
    WriteProfileInt("ThemeIndex", theme);
    ApplyThemeToViews(theme);
}

void CMainFrame::OnShowDsfidOptions() {
    m_pApp->m_bShowDsfid = m_pApp->m_bShowDsfid ? 0 : 1;
}

void CMainFrame::ApplyThemeToViews(int index) {
    // Only the central area is passed, which holds the log view and, once open, the network
    // window.
    ApplyTheme(m_pCentralArea, index);
}

void CMainFrame::StartServiceTimer() {
    m_serviceTimer.start();
}

void CMainFrame::OnTimer() {
    // Qt never delivers a timer to its handler again while that handler runs, but the waits and the
    // modal boxes inside this tick need further ticks: so each tick runs on a fresh timer. It is
    // due on the grid of the first tick, not 10 ms after this one woke: a timer always wakes a
    // little late, and the lateness of every tick would add up to a slower dispatcher.
    if (!m_tickClock.isValid()) m_tickClock.start();
    const qint64 now = m_tickClock.elapsed();
    // The due time moves by whole periods, whenever the tick woke. With a period of 10 ms and a
    // tick due at 40 that woke at 43, the next is due at 50 and the timer gets 7 ms. Woken at 55,
    // it is still due at 50 and starts with 0, so the tick is made up at once. Woken at 95, 50
    // lies below 85 and the grid restarts at 105.
    m_nNextTickMs += kServiceTimerMs;
    // After a long stretch without ticks (a blocking pause), start a new grid rather than catch up.
    if (m_nNextTickMs <= now - kServiceTimerMs) m_nNextTickMs = now + kServiceTimerMs;
    m_serviceTimer.stop();
    m_serviceTimer.start(int(std::max<qint64>(0, m_nNextTickMs - now)));
    // Comes last, because a wait inside may run an event loop and enter OnTimer again: the due
    // time and the timer must be settled by then.
    ServiceDevices();
}

int CMainFrame::ServiceDevices() {
    // Nested ticks reach this call too, so RunServiceTick can be entered while an earlier call is
    // still waiting.
    RunServiceTick(m_pApp->Devices(), kDeviceSlots);
    return 1;
}

// A menu shows the status tip of the item under the pointer only while that item is enabled; a
// greyed item's tip, which says why it is greyed, is shown here.
bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* menu = qobject_cast<QMenu*>(watched);
    if (!menu) return QMainWindow::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseMove) {
        const QAction* action = menu->actionAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Enabled items are left to Qt's own status tip. m_bShowingGreyedTip remembers that the
        // message was put up here, so that moving on clears the bar only after such a tip.
        if (action && !action->isEnabled() && !action->statusTip().isEmpty()) {
            statusBar()->showMessage(action->statusTip());
            m_bShowingGreyedTip = true;
        } else if (m_bShowingGreyedTip) {
            statusBar()->clearMessage();
            m_bShowingGreyedTip = false;
        }
    } else if ((type == QEvent::Hide || type == QEvent::Leave) && m_bShowingGreyedTip) {
        // The pointer can leave the menu, or the menu can close, without another mouse move over
        // it, so the tip is taken down here as well.
        statusBar()->clearMessage();
        m_bShowingGreyedTip = false;
    }
    // The event is only watched: passing it on to the base class lets the menu handle it as usual.
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    event->ignore(); // nothing is torn down in order: the exit path ends the process
    m_pApp->OnAppExit();
}
