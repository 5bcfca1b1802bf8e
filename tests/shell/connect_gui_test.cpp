// The connect flow end to end through the real connect dialog: a timer plays the user, who picks
// the device type, port, rate and address with the keyboard and mouse and clicks Connect; the
// results are read off the screen (device tree, header band, status text, page tabs, I/O log)
// against the simulated controller on a pseudo-terminal and the simulated gateway on loopback TCP.
#include "link/device.h"
#include "platform/clock.h"
#include "shell/com_port_scan_dlg.h"
#include "shell/connect_dlg.h"
#include "shell/connect_flow.h"
#include "shell/image_lists.h"
#include "shell/log_model.h"
#include "shell/log_view.h"
#include "shell/main_frame.h"
#include "shell/network_window.h"
#include "shell/prop_view.h"
#include "shell/property_sheet_base.h"
#include "shell/quillmark_app.h"
#include "shell/status_text.h"
#include "tests/shell/modal_box_closer.h"
#include "tests/shell/private_home.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <functional>
#include <optional>
#include <vector>

namespace {

const CString kAbsentPort = "/nonexistent/ttyQuillmark";
const QString kR40Q3 = QStringLiteral("Vexa R-40 -Q3"); // kind 2: wants controller type 2
const QString kR21 = QStringLiteral("Vexa R-21");       // kind 0: wants controller type 3
const QString kGatewayTcp = QStringLiteral("Vexa N-GA-TCP");
const QString kAutoDetect = QStringLiteral("Auto Detect");

QString Blanks(int count) {
    return QString(count, QLatin1Char(' '));
}

QString Q(const char* text) {
    return QString::fromLatin1(text);
}

// What the user does at one showing of the connect dialog; what is left unset keeps what the
// dialog proposes.
struct DialogAnswer {
    QString deviceType;         // entry text of the device type list
    std::optional<int> comPort; // 0 "Auto Detect", n the entry of COM n
    QString baud;               // entry text of the baud list
    std::optional<bool> offline;
    QString ip; // dotted decimal
    QString tcpPort;
    bool cancel = false;
};

DialogAnswer CancelAnswer() {
    DialogAnswer answer;
    answer.cancel = true;
    return answer;
}

DialogAnswer ComAnswer(const QString& type, int comPort, const QString& baud) {
    DialogAnswer answer;
    answer.deviceType = type;
    answer.comPort = comPort;
    answer.baud = baud;
    return answer;
}

DialogAnswer TcpAnswer(const QString& type, const QString& ip, const QString& port = {}) {
    DialogAnswer answer;
    answer.deviceType = type;
    answer.ip = ip;
    answer.tcpPort = port;
    return answer;
}

DialogAnswer Offline(DialogAnswer answer) {
    answer.offline = true;
    return answer;
}

// What the dialog proposed when it came up, before the user touched it.
struct DialogShown {
    QString deviceType;
    QStringList comEntries;
    QString comPort; // the selected entry, empty for none
    QString baud;
    bool offline = false;
    bool comControlsShown = false;
    bool ipControlsShown = false;
    QString label1;
    QString label2;
    QString ip;
    QString tcpPort;
};

template <typename T> T* Control(QWidget* parent, const char* name) {
    return parent->findChild<T*>(QString::fromLatin1(name));
}

// Plays the user of the connect dialog and watches the COM port scan window, from a timer of its
// own that runs inside whatever loop is running: the dialog's, a message box's or a connection's
// wait. Each showing of the dialog takes the next answer; once they are used up, Cancel.
class ConnectDialogUser : public QObject {
public:
    explicit ConnectDialogUser(std::vector<DialogAnswer> answers = {}) : answers(std::move(answers)) {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] {
            WatchScanWindow();
            AnswerDialog();
        });
        m_poll.start();
    }

    std::vector<DialogAnswer> answers;
    std::vector<DialogShown> shown;
    std::vector<DialogShown> typeChosen; // what it proposed once the answer's device type was chosen
    QStringList scanTexts; // each text the visible scan window showed, in order, repeats dropped
    QString scanTitle;
    // Closes the scan window, as with its close button, the first time this holds while it shows.
    std::function<bool()> closeScanWindowWhen;
    bool scanWindowClosed = false;
    QStringList problems; // answers the dialog could not take

