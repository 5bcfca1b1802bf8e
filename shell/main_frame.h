#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <functional>
#include <map>

class CQuillmarkApp;
class CLogView;
class CLoggingActions;
class CNetworkFrame;
class QAction;
class QLabel;
class QMenu;

// Why "Sound" is greyed, shown when the pointer is on it.
inline constexpr const char* kNoAudioOutputTip = "No audio output was found, so no sound can be played";

// Command ids of the main menu.
enum MainMenuCommand : int {
    ID_FILE_SAVE_CONTROLLER_CONFIGURATION = 32796,
    ID_FILE_LOAD_CONTROLLER_CONFIGURATION = 32795,
    ID_FILE_SAVE_GATEWAY_CONFIGURATION = 32799,
    ID_FILE_LOAD_GATEWAY_CONFIGURATION = 32800,
    ID_APP_EXIT = 57665,
    ID_CONNECT_NEW_DEVICE = 32835,
    ID_DISCONNECT_DEVICE = 32837,
    ID_OPTIONS_SOUND = 32784,
    ID_DISPLAY_ASCII = 32792,
    ID_DISPLAY_HEX = 32793,
    ID_TAG_READ_SOUND_NONE = 32871,
    ID_TAG_READ_SOUND_BEEP1 = 32844,
    ID_TAG_READ_SOUND_BEEP2 = 32845,
    ID_TAG_READ_SOUND_BEEP3 = 32846,
    ID_TAG_READ_SOUND_CLICK1 = 32847,
    ID_ERROR_SOUND_NONE = 32872,
    ID_ERROR_SOUND_BEEP1 = 32868,
    ID_ERROR_SOUND_BEEP2 = 32869,
    ID_USER_LEVEL_MAINTENANCE = 32863,
    ID_USER_LEVEL_NORMAL = 32867,
    ID_USER_LEVEL_PASSWORD = 32864,
    ID_SHOW_DSFID_OPTIONS = 32874,
    ID_REFRESH_NODE_STATUS = 32782,
    ID_RUN_MACRO_TOOL = 32861,
    ID_RESTORE_REGISTER_DEFAULTS = 32839,
    ID_MULTIPLE_CONTROLLER_UPDATE = 32834,
    ID_CLEAR_LOG_WINDOW = 32803,
    ID_RESET_COUNTERS = 32794,
    ID_SHOW_DEMO_WINDOW = 32825,
    ID_COLOR_SCHEME_1 = 32850, // .. ID_COLOR_SCHEME_1 + 10 for Color Scheme 11
    ID_APP_ABOUT = 57664,
};

// The program's main window: the main menu, the status bar, the caption and the 10 ms service timer
// that drives all reception. Its central area holds the views.
class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit CMainFrame(CQuillmarkApp& app, QWidget* parent = nullptr);
    ~CMainFrame() override;

    void StartServiceTimer();
    bool IsServiceTimerRunning() const { return m_serviceTimer.isActive(); }
    // One tick: a fresh timer first, then the service of the device slots.
    void OnTimer();
    // Each of the 16 slots, used or free: its COM port read once, then one packet of each engine.
    int ServiceDevices();

    // The menu item of a command id, or null.
    QAction* CommandAction(int id) const;
    // Gives a menu item its command and, optionally, the refresh of its check mark or enabled state,
    // run whenever a menu is about to show. An item without a command stays greyed.
    void SetCommandHandler(int id, std::function<void()> command, std::function<void(QAction&)> update = {});
    void UpdateCommandStates();
    // "Show DSFID Options" is in the Options menu only at the maintenance level.
    void SetShowDsfidItemPresent(bool present);
    void ApplyThemeToViews(int index);

    CLogView* LogView() const { return m_pLogView; }
    // The device network window in the central area, made on the first call with the I/O log as
    // its lower pane; later calls return the same window.
    CNetworkFrame* OpenNetworkWindow();
    CNetworkFrame* NetworkWindow() const { return m_pNetworkWindow; }

protected:
    // Closing the main window is the exit path; it asks nothing and does not return.
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Command {
        QAction* action = nullptr;
        std::function<void(QAction&)> update;
    };

    void CreateStatusPanes();
    void CreateCentralArea();
    void CreateMenus();
    QMenu* AddMenu(QMenu* parent, const QString& title, const QString& objectName);
    QAction* AddCommand(QMenu* menu, int id, const char* text, const char* objectName,
                        bool checkable = false);
    void ConnectFrameCommands();

    void OnSound();
    void ChooseTagReadSound(int choice);
    void ChooseErrorSound(int choice);
    void OnColorScheme(int theme);
    void OnShowDsfidOptions();

    CQuillmarkApp* m_pApp;
    QTimer m_serviceTimer;
    QElapsedTimer m_tickClock; // runs from the first tick
    qint64 m_nNextTickMs = 0;  // when the next tick is due, on the 10 ms grid of the first
    std::map<int, Command> m_commands;
    QWidget* m_pCentralArea = nullptr;
    CLogView* m_pLogView = nullptr;
    CNetworkFrame* m_pNetworkWindow = nullptr;
    CLoggingActions* m_pLoggingActions = nullptr;
    bool m_bShowingGreyedTip = false; // the status bar shows a greyed menu item's tip
};
