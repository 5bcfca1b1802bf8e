// Start-up of the application object, the main frame's own menu items and the exit path.
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/tcp_socket.h"
#include "shell/exit_path.h"
#include "shell/log_view.h"
#include "shell/main_frame.h"
#include "shell/qt_shell_services.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"
#include "shell/themes.h"
#include "shell/title_width.h"
#include "tests/shell/modal_box_closer.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QSettings>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <string>
#include <vector>

namespace {

// displayCheck compares this with the whole box text, so wording, quotes and the blanks where the
// literals join must match character for character. It is the text expected at 120 x 120.
const QString kLargeFontsText =
    "This program is designed to work with the display configured for windows default \"small\" (96dpi) "
    "fonts. Your system is currently configured for \"large\" (120 DPI) fonts, so some windows controls may "
    "be cut off. This can be corrected by setting your system display fonts back to \"small\" fonts";
// Expected for a display that is neither 96 x 96 nor 120 x 120, which includes one with unequal
// axes such as 96 x 120.
const QString kCustomFontsText =
    "This program is designed to work with the display configured for windows default \"small\" (96dpi) "
    "fonts. Your system is currently configured for custom-sized fonts, so some windows controls may not "
    "appear correctly. This can be corrected by setting your system display fonts back to \"small\" fonts";

// argv as main receives it.
class CommandLine {
public:
    // The pointers are collected only after the program name is inserted and the vector has its
    // final size. Inserting can move the strings, and a short string may hold its characters
    // inside the object itself, so pointers taken earlier could dangle. For the same reason an
    // instance must not be copied: the copy's pointers would still lead into the source's strings.
    explicit CommandLine(std::vector<std::string> arguments) : m_arguments(std::move(arguments)) {
        m_arguments.insert(m_arguments.begin(), "quillmark");
        for (std::string& argument : m_arguments)
            m_pointers.push_back(argument.data());
        // argv ends with a null pointer by the language rules, and argc does not count it.
        // CommandLine({}) gives argc 1 and two pointers: "quillmark" and the null.
        m_pointers.push_back(nullptr);
    }
    int argc() const { return int(m_arguments.size()); }
    char** argv() { return m_pointers.data(); }

private:
    // Owns the characters that m_pointers refers to, so it must not change after construction.
    std::vector<std::string> m_arguments;
    std::vector<char*> m_pointers;
};

// The one resolution in displayCheck that brings up no warning, so tests that use it can expect an
// empty list of boxes.
LogicalDpi StandardDpi() {
    return {96, 96};
}

// A row counts only when its detail equals the text; one that merely contains it does not.
bool LogHasRow(CQuillmarkApp& app, const char* detail) {
    const CLogModel& model = app.MainFrame()->LogView()->Model();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.Row(row).detail == detail) return true;
    return false;
}

// findChild gives null for an unknown name and the callers use the pointer directly, so an
// action's object name and the names in these tests have to change together.
QAction* Action(CQuillmarkApp& app, const char* objectName) {
    return app.MainFrame()->findChild<QAction*>(QString::fromLatin1(objectName));
}

// Records what start-up has done by the time the connect flow, its last step, begins.
class ConnectFlowProbe : public CQuillmarkApp {
public:
    // The override does not call the base class, so a test with this probe ends start-up here. The
    // values are copied now because the test reads them only after InitInstance has returned, when
    // the order of the steps can no longer be seen.
    void RunConnectFlow() override {
        ran = true;
        frameShown = MainFrame() && MainFrame()->isVisible();
        timerRunning = MainFrame() && MainFrame()->IsServiceTimerRunning();
        themeAtConnectFlow = m_nTheme;
        logFileOpen = m_logFile.m_pLogFile != nullptr;
    }
    bool ran = false;
    bool frameShown = false;
    bool timerRunning = false;
    // -1 is no theme number, so a flow that never ran cannot pass for one that saw theme 0.
    int themeAtConnectFlow = -1;
    bool logFileOpen = false;
};

} // namespace

// Each test builds its own application object. Where a ModalBoxCloser is used it is declared
// first, so it is destroyed last and still answers boxes while the application goes down.
class AppTest : public QObject {
    Q_OBJECT

private:
    // Holds the settings files of the run, which keeps the tests away from the settings of the
    // user who starts them.
    QTemporaryDir m_configHome;
    QTemporaryDir m_home;
    // Filled by the handler from initTestCase, one entry for each time the exit path would have
    // ended the process.
    std::vector<int> m_exitStatuses;