private:
    void WatchScanWindow() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* scan = qobject_cast<CComPortScanDlg*>(widget);
            if (!scan || !scan->isVisible()) continue;
            scanTitle = scan->windowTitle();
            auto* label = Control<QLabel>(scan, "scanText");
            const QString text = label ? label->text() : QStringLiteral("<no scanText>");
            if (scanTexts.isEmpty() || scanTexts.back() != text) scanTexts << text;
            if (closeScanWindowWhen && !scanWindowClosed && closeScanWindowWhen()) {
                scanWindowClosed = true;
                scan->close();
            }
        }
    }

    void AnswerDialog() {
        auto* dialog = qobject_cast<CConnectDlg*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible() || dialog == m_answered) return;
        m_answered = dialog;
        shown.push_back(Read(*dialog));
        const std::size_t index = shown.size() - 1;
        const DialogAnswer answer = index < answers.size() ? answers[index] : CancelAnswer();
        if (answer.cancel || !Fill(*dialog, answer)) {
            QTest::mouseClick(Control<QPushButton>(dialog, "cancel"), Qt::LeftButton);
            return;
        }
        QTest::mouseClick(Control<QPushButton>(dialog, "connect"), Qt::LeftButton);
    }

    static DialogShown Read(CConnectDlg& dialog) {
        DialogShown seen;
        auto* com = Control<QComboBox>(&dialog, "comPort");
        seen.deviceType = Control<QComboBox>(&dialog, "deviceType")->currentText();
        for (int i = 0; i < com->count(); ++i)
            seen.comEntries << com->itemText(i);
        seen.comPort = com->currentIndex() >= 0 ? com->currentText() : QString();
        seen.baud = Control<QComboBox>(&dialog, "baud")->currentText();
        seen.offline = Control<QCheckBox>(&dialog, "offlineMode")->isChecked();
        seen.comControlsShown = com->isVisibleTo(&dialog);
        seen.ipControlsShown = Control<QWidget>(&dialog, "ipAddress")->isVisibleTo(&dialog);
        seen.label1 = Control<QLabel>(&dialog, "label1")->text();
        seen.label2 = Control<QLabel>(&dialog, "label2")->text();
        QStringList parts;
        for (const char* name : {"ipPart1", "ipPart2", "ipPart3", "ipPart4"})
            parts << Control<QLineEdit>(&dialog, name)->text();
        seen.ip = parts.join('.');
        seen.tcpPort = Control<QLineEdit>(&dialog, "port")->text();
        return seen;
    }

    bool Fill(CConnectDlg& dialog, const DialogAnswer& answer) {
        auto* types = Control<QComboBox>(&dialog, "deviceType");
        if (!answer.deviceType.isEmpty() &&
            !Choose(types, types->findText(answer.deviceType), answer.deviceType))
            return false;
        typeChosen.push_back(Read(dialog));
        auto* com = Control<QComboBox>(&dialog, "comPort");
        if (answer.comPort &&
            !Choose(com, com->findData(*answer.comPort), QStringLiteral("COM %1").arg(*answer.comPort)))
            return false;
        auto* baud = Control<QComboBox>(&dialog, "baud");
        if (!answer.baud.isEmpty() && !Choose(baud, baud->findText(answer.baud), answer.baud)) return false;
        auto* offline = Control<QCheckBox>(&dialog, "offlineMode");
        if (answer.offline && offline->isChecked() != *answer.offline) ClickCheckBox(offline);
        if (!answer.ip.isEmpty()) {
            const QStringList parts = answer.ip.split('.');
            if (parts.size() != 4) {
                problems << "not an IP address: " + answer.ip;
                return false;
            }
            for (int part = 0; part < 4; ++part)
                Type(Control<QLineEdit>(&dialog,
                                        QStringLiteral("ipPart%1").arg(part + 1).toLatin1().constData()),
                     parts[part]);
        }
        if (!answer.tcpPort.isEmpty()) Type(Control<QLineEdit>(&dialog, "port"), answer.tcpPort);
        return true;
    }

    // The arrow keys move through a drop-down list one entry at a time, each move a selection the
    // dialog handles, as when the user steps through it.
    bool Choose(QComboBox* combo, int index, const QString& what) {
        if (index < 0) {
            problems << "no entry " + what + " in " + combo->objectName();
            return false;
        }
        for (int step = 0; step <= combo->count() && combo->currentIndex() != index; ++step)
            QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
        if (combo->currentIndex() != index)
            problems << "could not reach " + what + " in " + combo->objectName();
        return combo->currentIndex() == index;
    }

    static void ClickCheckBox(QCheckBox* box) {
        QStyleOptionButton option;
        option.initFrom(box);
        const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
        QTest::mouseClick(box, Qt::LeftButton, {}, indicator.center());
    }

    static void Type(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    QTimer m_poll;
    QPointer<CConnectDlg> m_answered;
};

// The device network window as the user sees it.
class Screen {
public:
    explicit Screen(CQuillmarkApp& app) : m_frame(app.MainFrame()) {}

