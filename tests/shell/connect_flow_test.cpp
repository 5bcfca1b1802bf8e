// The connect flow against the simulated controller on a pseudo-terminal and the simulated gateway
// on loopback TCP, with the connect dialog's answers scripted; the sound, demo window and Please
// Wait services of the Qt shell.
#include "link/device.h"
#include "link/shell_services.h"
#include "shell/com_port_probe.h"
#include "shell/com_port_scan_dlg.h"
#include "shell/connect_flow.h"
#include "shell/log_view.h"
#include "shell/main_frame.h"
#include "shell/network_window.h"
#include "shell/please_wait_dlg.h"
#include "shell/prop_view.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"
#include "shell/sound_set.h"
#include "tests/shell/modal_box_closer.h"
#include "tests/shell/private_home.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QSettings>
#include <QSoundEffect>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kFixedBaud115200 = 4;
constexpr int kAutoDetectBaud = 5;
constexpr int kAutoDetectPort = 0;
const CString kAbsentPort = "/nonexistent/ttyQuillmark";

// The connect dialog as the flow sees it: one scripted answer per showing, then Cancel. Like the
// real dialog it probes the COM ports each time it opens. It records the stack frame of every
// showing, so a flow that calls itself again after a failure shows up as frames that differ.
class ScriptedConnectDialog {
public:
    explicit ScriptedConnectDialog(std::vector<std::optional<ConnectChoices>> answers = {})
        : m_answers(std::move(answers)) {}

    ConnectDialogRunner Runner() {
        return [this](QWidget*) { return Next(); };
    }
    int Calls() const { return int(m_frames.size()); }
    bool AllAtOneDepth() const {
        for (const void* frame : m_frames)
            if (frame != m_frames.front()) return false;
        return true;
    }
    // Whether the device network window was open each time the dialog showed.
    bool NetworkWindowOpenEachTime() const { return m_viewsMissing == 0; }
    std::vector<std::optional<ConnectChoices>> m_answers;

private:
    [[gnu::noinline]] std::optional<ConnectChoices> Next() {
        m_frames.push_back(__builtin_frame_address(0));
        if (!g_pPropView) ++m_viewsMissing;
        ProbeComPortTable(App());
        const std::size_t index = m_frames.size() - 1;
        return index < m_answers.size() ? m_answers[index] : std::nullopt;
    }
    std::vector<const void*> m_frames;
    int m_viewsMissing = 0;
};

ConnectChoices ComChoice(u8 kind, int port, int baudIndex, bool offline = false) {
    ConnectChoices choices;
    choices.m_nDeviceKind = kind;
    choices.m_nComPort = port;
    choices.m_nBaudIndex = baudIndex;
    choices.m_bOffline = offline ? 1 : 0;
    return choices;
}

ConnectChoices TcpChoice(u8 kind, const CString& host, u32 port, bool offline = false) {
    ConnectChoices choices;
    choices.m_nDeviceKind = kind;
    choices.m_strHost = host;
    choices.m_nPort = port;
    choices.m_bOffline = offline ? 1 : 0;
    return choices;
}

bool IsTcpKind(int kind) {
    return kind == 6 || kind == 7 || kind == 11 || kind == 12 || kind == 15 || kind == 17 || kind == 18 ||
           kind == 19;
}

u8 OwnNode(int kind) {
    return kind >= 13 && kind <= 19 ? kGatewayNodeAddress : kControllerNodeAddress;
}

bool LogHasRow(const char* detail) {
    const CLogModel& model = g_pLogView->Model();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.Row(row).detail == detail) return true;
    return false;
}

bool LogHasRowStarting(const char* prefix) {
    const CLogModel& model = g_pLogView->Model();
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.Row(row).detail.Find(prefix) == 0) return true;
    return false;
}

QStringList BoxTexts(const ModalBoxCloser& closer) {
    QStringList texts;
    for (const ModalBoxCloser::Seen& box : closer.seen)
        texts << box.text;
    return texts;
}

QAction* Action(CQuillmarkApp& app, const char* objectName) {
    return app.MainFrame()->findChild<QAction*>(QString::fromLatin1(objectName));
}

