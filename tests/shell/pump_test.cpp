// The message pump and the service timer of the program, against the simulators over a real
// pseudo-terminal and loopback TCP: waits started from a button handler, nested handlers, message
// boxes opened by reply handlers inside a tick, and the socket notifications of Qt's event loop.
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/tcp_socket.h"
#include "shell/log_view.h"
#include "shell/main_frame.h"
#include "shell/quillmark_app.h"
#include "shell/socket_notifier.h"
#include "tests/shell/modal_box_closer.h"
#include "tests/support/frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

using namespace std::chrono_literals;

constexpr u8 kGetControllerOutputs = 0x12;
constexpr int kReplyWaitMs = 20000;

const QString kLoaderOnlyText =
    "This controller is currently running a software loader only. You must download a "
    "valid software application to use this controller.";

int CountLogRows(CQuillmarkApp& app, u8 kind, const char* detail = nullptr) {
    const CLogModel& model = app.MainFrame()->LogView()->Model();
    int count = 0;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.Row(row).kind == kind && (!detail || model.Row(row).detail == detail)) ++count;
    return count;
}

// A loopback port on which nobody listens.
u16 ClosedLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    u16 port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

} // namespace

class PumpTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_configHome;
    std::unique_ptr<ModalBoxCloser> m_closer;
    std::unique_ptr<CQuillmarkApp> m_app;

    CDevice& Slot() { return m_app->Devices()[0]; }
    CDeviceConnection& Connection() { return Slot().m_connection; }
    CNode& Controller() { return Slot().m_aNodes[kControllerNodeAddress]; }

    void StartApp() {
        m_closer = std::make_unique<ModalBoxCloser>();
        m_app = std::make_unique<CQuillmarkApp>();
        m_app->m_readLogicalDpi = [] { return LogicalDpi{96, 96}; };
        m_app->m_runConnectDialog = CancelConnectDialog;
        char name[] = "quillmark";
        char* argv[] = {name, nullptr};
        QVERIFY(m_app->InitInstance(1, argv));
    }

    // Slot 0 as a serial controller on COM1, the simulator's pseudo-terminal.
    void OpenController(SimController& sim) {
        QVERIFY(sim.IsOpen());
        SetSerialPortsEnv({sim.SlavePath()});
        StartApp();
        Slot().SetKind(2);
        Slot().m_strPort = "Com1";
        QVERIFY(Connection().OpenCom(1, 115200));
    }

    QtSocketNotifier* Notifier() { return dynamic_cast<QtSocketNotifier*>(SocketNotifier()); }