    QTreeWidget* Tree() const { return Control<QTreeWidget>(m_frame, "deviceTree"); }
    QStringList Roots() const {
        QStringList texts;
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            texts << Tree()->topLevelItem(i)->text(0);
        return texts;
    }
    QStringList Children(int root) const {
        QStringList texts;
        const QTreeWidgetItem* item = Tree()->topLevelItem(root);
        for (int i = 0; item && i < item->childCount(); ++i)
            texts << item->child(i)->text(0);
        return texts;
    }
    QList<int> RootImages() const {
        QList<int> images;
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            images << Tree()->topLevelItem(i)->data(0, kTreeImageRole).toInt();
        return images;
    }
    QList<int> ChildImages(int root) const {
        QList<int> images;
        const QTreeWidgetItem* item = Tree()->topLevelItem(root);
        for (int i = 0; item && i < item->childCount(); ++i)
            images << item->child(i)->data(0, kTreeImageRole).toInt();
        return images;
    }
    QString Header() const { return Control<QLabel>(m_frame, "headerBand")->text(); }
    QString Status() const { return Control<QLabel>(m_frame, "statusText")->text(); }
    QStringList Tabs() const {
        QStringList texts;
        const CPropertySheetBase* sheet = m_frame->findChild<CPropertySheetBase*>();
        for (int i = 0; sheet && i < sheet->count(); ++i)
            texts << sheet->tabText(i);
        return texts;
    }
    QStringList LogDetails() const {
        // The entries as they came; the list on screen follows within its refresh period.
        const QAbstractItemModel* model = &m_frame->LogView()->Model();
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, CLogModel::ColDetail).data().toString();
        return texts;
    }
    bool LogHas(const QString& detail) const { return LogDetails().contains(detail); }
    // The device column of every row with this detail.
    QStringList LogDevicesOf(const QString& detail) const {
        const QAbstractItemModel* model = &m_frame->LogView()->Model();
        QStringList devices;
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, CLogModel::ColDetail).data().toString() == detail)
                devices << model->index(row, CLogModel::ColDevice).data().toString();
        return devices;
    }
    bool LogHasStarting(const QString& prefix) const {
        for (const QString& text : LogDetails())
            if (text.startsWith(prefix)) return true;
        return false;
    }
    void ClickRoot(int root) const {
        QTreeWidgetItem* item = Tree()->topLevelItem(root);
        Tree()->scrollToItem(item);
        QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, Tree()->visualItemRect(item).center());
    }
    void Menu(const char* action) const { Control<QAction>(m_frame, action)->trigger(); }

private:
    CMainFrame* m_frame;
};

QStringList BoxTexts(const ModalBoxCloser& closer) {
    QStringList texts;
    for (const ModalBoxCloser::Seen& box : closer.seen)
        texts << box.text;
    return texts;
}

QString ComEntry(int port, const std::string& path) {
    return QStringLiteral("Com %1 (%2)").arg(port).arg(QString::fromStdString(path));
}

bool RunsRealDialog(const CQuillmarkApp& app) {
    using Runner = std::optional<ConnectChoices> (*)(QWidget*);
    const Runner* runner = app.m_runConnectDialog.target<Runner>();
    return runner && *runner == &RunConnectDlg;
}

bool Start(CQuillmarkApp& app) {
    app.m_readLogicalDpi = [] { return LogicalDpi{96, 96}; };
    app.m_audioOutputPresent = [] { return false; };
    if (!RunsRealDialog(app)) return false;
    char name[] = "quillmark";
    char* argv[] = {name, nullptr};
    return app.InitInstance(1, argv);
}

// The program's waits run this many times faster than real time, so that those for a peer that
// never answers end soon; the calendar clock stays real.
class FastClock : public IClock {
public:
    explicit FastClock(int factor) : m_factor(factor) { SetClock(this); }
    ~FastClock() override { SetClock(nullptr); }
    FastClock(const FastClock&) = delete;
    FastClock& operator=(const FastClock&) = delete;
    std::int64_t NowMs() override { return m_real.NowMs() * m_factor; }
    std::time_t WallNow() override { return m_real.WallNow(); }
    void Sleep(std::int64_t ms) override { m_real.Sleep(ms / m_factor); }

private:
    RealClock m_real;
    std::int64_t m_factor;
};

const QString kOfflineBox = Q(kOfflineModeText);
const QString kSilentBox = QStringLiteral("Device Connected, but not responding");
const QString kPeerClosedBox = QStringLiteral("Receive failed with error code 0");
const QString kUnableBox = Q(kUnableToConnectText);

} // namespace

class ConnectGuiTest : public QObject {
    Q_OBJECT

private:
    PrivateHome m_home;

private slots:
    void initTestCase() { QVERIFY(m_home.Install()); }

    void init() {
        PrivateHome::ClearSettings();
        SetSerialPortsEnv({});
    }

    // A controller at COM1, 115200 baud, chosen in the dialog at start-up: its root and node in the
    // tree, the header and status text for its model, the controller pages and the log rows.
    void controllerAtFixedPort() {
        SimController controller;
        QVERIFY(controller.IsOpen());
        SetSerialPortsEnv({controller.SlavePath().c_str()});
        ModalBoxCloser closer;
        ConnectDialogUser user({ComAnswer(kR40Q3, 1, "115200")});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);