    // Removing the group name also removes every key below it. sync() then writes the result out,
    // so that the next reader does not find values left by an earlier test.
    static void ClearSettings() {
        QSettings settings(QSettings::IniFormat, QSettings::UserScope,
                           "Local AppWizard-Generated Applications", "Quillmark Configuration Tool");
        settings.remove("Quillmark");
        settings.sync();
    }

    // Start-up on a standard display, without switches, the connect dialog cancelled.
    static bool StartQuietly(CQuillmarkApp& app) {
        // Both hooks must be in place before InitInstance, which uses them while it runs. Without
        // the replacements the result would depend on the display and a real dialog would wait for
        // a user.
        app.m_readLogicalDpi = StandardDpi;
        app.m_runConnectDialog = CancelConnectDialog;
        // The argument strings die when this function returns, so start-up may use argv only
        // during the call.
        CommandLine line({});
        return app.InitInstance(line.argc(), line.argv());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_configHome.isValid());
        QVERIFY(m_home.isValid());
        // Set before init() creates the first QSettings, because Qt derives the user's settings
        // directory from this variable.
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        qputenv("HOME", m_home.path().toLocal8Bit());
        // With this handler the exit path returns to its caller, so a test can look at the
        // application after an exit. The handler captures this object, which is why
        // cleanupTestCase takes it out again.
        SetProcessEnd([this](int status) { m_exitStatuses.push_back(status); });
    }
    void cleanupTestCase() { SetProcessEnd(nullptr); }

    // Qt Test runs this before every test function and before every data row, so rows do not see
    // each other's settings or exit statuses.
    void init() {
        ClearSettings();
        m_exitStatuses.clear();
    }

    void displayCheck_data() {
        QTest::addColumn<int>("dpiX");
        QTest::addColumn<int>("dpiY");
        QTest::addColumn<QString>("warning");
        // An empty warning stands for "no box". The last two rows show that both axes are looked
        // at (96 x 120) and that a large but unlisted size counts as custom (144 x 144).
        QTest::newRow("96 x 96") << 96 << 96 << QString();
        QTest::newRow("120 x 120") << 120 << 120 << kLargeFontsText;
        QTest::newRow("96 x 120") << 96 << 120 << kCustomFontsText;
        QTest::newRow("144 x 144") << 144 << 144 << kCustomFontsText;
    }
    void displayCheck() {
        QFETCH(int, dpiX);
        QFETCH(int, dpiY);
        QFETCH(QString, warning);
        ModalBoxCloser closer;
        CQuillmarkApp app;
        bool boxBeforeMainFrame = false;
        // The box is modal, so this runs in the middle of InitInstance. A main frame that is still
        // null at that moment proves that the check comes before the window is created.
        closer.onShow = [&](QMessageBox&) { boxBeforeMainFrame = app.MainFrame() == nullptr; };
        app.m_readLogicalDpi = [=] { return LogicalDpi{dpiX, dpiY}; };
        app.m_runConnectDialog = CancelConnectDialog;
        CommandLine line({});
        QVERIFY(app.InitInstance(line.argc(), line.argv()));
        if (warning.isEmpty()) {
            QVERIFY(closer.seen.empty());
            return;
        }
        // The count is checked first because a failed QCOMPARE leaves the function, which keeps
        // seen[0] from being read in an empty list.
        QCOMPARE(closer.seen.size(), std::size_t(1));
        QCOMPARE(closer.seen[0].text, warning);
        QVERIFY(boxBeforeMainFrame);
        // Start-up goes on after the warning.
        QVERIFY(app.MainFrame() && app.MainFrame()->isVisible());
    }

    void startUpBeforeAnyConnection() {
        ModalBoxCloser closer;
        ConnectFlowProbe app;
        QVERIFY(StartQuietly(app));

        // The casts give both sides of the comparison the same type, which QCOMPARE needs.
        QCOMPARE(g_pApp, static_cast<CQuillmarkApp*>(&app));
        QCOMPARE(&App(), static_cast<CAppState*>(&app));
        QVERIFY(dynamic_cast<QtShellServices*>(&Shell()) != nullptr);
        QVERIFY(SocketNotifier() != nullptr);
        // Slot 0 and its controller node are current from the start, although the loop below finds
        // every slot still free. Code that runs before a connection therefore has a device to
        // point at.
        QCOMPARE(g_pCurrentDevice, &app.Devices()[0]);
        QCOMPARE(g_pCurrentNode, &app.Devices()[0].m_aNodes[kControllerNodeAddress]);
        for (int slot = 0; slot < kDeviceSlots; ++slot)
            QCOMPARE(app.Devices()[slot].m_nKind, kDeviceKindFree);
        QCOMPARE(g_nTagTimeoutMs, 1000);
        QCOMPARE(g_strDefaultFillByte, CString("00"));
        QVERIFY(g_pPropView == nullptr);
        QCOMPARE(g_pLogView, app.MainFrame()->LogView());
        QCOMPARE(app.m_bMaintenance, u8(0));
        QCOMPARE(app.m_bUhfPowerPending, u8(0));

        CMainFrame* frame = app.MainFrame();
        QCOMPARE(frame->windowTitle(), QStringLiteral("Torvane GmbH:"));
        QVERIFY(frame->windowState() & Qt::WindowMaximized);
        QStringList panes;
        // Only direct children of the status bar are taken, so a label nested inside another
        // widget would not be counted as a pane.
        for (QLabel* pane : frame->statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            panes << pane->text();
        QCOMPARE(panes, (QStringList{"CAP", "NUM", "SCRL"}));

        QVERIFY(app.ran);
        QVERIFY(app.frameShown);
        QVERIFY(app.timerRunning);
        QVERIFY(closer.seen.empty());
    }

    // No sound device: no player, "Sound" greyed, both choices on none, sounds off at every start.
    void soundsOffWithoutSoundDevice() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        app.m_readLogicalDpi = StandardDpi;
        app.m_runConnectDialog = CancelConnectDialog;
        app.m_bSoundOn = 1; // as if left on: the start turns it off
        // Stands in for a machine without audio output. It has to be set before InitInstance, as
        // the start decides from it whether players are made.
        app.m_audioOutputPresent = [] { return false; };
        CommandLine line({});
        QVERIFY(app.InitInstance(line.argc(), line.argv()));
        QCOMPARE(app.m_bSoundOn, u8(0));
        QVERIFY(!app.HasSoundDevice());
        QVERIFY(app.Sounds().m_pTagReadSound == nullptr);
        QVERIFY(app.Sounds().m_pErrorSound == nullptr);
        // Enabled states and check marks are brought up to date by this call, so it has to come
        // before they are read.
        app.MainFrame()->UpdateCommandStates();
        QVERIFY(!Action(app, "actionSound")->isEnabled());
        QVERIFY(Action(app, "actionTagReadSoundNone")->isChecked());
        QVERIFY(!Action(app, "actionTagReadSoundBeep1")->isChecked());
        QVERIFY(Action(app, "actionErrorSoundNone")->isChecked());
        QVERIFY(!Action(app, "actionErrorSoundBeep1")->isChecked());
    }

    void switchesFromCommandLine_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("crx");
        QTest::addColumn<int>("loadKey");
        QTest::addColumn<int>("slowDownload");
        QTest::addColumn<int>("showDsfid");
        QTest::newRow("none") << QStringList{} << 0 << 0 << 0 << 0;
        // The switch is found inside a longer argument, so a path that contains ShowDSFID turns
        // the option on as well.
        QTest::newRow("file name holding ShowDSFID")
            << QStringList{"/tmp/ShowDSFID.ncfg"} << 0 << 0 << 0 << 1;
        // This switch depends on case: with a small first letter the flag stays 0. The next row
        // shows that the other three accept different cases, and that "xslowdownloadx" matches in
        // the middle of a word.
        QTest::newRow("showDSFID is no spelling") << QStringList{"showDSFID"} << 0 << 0 << 0 << 0;
        QTest::newRow("three switches")
            << QStringList{"Crx", "LOADKEY", "xslowdownloadx"} << 1 << 1 << 1 << 0;
    }
    void switchesFromCommandLine() {
        QFETCH(QStringList, arguments);
        QFETCH(int, crx);
        QFETCH(int, loadKey);
        QFETCH(int, slowDownload);
        QFETCH(int, showDsfid);
        std::vector<std::string> words;
        for (const QString& argument : arguments)
            words.push_back(argument.toStdString());
        ModalBoxCloser closer;
        CQuillmarkApp app;
        app.m_readLogicalDpi = StandardDpi;
        app.m_runConnectDialog = CancelConnectDialog;
        CommandLine line(words);
        QVERIFY(app.InitInstance(line.argc(), line.argv()));
        QCOMPARE(int(app.m_bCrxSwitch), crx);
        QCOMPARE(int(app.m_bLoadKeySwitch), loadKey);
        QCOMPARE(int(app.m_bSlowDownload), slowDownload);
        QCOMPARE(int(app.m_bShowDsfid), showDsfid);
        QVERIFY(closer.seen.empty()); // a file name on the command line opens nothing
    }

    void settingsReadAtStartUp() {
        const QString logPath = m_home.filePath("io.log");
        // All values are stored before the application object exists, because start-up is the
        // moment at which they are read.
        WriteProfileString("CuesmithPath", "/opt/cuesmith/Cuesmith.EXE");
        WriteProfileString("LoggingPath", CString(logPath.toStdString()));
        WriteProfileInt("Logging", 1);
        WriteProfileInt("DataDisplayMode", 2); // counts as off: ASCII
        WriteProfileInt("ThemeIndex", 3);
        ModalBoxCloser closer;
        ConnectFlowProbe app;
        QVERIFY(StartQuietly(app));
        QCOMPARE(app.m_strMacroToolPath, CString("/opt/cuesmith/Cuesmith.EXE"));
        QCOMPARE(app.m_bHexDisplay, u8(0));
        QCOMPARE(app.m_nTheme, 3);
        // The theme is already 3 when the connect flow begins, so it was applied before that step
        // and not only by the end of start-up.
        QCOMPARE(app.themeAtConnectFlow, 3);
        QVERIFY(app.logFileOpen);
        // The application still has the log open here. The opening line can be read only if it was
        // written through to the file and not kept in a buffer.
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QVERIFY(log.readAll().startsWith("Log Started at "));
        QVERIFY(closer.seen.empty());
    }

    void settingsDefaultsAndOutOfRangeTheme() {
        // 99 is outside the range of themes and falls back to theme 0. Nothing else is stored, so
        // the remaining checks show the defaults: hex display on, the default tool path and no log
        // file.
        WriteProfileInt("ThemeIndex", 99);
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(StartQuietly(app));
        QCOMPARE(app.m_nTheme, 0);
        QCOMPARE(app.m_bHexDisplay, u8(1));
        QCOMPARE(app.m_strMacroToolPath, DefaultMacroToolPath());
        QVERIFY(app.m_logFile.m_pLogFile == nullptr);
    }

    void frameMenuItems() {
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(StartQuietly(app));
        CMainFrame* frame = app.MainFrame();

        // R/W Error Sound > None: nothing chosen, only None checked.
        Action(app, "actionErrorSoundNone")->trigger();
        QVERIFY(app.Sounds().m_pErrorSound == nullptr);
        frame->UpdateCommandStates();
        QVERIFY(Action(app, "actionErrorSoundNone")->isChecked());
        QVERIFY(!Action(app, "actionErrorSoundBeep1")->isChecked());
        QVERIFY(!Action(app, "actionErrorSoundBeep2")->isChecked());

        // Color Scheme 6 is theme 5, stored at once; choosing it again applies it again.
        for (int round = 0; round < 2; ++round) {
            Action(app, "actionColorScheme6")->trigger();
            QCOMPARE(app.m_nTheme, 5);
            // The default of -1 tells a value that was never stored from a stored theme.
            QCOMPARE(GetProfileInt("ThemeIndex", -1), 5);
        }
        frame->UpdateCommandStates();
        // Menu numbers start at 1 and themes at 0, so theme 5 must check scheme 6 and leave all
        // the others unchecked.
        for (int scheme = 1; scheme <= kThemeCount; ++scheme) {
            const std::string name = "actionColorScheme" + std::to_string(scheme);
            QCOMPARE(Action(app, name.c_str())->isChecked(), scheme == 6);
        }

        // Show DSFID Options: only at the maintenance level; its check mark follows the flag
        // whenever the Options menu is about to show.
        QAction* dsfid = Action(app, "actionShowDsfidOptions");
        QVERIFY(!dsfid->isVisible());
        frame->SetShowDsfidItemPresent(true);
        QVERIFY(dsfid->isVisible());
        dsfid->trigger();
        QCOMPARE(app.m_bShowDsfid, u8(1));
        // The flag is changed without going through the menu. The signal is then emitted by hand,
        // which runs the refresh without opening the menu on screen.
        app.m_bShowDsfid = 0;
        auto* options = frame->findChild<QMenu*>("menuOptions");
        QVERIFY(options);
        emit options->aboutToShow();
        QVERIFY(!dsfid->isChecked());
        app.m_bShowDsfid = 1;
        emit options->aboutToShow();
        QVERIFY(dsfid->isChecked());

        // A handler given again replaces the one before.
        QAction* about = Action(app, "actionAbout");
        int abouts = 0;
        // The count ends at 1 only if this handler runs exactly once for a trigger.
        frame->SetCommandHandler(ID_APP_ABOUT, [&abouts] { ++abouts; });
        QVERIFY(about->isEnabled());
        about->trigger();
        QCOMPARE(abouts, 1);
        QCOMPARE(frame->CommandAction(ID_APP_ABOUT), about);
    }

    // Exit closes only the current device's port (with its log line) and reports status 255;
    // closing the main window is the same path.
    void exitPathClosesCurrentConnection() {
        SimController first;
        SimController second;
        QVERIFY(first.IsOpen() && second.IsOpen());
        // The position in this list gives the port number: the first path is Com1, the second
        // Com2. The list must be set before OpenCom looks a port up.
        SetSerialPortsEnv({first.SlavePath(), second.SlavePath()});
        ModalBoxCloser closer;
        CQuillmarkApp app;
        QVERIFY(StartQuietly(app));
        for (int slot = 0; slot < 2; ++slot) {
            CDevice& device = app.Devices()[slot];
            device.SetKind(2);
            device.m_strPort = FormatText("Com%d", slot + 1);
            QVERIFY(device.m_connection.OpenCom(u8(slot + 1), 115200));
            // Set by hand, since the test opens the port without going through a connect sequence.
            // The exit path has to clear it again for the current device.
            device.m_connection.m_bConnected = 1;
        }
        CDeviceConnection& current = app.Devices()[0].m_connection;
        CDeviceConnection& other = app.Devices()[1].m_connection;

        Action(app, "actionExit")->trigger();
        QCOMPARE(m_exitStatuses, std::vector<int>{kExitStatus});
        QCOMPARE(current.m_bComOpen, u8(0));
        QCOMPARE(current.m_bConnected, u8(0));
        // The table is indexed by port number, not by slot: slot 0 holds Com1 and so uses entry 1,
        // slot 1 uses entry 2.
        QCOMPARE(app.m_bComPortInUse[1], u8(0));
        QVERIFY(LogHasRow(app, "Com1 Closed"));
        QCOMPARE(other.m_bComOpen, u8(1));
        QCOMPARE(other.m_bConnected, u8(1));
        QCOMPARE(app.m_bComPortInUse[2], u8(1));
        QVERIFY(!LogHasRow(app, "Com2 Closed"));

        // close() returns false because the window refuses the close event and leaves the end to
        // the exit path. Here that path only records a second status, so the frame stays visible.
        QVERIFY(!app.MainFrame()->close());
        QCOMPARE(m_exitStatuses, (std::vector<int>{kExitStatus, kExitStatus}));
        QVERIFY(app.MainFrame()->isVisible());

        // Without a current device there is no port to close, yet the exit must still report its
        // status, the third one.
        g_pCurrentDevice = nullptr;
        app.OnAppExit();
        QCOMPARE(m_exitStatuses.size(), std::size_t(3));
        QVERIFY(closer.seen.empty());
    }

    // Each kind of box answers as chosen, and one with a short text is wide enough for its title.
    void shellBoxesAnswer() {
        ModalBoxCloser closer;
        std::vector<bool> wholeTitle;
        // Measured while each box is on screen, as its width is final only then. The entries
        // follow the order of the calls below.
        closer.onShow = [&](QMessageBox& box) { wholeTitle.push_back(box.width() >= TitleBarWidth(box)); };
        CQuillmarkApp app;
        QVERIFY(StartQuietly(app));

        // The answer must be chosen before the call, because MessageBox does not return until the
        // closer has answered the box.
        closer.answer = QMessageBox::No;
        QCOMPARE(Shell().MessageBox("Are you sure?", MB_YESNO), int(IDNO));
        closer.answer = QMessageBox::Cancel;
        QCOMPARE(Shell().MessageBox("Go on?", MB_OKCANCEL), int(IDCANCEL));
        closer.answer = QMessageBox::Ok;
        QCOMPARE(Shell().MessageBox("Done", MB_ICONINFORMATION), int(IDOK));

        QCOMPARE(closer.seen.size(), std::size_t(3));
        QCOMPARE(closer.seen[0].text, QStringLiteral("Are you sure?"));
        QCOMPARE(closer.seen[2].title, QStringLiteral("Quillmark Configuration Tool"));
        QCOMPARE(wholeTitle, (std::vector<bool>{true, true, true}));
    }

    void fileFilters_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("qtFilter");
        // The pattern is listed in upper and lower case because file names on Linux depend on
        // case. The pattern already in the description is replaced, not repeated.
        QTest::newRow("name with its pattern") << "Controller Configuration (*.NCFG)|*.NCFG||"
                                               << "Controller Configuration (*.NCFG *.ncfg)";
        QTest::newRow("one file name") << "Cuesmith.EXE|Cuesmith.EXE||"
                                       << "Cuesmith.EXE (Cuesmith.EXE cuesmith.exe)";
        QTest::newRow("single closing bar") << "Text Files (*.TXT)|*.TXT|"
                                            << "Text Files (*.TXT *.txt)";
        // Semicolons between patterns become blanks, and entries are joined with ";;", the
        // separator QFileDialog expects. "*.BIN;*.bin" already has both cases and gains no
        // duplicates, and "*.*" has no second spelling.
        QTest::newRow("two entries") << "Firmware|*.BIN;*.bin|All Files (*.*)|*.*||"
                                     << "Firmware (*.BIN *.bin);;All Files (*.*)";
    }
    void fileFilters() {
        QFETCH(QString, filter);
        QFETCH(QString, qtFilter);
        QCOMPARE(QtFileFilter(CString(filter.toStdString())), qtFilter);
    }

    // The save dialog proposes the name it was given and asks before it replaces a file.
    void saveDialogProposesNameAndAsksBeforeOverwrite() {
        ModalBoxCloser closer;
        closer.answer = QMessageBox::Yes;
        CQuillmarkApp app;
        QVERIFY(StartQuietly(app));
        const QString existing = m_home.filePath("Press.NCFG");
        {
            // The block closes the file, so it exists on disk before the dialog opens and
            // accepting its name must raise the question.
            QFile file(existing);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QStringList proposed;
        // GetSaveFileName blocks in the dialog's own event loop, so the dialog can be reached only
        // from a timer, which looks for it every 5 ms.
        QTimer acceptDialog;
        acceptDialog.setInterval(5);
        connect(&acceptDialog, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            // Waits until the dialog is on screen. Once a proposal has been noted it does nothing
            // more, so the dialog is accepted only once.
            if (!dialog || !dialog->isVisible() || !proposed.isEmpty()) return;
            proposed = dialog->selectedFiles();
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        acceptDialog.start();

        // The path goes in as the proposed name and comes back as the chosen one.
        CString path = PathFromQt(existing);
        QVERIFY(Shell().GetSaveFileName("Controller Configuration (*.NCFG)|*.NCFG||", ".NCFG", path));
        QCOMPARE(proposed, QStringList{existing});
        QCOMPARE(PathToQt(path), existing);
        QCOMPARE(closer.seen.size(), std::size_t(1)); // the question before replacing
    }

    void gatewayErrorText() {
        // The text lookup needs no start-up, so InitInstance is not called here.
        CQuillmarkApp app;
        QCOMPARE(app.GetGatewayErrorText(0x00), CString("No Error"));
        QCOMPARE(app.GetGatewayErrorText(0x92), CString("Quadrel mode Disabled"));
        QCOMPARE(app.GetGatewayErrorText(0x01), CString());
    }
};

// Supplies main() with the application object and runs the private slots as tests. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(AppTest)
#include "app_test.moc"