bool Start(CQuillmarkApp& app, ScriptedConnectDialog& dialog, bool audioOutput = false) {
    app.m_readLogicalDpi = [] { return LogicalDpi{96, 96}; };
    app.m_audioOutputPresent = [audioOutput] { return audioOutput; };
    app.m_runConnectDialog = dialog.Runner();
    char name[] = "quillmark";
    char* argv[] = {name, nullptr};
    return app.InitInstance(1, argv);
}

} // namespace

Q_DECLARE_METATYPE(ConnectChoices)

class ConnectFlowTest : public QObject {
    Q_OBJECT

private:
    PrivateHome m_home;

private slots:
    void initTestCase() {
        QVERIFY(m_home.Install());
        qputenv("TMPDIR", m_home.HomePath().toLocal8Bit());
    }

    void init() {
        PrivateHome::ClearSettings();
        SetSerialPortsEnv({});
    }

    // The end of start-up: the dialog once, a controller at the chosen port and rate, which becomes
    // the current device with its own node; the scan window is hidden but kept.
    void startUpConnectsControllerAtChosenPort() {
        SimController controller;
        QVERIFY(controller.IsOpen());
        SetSerialPortsEnv({controller.SlavePath().c_str()});
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({ComChoice(2, 1, kFixedBaud115200)});
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));

        CDevice& slot = app.Devices()[0];
        QCOMPARE(dialog.Calls(), 1);
        QVERIFY(dialog.NetworkWindowOpenEachTime());
        QCOMPARE(slot.m_nKind, u8(2));
        QCOMPARE(slot.m_connection.m_bConnected, u8(1));
        QCOMPARE(slot.m_connection.m_pDevice, &slot);
        QCOMPARE(slot.m_connection.m_dwBaud, 115200u);
        QCOMPARE(slot.m_strPort, CString("Com1"));
        QCOMPARE(slot.m_connection.m_bQuiet, u8(0));
        QCOMPARE(g_pCurrentDevice, &slot);
        QCOMPARE(g_pCurrentNode, &slot.m_aNodes[kControllerNodeAddress]);
        QVERIFY(LogHasRow("Connection Successful to Com1"));
        QCOMPARE(g_pPropView->Tree()->topLevelItemCount(), 1);
        QVERIFY(app.m_pComPortScanDlg);
        QCOMPARE(app.m_pComPortScanDlg->m_strText, CString("Scanning Com1 (115200 Baud)"));
        QVERIFY(!app.m_pComPortScanDlg->isVisible());
        QVERIFY(closer.seen.empty());
    }

    // "Auto Detect" port at a fixed rate: an absent port is passed over, a silent one is tried once
    // without a failure line, and the first port that connects ends the scan.
    void autoDetectPortSkipsAbsentAndQuietlyPassesSilent() {
        SimController silent;
        SimController controller;
        QVERIFY(silent.IsOpen() && controller.IsOpen());
        silent.StaySilent(true);
        SetSerialPortsEnv({kAbsentPort, silent.SlavePath().c_str(), controller.SlavePath().c_str()});
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({ComChoice(2, kAutoDetectPort, kFixedBaud115200)});
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));

        CDevice& slot = app.Devices()[0];
        QCOMPARE(slot.m_connection.m_bConnected, u8(1));
        QCOMPARE(slot.m_strPort, CString("Com3"));
        QCOMPARE(slot.m_connection.m_bQuiet, u8(0));
        QCOMPARE(silent.ReceivedFrames().size(), std::size_t(1)); // one probe, at the one rate
        QVERIFY(!LogHasRowStarting("Connection failed to Com"));
        QVERIFY(!LogHasRowStarting("Com1")); // the absent port is not tried
        QVERIFY(LogHasRow("Connection Successful to Com3"));
        QVERIFY(closer.seen.empty());
    }

    // "Auto Detect" port and rate: the rates are tried from 9600 up, and a controller that answers
    // at the first is connected at 9600.
    void autoDetectPortAndRateStartsAt9600() {
        SimController controller;
        QVERIFY(controller.IsOpen());
        SetSerialPortsEnv({controller.SlavePath().c_str()});
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({ComChoice(2, kAutoDetectPort, kAutoDetectBaud)});
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));

        CDevice& slot = app.Devices()[0];
        QCOMPARE(slot.m_connection.m_bConnected, u8(1));
        QCOMPARE(slot.m_connection.m_dwBaud, 9600u);
        QCOMPARE(app.m_pComPortScanDlg->m_strText, CString("Scanning Com1 (9600 Baud)"));
        QCOMPARE(slot.m_connection.m_bQuiet, u8(0));
        QVERIFY(closer.seen.empty());
    }

    // A TCP/IP gateway: no scan window; the connection goes on after the flow through the socket's
    // connect notification and the gateway's start-up sequence.
    void tcpGatewayOverLoopback() {
        SimGateway gateway;
        QVERIFY(gateway.IsOpen());
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({TcpChoice(17, "127.0.0.1", gateway.Port())});
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));

        CDevice& slot = app.Devices()[0];
        QCOMPARE(slot.m_nKind, u8(17));
        QCOMPARE(slot.m_strPort, CString("127.0.0.1"));
        QCOMPARE(g_pCurrentNode, &slot.m_aNodes[kGatewayNodeAddress]);
        QVERIFY(!app.m_pComPortScanDlg);
        QTRY_COMPARE_WITH_TIMEOUT(slot.m_connection.m_bConnected, u8(1), 20000);
        QVERIFY(LogHasRow("Connection Successful!"));
        QVERIFY(gateway.ReceivedFrames().size() >= 10); // Clear Pending Responses and the sequence
        QVERIFY(closer.seen.empty());
    }

    void offlineEveryDeviceKind_data() {
        QTest::addColumn<int>("kind");
        for (int kind = 0; kind < 24; ++kind)
            QTest::addRow("kind %d", kind) << kind;
    }
    // Offline, every kind of the dialog connects after the offline box, with its own node current.
    void offlineEveryDeviceKind() {
        QFETCH(int, kind);
        PtyPair port; // the serial gateways test the port's presence even offline
        SetSerialPortsEnv({port.SlavePath()});
        const bool tcp = IsTcpKind(kind);
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({tcp ? TcpChoice(u8(kind), "10.1.2.3", 2101, true)
                                          : ComChoice(u8(kind), 1, kFixedBaud115200, true)});
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));

        CDevice& slot = app.Devices()[0];
        QCOMPARE(dialog.Calls(), 1);
        QCOMPARE(int(slot.m_nKind), kind);
        QCOMPARE(slot.m_connection.m_bOffline, u8(1));
        QCOMPARE(slot.m_connection.m_bConnected, u8(1));
        QCOMPARE(slot.m_strPort, tcp ? CString("10.1.2.3") : CString("Com1"));
        QCOMPARE(g_pCurrentDevice, &slot);
        QCOMPARE(g_pCurrentNode, &slot.m_aNodes[OwnNode(kind)]);
        QCOMPARE(bool(app.m_pComPortScanDlg), !tcp);
        QCOMPARE(BoxTexts(closer), QStringList{QString::fromLatin1(kOfflineModeText)});
    }

    // An offline controller with "Auto Detect" is tried at COM1 even when no port exists.
    void offlineControllerAutoDetectWithoutPorts() {
        SetSerialPortsEnv({kAbsentPort});
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({ComChoice(2, kAutoDetectPort, kAutoDetectBaud, true)});
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));
        QCOMPARE(app.Devices()[0].m_connection.m_bConnected, u8(1));
        QCOMPARE(app.Devices()[0].m_strPort, CString("Com1"));
        QCOMPARE(app.Devices()[0].m_connection.m_bQuiet, u8(0));
    }

    void failureShowsDialogAgain_data() {
        QTest::addColumn<ConnectChoices>("choices");
        QTest::addColumn<bool>("controllerAtCom1");
        QTest::addRow("chosen port absent") << ComChoice(2, 5, kFixedBaud115200) << true;
        QTest::addRow("offline serial gateway, no port")
            << ComChoice(13, kAutoDetectPort, kAutoDetectBaud, true) << false;
        QTest::addRow("kind without a connection") << ComChoice(42, 1, kFixedBaud115200) << true;
        QTest::addRow("baud index out of range") << ComChoice(2, 1, 9) << true;
        QTest::addRow("port number out of range") << ComChoice(2, 40, kFixedBaud115200, true) << true;
    }
    // Each failure: "Unable to connect!" in a box and in the log file, the slot free again, and the
    // dialog once more, from a loop: many failures in a row all show it at one stack depth.
    void failureShowsDialogAgain() {
        QFETCH(ConnectChoices, choices);
        QFETCH(bool, controllerAtCom1);
        SimController controller;
        QVERIFY(controller.IsOpen());
        SetSerialPortsEnv({controllerAtCom1 ? CString(controller.SlavePath().c_str()) : kAbsentPort});
        const QString logPath = m_home.FilePath("flow.log");
        WriteProfileString("LoggingPath", CString(logPath.toStdString()));
        WriteProfileInt("Logging", 1);
        constexpr int kFailures = 12;
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog(std::vector<std::optional<ConnectChoices>>(kFailures, choices));
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));

        QCOMPARE(dialog.Calls(), kFailures + 1); // the last answer is Cancel
        QVERIFY(dialog.AllAtOneDepth());
        int unable = 0;
        for (const QString& text : BoxTexts(closer))
            unable += text == QLatin1String(kUnableToConnectText);
        QCOMPARE(unable, kFailures);
        for (int i = 0; i < kDeviceSlots; ++i)
            QCOMPARE(app.Devices()[i].m_nKind, kDeviceKindFree);
        QCOMPARE(app.Devices()[0].m_connection.m_bQuiet, u8(0));
        QCOMPARE(app.m_bComPortInUse[1], u8(0));
        QVERIFY(controller.ReceivedFrames().empty());
        QCOMPARE(g_pCurrentDevice, &app.Devices()[0]);
        QCOMPARE(g_pCurrentNode, &app.Devices()[0].m_aNodes[kControllerNodeAddress]);
        QFile log(logPath);
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(log.readAll().count("Unable to connect!\n"), kFailures);
    }

    // Connect New Device beside a connected device: a failure frees the new slot, leaves the first
    // device alone and makes it current again.
    void failedNewDeviceLeavesEarlierOneCurrent() {
        SetSerialPortsEnv({kAbsentPort});
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({ComChoice(2, 1, kFixedBaud115200, true)});
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));
        CDevice& first = app.Devices()[0];
        QCOMPARE(first.m_connection.m_bConnected, u8(1));
        CNode* firstNode = g_pCurrentNode;

        CNetworkFrame* window = app.MainFrame()->NetworkWindow();
        QVERIFY(window);
        QCOMPARE(g_pPropView, window->PropView());
        QVERIFY(window->isAncestorOf(g_pLogView));

        dialog.m_answers.push_back(ComChoice(13, 3, kFixedBaud115200));
        QAction* connectNew = Action(app, "actionConnectNewDevice");
        QVERIFY(connectNew->isEnabled());
        connectNew->trigger();

        QCOMPARE(dialog.Calls(), 3);
        QVERIFY(dialog.NetworkWindowOpenEachTime());
        QCOMPARE(app.MainFrame()->NetworkWindow(), window); // opened once, kept
        QCOMPARE(app.MainFrame()->findChildren<CNetworkFrame*>().size(), 1);
        QCOMPARE(app.Devices()[1].m_nKind, kDeviceKindFree);
        QCOMPARE(first.m_nKind, u8(2));
        QCOMPARE(first.m_connection.m_bConnected, u8(1));
        QCOMPARE(g_pCurrentDevice, &first);
        QCOMPARE(g_pCurrentNode, firstNode);
    }

    // With all 16 slots in use the user is told so and no slot is touched.
    void allSlotsInUse() {
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog;
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));
        for (int i = 0; i < kDeviceSlots; ++i) {
            CDevice& slot = app.Devices()[i];
            slot.SetKind(2);
            slot.m_strPort = FormatText("Com%d", i + 1);
        }
        CDevice* current = g_pCurrentDevice;
        CNode* currentNode = g_pCurrentNode;

        dialog.m_answers = {std::nullopt, ComChoice(13, 1, kFixedBaud115200, true)};
        Action(app, "actionConnectNewDevice")->trigger();

        QCOMPARE(dialog.Calls(), 2); // not shown again
        QCOMPARE(BoxTexts(closer), QStringList{QString::fromLatin1(kAllSlotsInUseText)});
        for (int i = 0; i < kDeviceSlots; ++i) {
            const CDevice& slot = app.Devices()[i];
            QCOMPARE(slot.m_nKind, u8(2));
            QCOMPARE(slot.m_strPort, FormatText("Com%d", i + 1));
            QCOMPARE(slot.m_connection.m_bOffline, u8(0));
        }
        QCOMPARE(g_pCurrentDevice, current);
        QCOMPARE(g_pCurrentNode, currentNode);
        QCOMPARE(app.FindFreeDevice(), static_cast<CDevice*>(nullptr));
        QCOMPARE(app.FindFirstUsedDevice(), &app.Devices()[0]);
    }

    void slotSearches() {
        CQuillmarkApp app;
        QCOMPARE(app.FindFreeDevice(), &app.Devices()[0]);
        QCOMPARE(app.FindFirstUsedDevice(), static_cast<CDevice*>(nullptr));
        app.Devices()[0].SetKind(2);
        app.Devices()[2].SetKind(17);
        QCOMPARE(app.FindFreeDevice(), &app.Devices()[1]);
        QCOMPARE(app.FindFirstUsedDevice(), &app.Devices()[0]);
        app.Devices()[0].m_nKind = kDeviceKindFree;
        QCOMPARE(app.FindFirstUsedDevice(), &app.Devices()[2]);
    }

    // Closing the scan window during an attempt ends the scan after it: the next ports are not tried.
    void closingScanWindowStopsScan() {
        SimController first;
        SimController second;
        SimController third;
        QVERIFY(first.IsOpen() && second.IsOpen() && third.IsOpen());
        first.StaySilent(true);
        second.StaySilent(true);
        third.StaySilent(true);
        SetSerialPortsEnv({first.SlavePath().c_str(), second.SlavePath().c_str(), third.SlavePath().c_str()});
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog({ComChoice(2, kAutoDetectPort, kAutoDetectBaud)});
        CQuillmarkApp app;
        bool closedDuringAttempt = false;
        QTimer closeScanWindow;
        closeScanWindow.setInterval(5);
        connect(&closeScanWindow, &QTimer::timeout, this, [&] {
            CComPortScanDlg* scan = app.m_pComPortScanDlg.get();
            if (closedDuringAttempt || !scan || !scan->isVisible() || first.ReceivedFrames().empty()) return;
            closedDuringAttempt = true;
            scan->close();
        });
        closeScanWindow.start();
        QVERIFY(Start(app, dialog));

        QVERIFY(closedDuringAttempt);
        QCOMPARE(app.m_pComPortScanDlg->m_bStop, u8(1));
        QCOMPARE(first.ReceivedFrames().size(), std::size_t(1)); // the rate loop ended too
        QVERIFY(second.ReceivedFrames().empty());
        QVERIFY(third.ReceivedFrames().empty());
        QCOMPARE(BoxTexts(closer), QStringList{QString::fromLatin1(kUnableToConnectText)});
        QCOMPARE(dialog.Calls(), 2);
        QCOMPARE(app.Devices()[0].m_nKind, kDeviceKindFree);
    }

    void connectSound_data() {
        QTest::addColumn<bool>("soundOn");
        QTest::addRow("sound on") << true;
        QTest::addRow("sound off") << false;
    }
    // A connection plays the connect sound only while "Sound" is on.
    void connectSound() {
        QFETCH(bool, soundOn);
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog;
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog, true));
        QVERIFY(app.HasSoundDevice());
        CWavePlayer* connectSound = app.Sounds().Player(SoundId::Wave242);
        QVERIFY(connectSound);
        QTRY_COMPARE(connectSound->SoundEffect()->status(), QSoundEffect::Ready);
        QCOMPARE(app.m_bSoundOn, u8(0));
        app.MainFrame()->UpdateCommandStates();
        QAction* sound = Action(app, "actionSound");
        QVERIFY(sound->isEnabled());
        if (soundOn) sound->trigger();
        QCOMPARE(app.m_bSoundOn, u8(soundOn ? 1 : 0));

        dialog.m_answers = {std::nullopt, ComChoice(2, 1, kFixedBaud115200, true)};
        Action(app, "actionConnectNewDevice")->trigger();
        QCOMPARE(app.Devices()[0].m_connection.m_bConnected, u8(1));
        QCOMPARE(connectSound->IsPlaying(), soundOn);
        QVERIFY(!app.Sounds().Player(SoundId::TagRead)->IsPlaying());
    }

    // The sound choices of the Options menu pick the sound set's players and check what is chosen.
    void soundChoiceMenus() {
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog;
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog, true));
        CSoundSet& sounds = app.Sounds();
        CMainFrame* frame = app.MainFrame();
        frame->UpdateCommandStates();
        QVERIFY(Action(app, "actionTagReadSoundBeep1")->isChecked());
        QVERIFY(Action(app, "actionErrorSoundBeep1")->isChecked());

        Action(app, "actionTagReadSoundBeep3")->trigger();
        Action(app, "actionErrorSoundNone")->trigger();
        QCOMPARE(sounds.Player(SoundId::TagRead), sounds.WavePlayer(kWaveBeep3));
        QCOMPARE(sounds.Player(SoundId::ReadWriteError), static_cast<CWavePlayer*>(nullptr));
        frame->UpdateCommandStates();
        const char* tagRead[] = {"actionTagReadSoundNone", "actionTagReadSoundBeep1",
                                 "actionTagReadSoundBeep2", "actionTagReadSoundBeep3",
                                 "actionTagReadSoundClick1"};
        for (const char* name : tagRead)
            QCOMPARE(Action(app, name)->isChecked(), QByteArray(name) == "actionTagReadSoundBeep3");
        QVERIFY(Action(app, "actionErrorSoundNone")->isChecked());
        QVERIFY(!Action(app, "actionErrorSoundBeep1")->isChecked());
        QVERIFY(!Action(app, "actionErrorSoundBeep2")->isChecked());

        Action(app, "actionErrorSoundBeep2")->trigger();
        QCOMPARE(sounds.Player(SoundId::ReadWriteError), sounds.WavePlayer(kWaveErrorBeep2));
    }

    // The demo window through the shell services: nothing before the first Show Demo Window, then one
    // window for good; closing only hides it and appending goes on.
    void demoWindowServices() {
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog;
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));
        QVERIFY(!Shell().IsDemoWindowOpen());
        Shell().AppendDemoText("before any window");

        QAction* show = Action(app, "actionShowDemoWindow");
        QVERIFY(show->isEnabled());
        show->trigger();
        QVERIFY(Shell().IsDemoWindowOpen());
        CDemoWindowDlg* window = app.m_demoWindow.Dialog();
        QVERIFY(window && window->isVisible());
        QVERIFY(window->windowState() & Qt::WindowMaximized);
        QCOMPARE(window->List()->count(), 0);

        Shell().AppendDemoText("E0 04 01 00");
        window->close();
        QVERIFY(!window->isVisible());
        QVERIFY(Shell().IsDemoWindowOpen());
        Shell().AppendDemoText("12 34 56 78");

        show->trigger();
        QCOMPARE(app.m_demoWindow.Dialog(), window);
        QVERIFY(window->isVisible());
        QCOMPARE(window->List()->count(), 2);
        QCOMPARE(window->List()->item(1)->text(), QStringLiteral("12 34 56 78"));
    }

    // Please Wait through the shell services: opened with its text, the newest replacing an earlier
    // one, gone on close, and a second close does nothing.
    void pleaseWaitServices() {
        ModalBoxCloser closer;
        ScriptedConnectDialog dialog;
        CQuillmarkApp app;
        QVERIFY(Start(app, dialog));
        QVERIFY(!app.m_pleaseWait.IsOpen());

        Shell().OpenPleaseWait("Deleting All Controller Macros... Please Wait...");
        QPointer<CPleaseWaitDlg> first = app.m_pleaseWait.Dialog();
        QVERIFY(first && first->isVisible());
        QCOMPARE(first->MessageLabel()->text(),
                 QStringLiteral("Deleting All Controller Macros... Please Wait..."));

        Shell().OpenPleaseWait("Setting Controller Trigger... Please Wait...");
        QVERIFY(first.isNull());
        QCOMPARE(app.m_pleaseWait.Dialog()->MessageLabel()->text(),
                 QStringLiteral("Setting Controller Trigger... Please Wait..."));

        Shell().ClosePleaseWait();
        QVERIFY(!app.m_pleaseWait.IsOpen());
        Shell().ClosePleaseWait();
        QVERIFY(!app.m_pleaseWait.IsOpen());
    }
};

QTEST_MAIN(ConnectFlowTest)
#include "connect_flow_test.moc"