        QCOMPARE(user.shown.size(), std::size_t(1));
        const DialogShown& first = user.shown[0];
        QCOMPARE(first.deviceType, QStringLiteral("Vexa R-21")); // first start: no settings
        QCOMPARE(first.comEntries, (QStringList{kAutoDetect, ComEntry(1, controller.SlavePath())}));
        QCOMPARE(first.comPort, ComEntry(1, controller.SlavePath()));
        QCOMPARE(first.baud, QStringLiteral("9600"));
        QVERIFY(first.comControlsShown && !first.ipControlsShown);
        QCOMPARE(first.label1, QStringLiteral("Com"));
        QCOMPARE(first.label2, QStringLiteral("Baud"));
        QCOMPARE(user.problems, QStringList{});

        QCOMPARE(screen.Roots(), QStringList{"RFID Controller at Com1 [115200 Baud]"});
        // The node row carries the model name of the controller's info reply.
        QCOMPARE(screen.Children(0), QStringList{"Vexa R-4X \"No Controller Name\""});
        QCOMPARE(screen.RootImages(), QList<int>{kTreeImageComConnected});
        QCOMPARE(screen.ChildImages(0), QList<int>{kTreeImageHealthy});
        QCOMPARE(screen.Tree()->currentItem(), screen.Tree()->topLevelItem(0));
        QCOMPARE(screen.Header(), "Vexa R-4X at Com1 (115200 Baud)" + Blanks(75));
        QVERIFY2(screen.Status().startsWith("Vexa R-4X at Com1\n\n Reads: "), qPrintable(screen.Status()));
        QVERIFY2(screen.Status().contains("Last Error:\tNone\n"), qPrintable(screen.Status()));
        QCOMPARE(screen.Tabs(), (QStringList{"Configuration", "Read/Write", "Macros", "Triggers"}));
        QVERIFY(screen.LogHas("Connecting to Com1 (115200 Baud)"));
        QVERIFY(screen.LogHas("Connection Successful to Com1"));
        QCOMPARE(user.scanTexts, QStringList{"Scanning Com1 (115200 Baud)"});
        QCOMPARE(user.scanTitle, QStringLiteral("Com Port Scan"));
        QVERIFY(!app.m_pComPortScanDlg->isVisible()); // gone after the scan
        QVERIFY(closer.seen.empty());
    }

    void autoDetect_data() {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<int>("connectedBaud");
        QTest::addRow("port") << "115200"
                              << "Scanning Com2 (115200 Baud)" << 115200;
        QTest::addRow("port and baud") << kAutoDetect << "Scanning Com2 (9600 Baud)" << 9600;
    }
    // "Auto Detect" for the port: an absent COM1 is neither listed nor tried, the scan window shows
    // the attempt at COM2, where the controller answers at the first rate tried.
    void autoDetect() {
        QFETCH(QString, baud);
        QFETCH(QString, scanned);
        QFETCH(int, connectedBaud);
        SimController controller;
        QVERIFY(controller.IsOpen());
        SetSerialPortsEnv({kAbsentPort, controller.SlavePath().c_str()});
        ModalBoxCloser closer;
        ConnectDialogUser user({ComAnswer(kR40Q3, kComPortAutoDetect, baud)});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);

        QCOMPARE(user.shown.size(), std::size_t(1));
        QCOMPARE(user.shown[0].comEntries, (QStringList{kAutoDetect, ComEntry(2, controller.SlavePath())}));
        QCOMPARE(user.shown[0].comPort, QString()); // the remembered COM1 is gone
        QCOMPARE(user.problems, QStringList{});
        QCOMPARE(user.scanTexts, QStringList{scanned});
        QCOMPARE(screen.Roots(),
                 QStringList{QStringLiteral("RFID Controller at Com2 [%1 Baud]").arg(connectedBaud)});
        QCOMPARE(screen.Header(),
                 QStringLiteral("Vexa R-4X at Com2 (%1 Baud)").arg(connectedBaud) + Blanks(75));
        QVERIFY(screen.Status().startsWith("Vexa R-4X at Com2\n"));
        QCOMPARE(screen.Tabs(), (QStringList{"Configuration", "Read/Write", "Macros", "Triggers"}));
        QVERIFY(screen.LogHas("Connection Successful to Com2"));
        QVERIFY(!screen.LogHasStarting("Connection failed"));
        QVERIFY(!screen.LogHasStarting("Unable to Initialize"));
        QVERIFY(closer.seen.empty());
    }

    // The TCP/IP gateway over loopback: no scan window; the tree, header, status and pages show the
    // gateway once the socket has connected and its start-up reads have been answered.
    void tcpGateway() {
        SimGateway gateway;
        QVERIFY(gateway.IsOpen());
        ModalBoxCloser closer;
        ConnectDialogUser user({TcpAnswer(kGatewayTcp, "127.0.0.1", QString::number(gateway.Port()))});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);

        QCOMPARE(user.shown.size(), std::size_t(1));
        QCOMPARE(user.typeChosen.size(), std::size_t(1));
        const DialogShown& proposed = user.typeChosen[0];
        QCOMPARE(proposed.label1, QStringLiteral("IP Address"));
        QCOMPARE(proposed.label2, QStringLiteral("Port"));
        QCOMPARE(proposed.ip, QStringLiteral("192.168.253.110"));
        QCOMPARE(proposed.tcpPort, QStringLiteral("2101"));
        QVERIFY(!proposed.comControlsShown && proposed.ipControlsShown);
        QCOMPARE(user.problems, QStringList{});
        QTRY_COMPARE_WITH_TIMEOUT(screen.RootImages(), QList<int>{kTreeImageTcpConnected}, 20000);
        // The name in quotes is the gateway's own node's, as its Get Name reply gives it.
        QVERIFY2(screen.Roots()[0].startsWith("Gateway at 127.0.0.1 \""), qPrintable(screen.Roots()[0]));
        QVERIFY(screen.LogHas("Connection Successful!"));
        QVERIFY(screen.LogHas("Get Controller List Complete"));
        QCOMPARE(screen.Header(), "Gateway at 127.0.0.1, Node 32" + Blanks(73));
        QVERIFY2(screen.Status().startsWith("Gateway at 127.0.0.1\n\nErrors: "), qPrintable(screen.Status()));
        QCOMPARE(screen.Tabs(), (QStringList{"Configuration", "Control", "Tag Presence"}));
        QVERIFY(user.scanTexts.isEmpty()); // a TCP device never shows the scan window
        QVERIFY(!app.m_pComPortScanDlg);
        QVERIFY(closer.seen.empty());
    }

    // A TCP/IP gateway that accepts the connection and never answers is given up: its box, then
    // nothing of it is left on screen (no root, pages, header, title or status text) and its slot
    // is free.
    void silentTcpGatewayLeavesNothingBehind() {
        SimGateway gateway;
        QVERIFY(gateway.IsOpen());
        gateway.StaySilent(true);
        FastClock clock(25);
        ModalBoxCloser closer;
        ConnectDialogUser user({TcpAnswer(kGatewayTcp, "127.0.0.1", QString::number(gateway.Port()))});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);
        QCOMPARE(user.problems, QStringList{});

        QTRY_COMPARE_WITH_TIMEOUT(BoxTexts(closer), QStringList{kSilentBox}, 20000);
        QTRY_VERIFY(screen.LogHas("Connection Closed"));
        QCoreApplication::processEvents();
        QVERIFY(screen.Roots().isEmpty());
        QVERIFY(screen.Tabs().isEmpty());
        QCOMPARE(screen.Header(), QString());
        QCOMPARE(screen.Status(), QString());
        QCOMPARE(app.MainFrame()->NetworkWindow()->windowTitle(), QString());
        QCOMPARE(app.Devices()[0].m_nKind, kDeviceKindFree);
        QCOMPARE(user.shown.size(), std::size_t(1)); // the connect went under way: no dialog again
    }

    // Two TCP/IP gateways at 127.0.0.1; the second closes its socket. Its box comes, and the user
    // can tell which one died: its root shows not connected, its status text says so and its log
    // row names it; the first stays connected.
    void closedTcpGatewayShowsAsNotConnected() {
        SimGateway north;
        SimGateway south;
        QVERIFY(north.IsOpen() && south.IsOpen());
        north.Update([](SimGatewayState& state) { state.name = "North"; });
        south.Update([](SimGatewayState& state) { state.name = "South"; });
        ModalBoxCloser closer;
        ConnectDialogUser user({TcpAnswer(kGatewayTcp, "127.0.0.1", QString::number(north.Port()))});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);
        QTRY_COMPARE_WITH_TIMEOUT(screen.RootImages(), QList<int>{kTreeImageTcpConnected}, 20000);
        user.answers.push_back(TcpAnswer(kGatewayTcp, "127.0.0.1", QString::number(south.Port())));
        screen.Menu("actionConnectNewDevice");
        const QList<int> bothConnected{kTreeImageTcpConnected, kTreeImageTcpConnected};
        QTRY_COMPARE_WITH_TIMEOUT(screen.RootImages(), bothConnected, 20000);
        QCOMPARE(screen.Roots(),
                 (QStringList{"Gateway at 127.0.0.1 \"North\"", "Gateway at 127.0.0.1 \"South\""}));
        QCOMPARE(user.problems, QStringList{});
        QVERIFY(closer.seen.empty());
        const QString connectedStatus = "Gateway at 127.0.0.1\n\nErrors: ";
        QVERIFY2(screen.Status().startsWith(connectedStatus), qPrintable(screen.Status()));

        QVERIFY(south.CloseClient());
        QTRY_COMPARE_WITH_TIMEOUT(BoxTexts(closer), QStringList{kPeerClosedBox}, 20000);
        QCOMPARE(screen.RootImages(), (QList<int>{kTreeImageTcpConnected, kTreeImageTcpNotConnected}));
        const QString lostStatus = "Gateway at 127.0.0.1\n" + Q(kConnectionLostLine) + "Errors: ";
        QVERIFY2(screen.Status().startsWith(lostStatus), qPrintable(screen.Status()));
        QCOMPARE(screen.LogDevicesOf(kPeerClosedBox), QStringList{"Gateway@127.0.0.1"});
        QCOMPARE(app.Devices()[0].m_connection.m_bConnected, u8(1));
        QCOMPARE(app.Devices()[1].m_connection.m_bConnected, u8(0));

        screen.ClickRoot(0);
        QTRY_VERIFY2(screen.Status().startsWith(connectedStatus), qPrintable(screen.Status()));
        screen.ClickRoot(1);
        QTRY_VERIFY2(screen.Status().startsWith(lostStatus), qPrintable(screen.Status()));
        QCOMPARE(BoxTexts(closer), QStringList{kPeerClosedBox}); // once: the socket is no longer read
    }

    // An offline controller holds COM1; an offline serial gateway chosen at COM1 then cannot
    // connect, and the log says why before "Unable to connect!".
    void portHeldByAnotherConnectionIsNamed() {
        PtyPair port;
        SetSerialPortsEnv({port.SlavePath()});
        ModalBoxCloser closer;
        ConnectDialogUser user({Offline(ComAnswer(kR40Q3, 1, "115200"))});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);
        QCOMPARE(screen.Roots().size(), 1);
        QCOMPARE(app.m_bComPortInUse[1], u8(1));

        user.answers.push_back(Offline(ComAnswer(QStringLiteral("Vexa N-GA-RS232"), 1, "115200")));
        screen.Menu("actionConnectNewDevice");
        QCOMPARE(user.problems, QStringList{});
        QCOMPARE(BoxTexts(closer), (QStringList{kOfflineBox, kOfflineBox, kUnableBox}));
        QVERIFY(screen.LogHas("Com1 is in use by another connection"));
        QCOMPARE(screen.Roots().size(), 1);
    }

    // A gateway whose sixteen controllers all answer their re-reads while later ones are still being
    // sent: every node is read and shown under the gateway's root.
    void tcpGatewayListingSixteenNodes() {
        SimGateway gateway;
        QVERIFY(gateway.IsOpen());
        gateway.Update([](SimGatewayState& s) {
            for (u8 address = 1; address <= 16; ++address) {
                s.nodes[address].present = true;
                s.nodes[address].status = 4;
                s.nodes[address].name = "Station " + std::to_string(address);
            }
        });
        ModalBoxCloser closer;
        ConnectDialogUser user({TcpAnswer(kGatewayTcp, "127.0.0.1", QString::number(gateway.Port()))});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);

        // Each row: the node, the controller's model once its information arrived, its name.
        auto allShown = [&] {
            const QStringList rows = screen.Children(0);
            if (rows.size() != 16) return false;
            for (int address = 1; address <= 16; ++address)
                if (!rows[address - 1].startsWith(QStringLiteral("Node %1 ").arg(address)) ||
                    !rows[address - 1].endsWith(QStringLiteral("\"Station %1\"").arg(address)))
                    return false;
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allShown(), 60000);
        QVERIFY(!screen.LogHasStarting("Get Controller Name Response Timeout"));
        QVERIFY(closer.seen.empty());
    }

    void offlineEveryDeviceType_data() {
        QTest::addColumn<int>("kind");
        for (int kind = 0; kind < kConnectDeviceTypeCount; ++kind)
            QTest::addRow("%s", kConnectDeviceTypes[kind].name) << kind;
    }
    // Offline, every type of the dialog gets its root with "OFFLINE " in front, a header for it and
    // a page set, after the offline box.
    void offlineEveryDeviceType() {
        QFETCH(int, kind);
        PtyPair port; // the serial gateways want a present port even offline
        SetSerialPortsEnv({port.SlavePath()});
        const bool com = kConnectDeviceTypes[kind].kind == ConnectKind::Com;
        const QString type = Q(kConnectDeviceTypes[kind].name);
        ModalBoxCloser closer;
        ConnectDialogUser user({Offline(com ? ComAnswer(type, 1, "115200") : TcpAnswer(type, "10.1.2.3"))});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);

        QCOMPARE(user.shown.size(), std::size_t(1));
        QCOMPARE(user.problems, QStringList{});
        QCOMPARE(BoxTexts(closer), QStringList{kOfflineBox});
        const bool gateway = kind >= 13 && kind <= 19;
        const QString shortName = !gateway ? "RFID Controller" : kind >= 18 ? "Hub" : "Gateway";
        const QString where = com ? "Com1" : "10.1.2.3";
        QCOMPARE(screen.Roots().size(), 1);
        QVERIFY2(screen.Roots()[0].startsWith("OFFLINE " + shortName + " at " + where),
                 qPrintable(screen.Roots()[0]));
        QVERIFY2(screen.Header().startsWith("OFFLINE "), qPrintable(screen.Header()));
        QVERIFY(screen.Header().contains(where));
        QVERIFY(!screen.Status().isEmpty());
        QVERIFY(!screen.Tabs().isEmpty());
        QCOMPARE(screen.Tabs().first(), QStringLiteral("Configuration"));
        QCOMPARE(user.scanTexts, com ? QStringList{"Scanning Com1 (115200 Baud)"} : QStringList{});
    }

    // Connect > Disconnect Device removes the root the user clicked: the port is closed, the other
    // device becomes current; the last one leaves an empty tree, header, status text and sheet. The
    // dialog then proposes what was chosen last.
    void disconnectRemovesRoot() {
        SimController controller;
        QVERIFY(controller.IsOpen());
        SetSerialPortsEnv({controller.SlavePath().c_str()});
        ModalBoxCloser closer;
        ConnectDialogUser user({ComAnswer(kR40Q3, 1, "115200")});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);
        QCOMPARE(user.problems, QStringList{});
        QCOMPARE(screen.Roots(), QStringList{"RFID Controller at Com1 [115200 Baud]"});

        user.answers.push_back(Offline(TcpAnswer(kGatewayTcp, "10.1.2.3")));
        screen.Menu("actionConnectNewDevice");
        QCOMPARE(user.shown.size(), std::size_t(2));
        QCOMPARE(user.shown[1].deviceType, kR40Q3); // remembered
        QCOMPARE(user.shown[1].baud, QStringLiteral("115200"));
        QCOMPARE(screen.Roots().size(), 2);
        QVERIFY(screen.Roots()[1].startsWith("OFFLINE Gateway at 10.1.2.3 \""));
        const QString gatewayHeader = "OFFLINE Gateway at 10.1.2.3, Node 32" + Blanks(73);
        QCOMPARE(screen.Header(), gatewayHeader);

        screen.ClickRoot(0);
        QTRY_COMPARE(screen.Header(), "Vexa R-4X at Com1 (115200 Baud)" + Blanks(75));
        QCOMPARE(screen.Tabs(), (QStringList{"Configuration", "Read/Write", "Macros", "Triggers"}));
        QCOMPARE(app.m_bComPortInUse[1], u8(1));

        screen.Menu("actionDisconnectDevice");
        QCOMPARE(screen.Roots().size(), 1);
        QVERIFY(screen.Roots()[0].startsWith("OFFLINE Gateway at 10.1.2.3 \""));
        QCOMPARE(screen.Header(), gatewayHeader);
        QCOMPARE(screen.Tabs(), (QStringList{"Configuration", "Control", "Tag Presence"}));
        QVERIFY(screen.Status().startsWith("Gateway at 10.1.2.3\n"));
        QVERIFY(screen.LogHas("Com1 Closed"));
        QCOMPARE(app.m_bComPortInUse[1], u8(0));
        QCOMPARE(screen.Tree()->currentItem(), screen.Tree()->topLevelItem(0));

        screen.Menu("actionDisconnectDevice");
        QVERIFY(screen.Roots().isEmpty());
        QCOMPARE(screen.Header(), QString());
        QCOMPARE(screen.Status(), QString());
        QVERIFY(screen.Tabs().isEmpty());

        screen.Menu("actionConnectNewDevice");
        QCOMPARE(user.shown.size(), std::size_t(3));
        const DialogShown& last = user.shown[2];
        QCOMPARE(last.deviceType, kGatewayTcp);
        QVERIFY(!last.comControlsShown && last.ipControlsShown);
        QCOMPARE(last.label1, QStringLiteral("IP Address"));
        QCOMPARE(last.label2, QStringLiteral("Port"));
        QCOMPARE(last.ip, QStringLiteral("10.1.2.3"));
        QCOMPARE(last.tcpPort, QStringLiteral("2101"));
        QVERIFY(!last.offline);
        QVERIFY(screen.Roots().isEmpty()); // cancelled: nothing changes
        QCOMPARE(BoxTexts(closer), QStringList{kOfflineBox});
    }

    void unableToConnect_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("controllerAttached");
        QTest::addRow("model not matched") << kR21 << true;
        QTest::addRow("nothing attached") << kR40Q3 << false;
    }
    // A port where no controller of the chosen type answers: "Unable to connect!", then the dialog
    // again with the same choices and the port free to be listed; Cancel leaves nothing on screen.
    void unableToConnect() {
        QFETCH(QString, type);
        QFETCH(bool, controllerAttached);
        SimController controller;
        PtyPair silentLine;
        QVERIFY(controller.IsOpen());
        const std::string path =
            controllerAttached ? controller.SlavePath() : silentLine.SlavePath().GetString();
        SetSerialPortsEnv({CString(path)});
        ModalBoxCloser closer;
        ConnectDialogUser user({ComAnswer(type, 1, "115200")});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);
        QCOMPARE(user.problems, QStringList{});

        QCOMPARE(BoxTexts(closer), QStringList{kUnableBox});
        QCOMPARE(user.shown.size(), std::size_t(2)); // the second answered with Cancel
        const DialogShown& again = user.shown[1];
        QCOMPARE(again.deviceType, type);
        QCOMPARE(again.comPort, ComEntry(1, path)); // closed again, so the probe lists it
        QCOMPARE(again.baud, QStringLiteral("115200"));
        QCOMPARE(user.scanTexts, QStringList{"Scanning Com1 (115200 Baud)"});
        QVERIFY(screen.LogHas("Connection failed to Com1"));
        QVERIFY(!screen.LogHasStarting("Connection Successful"));
        QVERIFY(screen.Roots().isEmpty());
        QVERIFY(screen.Tabs().isEmpty());
        QCOMPARE(screen.Header(), QString());
        QCOMPARE(screen.Status(), QString());
        QCOMPARE(app.m_bComPortInUse[1], u8(0));
        QCOMPARE(app.Devices()[0].m_nKind, kDeviceKindFree);
    }

    // A failed Connect New Device beside a connected device leaves that device on screen: its root,
    // its pages, and the header naming it rather than the port just tried.
    void failedNewDeviceKeepsEarlierOnScreen() {
        SimController controller;
        QVERIFY(controller.IsOpen());
        SetSerialPortsEnv({controller.SlavePath().c_str()});
        ModalBoxCloser closer;
        ConnectDialogUser user({Offline(TcpAnswer(kGatewayTcp, "10.1.2.3"))});
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);
        QCOMPARE(user.problems, QStringList{});
        const QStringList roots = screen.Roots();
        QCOMPARE(roots.size(), 1);
        const QString header = "OFFLINE Gateway at 10.1.2.3, Node 32" + Blanks(73);
        QCOMPARE(screen.Header(), header);
        const QStringList gatewayTabs{"Configuration", "Control", "Tag Presence"};
        QCOMPARE(screen.Tabs(), gatewayTabs);

        user.answers.push_back(ComAnswer(kR21, 1, "115200")); // the controller reports another model
        screen.Menu("actionConnectNewDevice");

        QCOMPARE(user.shown.size(), std::size_t(3));
        QCOMPARE(BoxTexts(closer), (QStringList{kOfflineBox, kUnableBox}));
        QVERIFY(screen.LogHas("Connection failed to Com1"));
        QCOMPARE(screen.Roots(), roots);
        QCOMPARE(screen.Tabs(), gatewayTabs);
        QCOMPARE(screen.Header(), header);
        QCOMPARE(app.MainFrame()->NetworkWindow()->windowTitle(), header);
    }

    // Closing the scan window while "Auto Detect" scans three silent ports ends the scan after the
    // attempt in progress: the other rates and ports are not tried.
    void closingScanWindowStopsScan() {
        SimController first;
        SimController second;
        SimController third;
        QVERIFY(first.IsOpen() && second.IsOpen() && third.IsOpen());
        for (SimController* silent : {&first, &second, &third})
            silent->StaySilent(true);
        SetSerialPortsEnv({first.SlavePath().c_str(), second.SlavePath().c_str(), third.SlavePath().c_str()});
        ModalBoxCloser closer;
        ConnectDialogUser user({ComAnswer(kR40Q3, kComPortAutoDetect, kAutoDetect)});
        user.closeScanWindowWhen = [&first] { return !first.ReceivedFrames().empty(); };
        CQuillmarkApp app;
        QVERIFY(Start(app));
        Screen screen(app);
        QCOMPARE(user.problems, QStringList{});

        QVERIFY(user.scanWindowClosed);
        QCOMPARE(user.shown.size(), std::size_t(2));
        QCOMPARE(user.scanTexts, QStringList{"Scanning Com1 (9600 Baud)"});
        QCOMPARE(first.ReceivedFrames().size(), std::size_t(1));
        QVERIFY(second.ReceivedFrames().empty());
        QVERIFY(third.ReceivedFrames().empty());
        QCOMPARE(BoxTexts(closer), QStringList{kUnableBox});
        QVERIFY(screen.Roots().isEmpty());
        QVERIFY(screen.Tabs().isEmpty());
    }
};

QTEST_MAIN(ConnectGuiTest)
#include "connect_gui_test.moc"