private slots:
    void initTestCase() {
        QVERIFY(m_configHome.isValid());
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
        qputenv("HOME", m_configHome.path().toLocal8Bit());
    }

    void cleanup() {
        m_app.reset();
        m_closer.reset();
    }

    // The reply is read by a tick that the wait's pump dispatches, before the wait tests again.
    void replyArrivesDuringWaitFromButtonHandler() {
        SimController sim;
        sim.Update([](SimControllerState& state) { state.inputs = 0x5A; });
        OpenController(sim);
        QPushButton button(QStringLiteral("Get Inputs"));
        button.setObjectName(QStringLiteral("getInputsButton"));
        u8 respondingAfterWait = 0;
        connect(&button, &QPushButton::clicked, this, [&] {
            Connection().GetControllerInputs(1);
            respondingAfterWait = Controller().m_bResponding;
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(respondingAfterWait, u8(1));
        QCOMPARE(Controller().m_nInputs, u16(0x5A));
        QCOMPARE(CountLogRows(*m_app, LOG_TIMEOUT), 0);
        QCOMPARE(CountLogRows(*m_app, LOG_RESPONSE), 1);
    }

    // A second click inside the first wait runs the handler again, nested; both waits end answered.
    void secondClickRunsInsideFirstWait() {
        SimController sim;
        sim.SetDelayMs(100);
        OpenController(sim);
        QPushButton button(QStringLiteral("Get Inputs"));
        int depth = 0, deepest = 0, calls = 0;
        std::vector<u8> responding;
        connect(&button, &QPushButton::clicked, this, [&] {
            ++calls;
            deepest = std::max(deepest, ++depth);
            if (calls == 1) QTimer::singleShot(20, &button, [&button] { button.click(); });
            Connection().GetControllerInputs(1);
            responding.push_back(Controller().m_bResponding);
            --depth;
        });
        button.show();
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(calls, 2);
        QCOMPARE(deepest, 2);
        QCOMPARE(responding, (std::vector<u8>{1, 1}));
        QCOMPARE(sim.ReceivedFrames().size(), std::size_t(2));
        QCOMPARE(CountLogRows(*m_app, LOG_TIMEOUT), 0);
    }

    // A reply handler that opens a message box inside a tick: while the box is open, the replies
    // queued behind it and a reply arriving later are still read and applied by further ticks.
    void replyHandlerBoxKeepsTicksRunning() {
        SimController sim;
        sim.Update([](SimControllerState& state) {
            state.config[SimConfig::kVersion] = 0; // software loader only: the info reply shows a box
            state.config[SimConfig::kVersion + 1] = 0;
            state.inputs = 0x5A;
        });
        OpenController(sim);
        m_closer->onShow = [&sim](QMessageBox&) { sim.SendRaw(ZelFrameOf(kGetControllerOutputs, {0xA5})); };
        m_closer->holdUntil = [this] {
            return Controller().m_nInputs == 0x5A && Controller().m_nOutputs == 0xA5;
        };
        m_closer->holdLimitMs = 3000;

        // Both replies in one write, so the second waits in the queue behind the one with the box.
        sim.CoalesceNextReplies(2);
        Connection().m_nWaitMode = WAIT_NONE;
        Connection().GetControllerInfo(1);
        Connection().GetControllerInputs(1);
        Connection().m_nWaitMode = WAIT_RESPONSE;

        QTRY_VERIFY_WITH_TIMEOUT(!m_closer->seen.empty() && !QApplication::activeModalWidget(), kReplyWaitMs);
        QCOMPARE(m_closer->seen.size(), std::size_t(1));
        QCOMPARE(m_closer->seen[0].text, kLoaderOnlyText);
        QVERIFY2(m_closer->seen[0].heldConditionMet, "no tick ran while the reply handler's box was open");
        QCOMPARE(Controller().m_config.m_aVersion[0], u8(0));
    }

    // Without a running service timer the pump must not block, since nothing would wake it; a
    // blocking pump hangs this test.
    void pumpDoesNotBlockWithoutServiceTimer() {
        CQuillmarkApp idle; // never started: no main frame, no service timer
        for (int i = 0; i < 3; ++i)
            idle.PumpOneMessage();
    }

    // Connect and receive notifications through Qt's socket notifiers: a gateway connects and
    // answers its start-up sequence; when it goes away the receive failure is reported once and the
    // socket is watched no more.
    void tcpGatewayConnectsAndHangUpIsReportedOnce() {
        auto gateway = std::make_unique<SimGateway>();
        QVERIFY(gateway->IsOpen());
        StartApp();
        Slot().SetKind(17);
        Slot().m_strPort = "127.0.0.1";
        QCOMPARE(Connection().ConnectTcp("127.0.0.1", gateway->Port()), u8(2));
        QTRY_VERIFY_WITH_TIMEOUT(Connection().m_bConnected == 1, kReplyWaitMs);
        QCOMPARE(CountLogRows(*m_app, 0, "Connection Successful!"), 1);
        QCOMPARE(CountLogRows(*m_app, LOG_TIMEOUT), 0);
        const int fd = Connection().m_socket.Handle();
        QVERIFY(Notifier()->IsWatched(fd));

        gateway.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!m_closer->seen.empty(), kReplyWaitMs);
        QTest::qWait(200);
        QCOMPARE(m_closer->seen.size(), std::size_t(1));
        QCOMPARE(m_closer->seen[0].text, QStringLiteral("Receive failed with error code 0"));
        QVERIFY(!Notifier()->IsWatched(fd));
    }

    // A refused connect shows as a write event with an error: "Connection Failed" and the slot freed.
    void refusedConnectFreesTheSlot() {
        const u16 port = ClosedLoopbackPort();
        QVERIFY(port != 0);
        StartApp();
        Slot().SetKind(17);
        Slot().m_strPort = "127.0.0.1";
        Connection().ConnectTcp("127.0.0.1", port);
        QTRY_VERIFY_WITH_TIMEOUT(!m_closer->seen.empty(), kReplyWaitMs);
        QCOMPARE(m_closer->seen[0].text, QStringLiteral("Connection Failed"));
        QTRY_COMPARE_WITH_TIMEOUT(Slot().m_nKind, kDeviceKindFree, kReplyWaitMs);
        QCOMPARE(Connection().m_bConnected, u8(0));
        QVERIFY(!Connection().m_socket.IsOpen());
    }
};

QTEST_MAIN(PumpTest)
#include "pump_test.moc"
