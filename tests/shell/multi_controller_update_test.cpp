// The multiple controller update driven through its widgets against the simulated gateway on
// loopback TCP, whose subnet controllers keep what they were flashed with, on the virtual clock.
#include "shell/tools/multi_controller_update_dlg.h"
#include "tests/shell/tool_rig.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>

namespace {

// Both values are matched against frame[5], the command byte of a frame addressed to the gateway.
// gatewayRefusesDownloadMode also passes the second to the simulator as the command to answer with
// an error.
constexpr u8 kSetSubnetBaudRate = 0x2C;
constexpr u8 kBeginDownloadMode = 0x76;

// Gives null when no child has both this type and this object name. Callers use the result without
// a check, so the names in the tests must match the object names the dialog sets.
template <typename T> T* Child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// The subnet speeds the program set, in order (Set Subnet Baud Rate carries the index in P0).
std::vector<u8> SubnetSpeedsSet(const std::vector<Bytes>& frames) {
    // The size test comes first, so that frame[8] is there to read. A run that raises the speed
    // and restores it gives {4, 1}: index 4 is 115200 baud, and index 1 is the 19200 that
    // OpenSubnet sets.
    std::vector<u8> speeds;
    for (const Bytes& frame : frames)
        if (frame.size() > 8 && frame[1] == kGatewayNodeAddress && frame[5] == kSetSubnetBaudRate)
            speeds.push_back(frame[8]);
    return speeds;
}

// The nodes put into download mode, in order.
std::vector<u8> DownloadModeNodes(const std::vector<Bytes>& frames) {
    // The node number is read one byte later than the speed index above, at frame[9], hence the
    // larger minimum size. A node appears once per request, so a repeated request shows as a
    // repeated number.
    std::vector<u8> nodes;
    for (const Bytes& frame : frames)
        if (frame.size() > 9 && frame[1] == kGatewayNodeAddress && frame[5] == kBeginDownloadMode)
            nodes.push_back(frame[9]);
    return nodes;
}

// Returns the log lines without their time stamps, which change from run to run. A line stamped
// with date and time and ending in " : Log closed" comes back as "Log closed". A file that can't
// be opened gives an empty list, which the callers' comparisons then fail on.
QStringList LogTexts(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList texts;
    static const QRegularExpression line("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d : (.*)$");
    for (const QByteArray& raw : file.readAll().split('\n')) {
        // The newline that ends the file leaves an empty last piece, which must not count as a
        // line, because tests address the log's end by position.
        if (raw.isEmpty()) continue;
        const QRegularExpressionMatch match = line.match(QString::fromLatin1(raw));
        // A line without a proper stamp is kept and marked instead of dropped, so a test can
        // filter for the mark and still print the whole log.
        texts << (match.hasMatch() ? match.captured(1)
                                   : QStringLiteral("<malformed> ") + QString::fromLatin1(raw));
    }
    return texts;
}

// A subnet of present, healthy type-2 controllers at the given addresses (software before 3.0.0,
// so they take the split download) behind a gateway whose subnet runs at 19200 baud.
bool OpenSubnet(GatewayRig& rig, std::initializer_list<u8> present, u8 type = 2) {
    // The simulator is set up before the connection opens. The result is returned to the caller
    // because QVERIFY leaves the function it stands in, and so has to be used in the test function
    // itself.
    rig.sim.Update([&](SimGatewayState& s) {
        for (SimSubnetNode& node : s.nodes)
            node.present = false;
        // Addresses index s.nodes directly, and the same number goes into the controller's own
        // configuration, so the gateway's view and the controller's agree on who is addressed.
        for (u8 address : present) {
            SimSubnetNode& node = s.nodes[address];
            node.present = true;
            node.status = 4;
            node.name = "Press " + std::to_string(address);
            node.controller.state.config[SimConfig::kNodeAddress] = address;
            node.controller.state.config[SimConfig::kControllerType] = type;
        }
        // This is the index form of the subnet speed. Tests expect the same 1 as the last speed
        // set, as proof that the run put the original speed back.
        s.subnetBaud = 1;
    });
    return rig.Open(17);
}

// The dialog as the user meets it: opened on the current gateway, rows ticked with the mouse.
struct Session {
    CMultiControllerUpdateDlg dialog;
    // Once set it stays set, so a dialog that disappears for a moment in the middle of a run is
    // still noticed when the test looks afterwards.
    bool hiddenWhileRunning = false;

    explicit Session(GatewayRig& rig) {
        // If the dialog refuses to initialise, it is never shown and no hook is installed.
        if (!dialog.OnInitDialog()) return;
        dialog.show();
        // The rig holds a single hook. A test that assigns its own replaces this one and must
        // repeat the visibility check if it relies on hiddenWhileRunning, as stopAndCancel does.
        rig.afterEachMessage = [this] {
            if (dialog.IsRunning() && !dialog.isVisible()) hiddenWhileRunning = true;
        };
    }
    QTableWidget* List() { return dialog.NodeList(); }
    QPushButton* Button(const char* name) { return Child<QPushButton>(dialog, name); }
    // The click returns only when the button's handler has finished. A click on updateControllers
    // therefore spans the whole run, and results can be read on the next line; whatever has to
    // happen during the run goes through rig.afterEachMessage.
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // Clicks the check box of node n's row where the list draws it.
    void Tick(int node) {
        // Rows count from 0 and nodes from 1, so node 5 is row 4.
        QTableWidget* list = List();
        QTableWidgetItem* item = list->item(node - 1, 0);
        // An item scrolled out of sight has its rectangle outside the viewport, and a click there
        // would miss it.
        list->scrollToItem(item);
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.rect = list->visualItemRect(item);
        // The style places the check box according to what else the item shows. The option must
        // therefore name the same parts and icon size as the list uses, or the computed rectangle
        // would be off.
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                          QStyleOptionViewItem::HasDecoration;
        option.decorationSize = list->iconSize();
        const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
        // The click goes to the viewport, not to the table, because visualItemRect gives viewport
        // coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }
    QString Cell(int node, int column) { return List()->item(node - 1, column)->text(); }
};

} // namespace

// Drives the dialog by mouse and keyboard and compares what the widgets show, what frames the
// gateway received and what state the simulated controllers ended in. Answers to file and message
// dialogs are queued on the rig before the update is started, since the run asks for them while it
// is in progress. The test functions share one temporary directory, so their files carry different
// names.
class MultiControllerUpdateTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // The digits before the extension matter: subnet_5A5A.BIN is later expected as finalizeValue
    // 0x5A5A. A failed write gives an empty path.
    QString Firmware(const char* name, const Bytes& image) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        return WriteFile(path.toStdString(), image) ? path : QString();
    }

private slots:
    // When initTestCase fails, Qt Test skips the test functions, so none of them runs without a
    // directory to write to.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void opensOnlyOnAGateway() {
        DirectRig rig;
        QVERIFY(rig.Open(2));
        CMultiControllerUpdateDlg onController;
        QCOMPARE(onController.exec(), int(QDialog::Rejected));
        // The first dialog was refused because the current device is a controller. With no device
        // at all the second takes the other refusal, which is why the two messages come in this
        // order.
        g_pCurrentDevice = nullptr;
        CMultiControllerUpdateDlg without;
        QCOMPARE(without.exec(), int(QDialog::Rejected));
        QCOMPARE(
            rig.shell.messageBoxes,
            (std::vector<CString>{"This feature is only for use with Quadrel devices (Gateways and Hubs)",
                                  "No parent Gateway Selected"}));
    }

    // Rows for nodes 1..16, filled from the node records; Select All ticks the present ones.
    void listAndSelectAll() {
        GatewayRig rig;
        QVERIFY(OpenSubnet(rig, {3, 5}));
        Session session(rig);
        QCOMPARE(session.List()->rowCount(), 16);
        QCOMPARE(session.dialog.windowTitle(),
                 QStringLiteral("Multi Controller Update [Sim Gateway @ 127.0.0.1]"));
        QCOMPARE(session.Cell(3, 1), QStringLiteral("Press 3"));
        QCOMPARE(session.Cell(3, 2), QStringLiteral("Vexa R-4X"));
        // Node 4 is absent, yet it keeps its row with an empty type cell. Rows thus stay tied to
        // node numbers, which Tick and Cell depend on.
        QCOMPARE(session.Cell(4, 2), QString());
        session.Click("selectAll");
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(session.dialog.IsRowChecked(n), n == 3 || n == 5);
        session.Click("clearAll");
        for (int n = 1; n <= 16; ++n)
            QVERIFY(!session.dialog.IsRowChecked(n));
        session.Tick(5);
        QVERIFY(session.dialog.IsRowChecked(5));
    }

    void refusalsBeforeAnythingIsSent() {
        GatewayRig rig;
        QVERIFY(OpenSubnet(rig, {2, 3}));
        // The type is changed in the program's own node record, not in the simulator, so nodes 2
        // and 3 differ (types 2 and 3) in the data the dialog works from.
        rig.Node(3).m_config.m_nControllerType = 3;
        Session session(rig);
        session.Click("updateControllers");
        session.Tick(2);
        session.Tick(3);
        session.Click("updateControllers");
        QCOMPARE(
            rig.shell.messageBoxes,
            (std::vector<CString>{"You have selected no controllers to update.",
                                  "You have selected controllers of different types. You can only Update "
                                  "readers of the same type."}));
        QVERIFY(rig.shell.fileDialogs.empty());
        // That the list is empty after the rig was opened also shows that opening leaves no frames
        // in it. Frame lists in the other tests hold the run's traffic alone.
        QVERIFY(rig.sim.ReceivedFrames().empty());
        QVERIFY(session.Button("updateControllers")->isEnabled());
    }

    // Three controllers, the second refusing a block: the others are flashed, the subnet runs at
    // 115200 baud during the run and at its own speed after it, and every step is in the update log.
    void threeNodesOneFailing() {
        GatewayRig rig;
        QVERIFY(OpenSubnet(rig, {3, 5, 7}));
        // Block 4 is the one behind the "Address 000200" text expected below, so the two have to
        // change together.
        rig.sim.Update([](SimGatewayState& s) { s.nodes[5].controller.state.download.refuseBlock = 4; });
        const Bytes image = RandomImage(0x7050, 21);
        const QString logPath = m_dir.filePath("Update.log");
        // The answers are used in the order of the dialogs: the firmware file first, then the log
        // file, which is asked for because logOption is ticked before the run.
        rig.shell.fileDialogAnswers = {CString(Firmware("subnet_5A5A.BIN", image).toStdString()),
                                       CString(logPath.toStdString())};
        Session session(rig);
        Child<QCheckBox>(session.dialog, "logOption")->setChecked(true);
        session.Click("selectAll");
        session.Click("updateControllers");

        const SimGatewayState state = rig.sim.State();
        for (u8 n : {3, 7}) {
            QVERIFY(state.nodes[n].controller.state.download.stream == SplitStream(image));
            QCOMPARE(state.nodes[n].controller.state.download.finalizeValue, 0x5A5Au);
            QCOMPARE(session.Cell(n, 9), QStringLiteral("Success! New version=2.2.D.5   "));
            QCOMPARE(session.Cell(n, 8), QStringLiteral("100%"));
        }
        // The refused node was never finalised, though it did enter download mode. The run then
        // went on to node 7 without a question, unlike in firstFailureQuestion, where the first
        // node fails.
        QCOMPARE(state.nodes[5].controller.state.download.finalizeCount, 0);
        QCOMPARE(session.Cell(5, 9), QStringLiteral("Download Failure at Address 000200."));
        QCOMPARE(state.downloadModeNode, u8(0));
        const std::vector<Bytes> frames = rig.sim.ReceivedFrames();
        QCOMPARE(SubnetSpeedsSet(frames), (std::vector<u8>{4, 1}));
        QCOMPARE(DownloadModeNodes(frames), (std::vector<u8>{3, 5, 7}));
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Updates Completed"});

        const QStringList log = LogTexts(logPath);
        QVERIFY2(!log.filter("<malformed>").size(), qPrintable(log.join('\n')));
        // value() gives an empty string for a missing index, so a short log fails the comparison
        // instead of stopping the program.
        QCOMPARE(log.value(0),
                 QStringLiteral("Multi Controller Update, for Gateway [Sim Gateway] at 127.0.0.1"));
        QVERIFY(log.value(1).startsWith("Update Started at "));
        QCOMPARE(log.value(2), QStringLiteral("Setting Subnet Baud rate to 115200"));
        QVERIFY(log.contains("Beginning Update of Node 3 [Press 3]"));
        QVERIFY(log.contains("Controller Type Vexa R-4X"));
        QVERIFY(log.contains("Downloading Software"));
        QVERIFY(log.contains("Success! New version=2.2.D.5   "));
        QVERIFY(log.contains("Restoring Original Subnet Baud rate"));
        QCOMPARE(log.value(log.size() - 2), QStringLiteral("Updates Completed"));
        QCOMPARE(log.last(), QStringLiteral("Log closed"));
        QVERIFY(session.Button("updateControllers")->isEnabled());
        QVERIFY(!session.Button("stopAfterCurrent")->isEnabled());
        QVERIFY(session.dialog.isVisible());
    }

    // The first node fails with two rows checked: the question, and No ends the run.
    void firstFailureQuestion() {
        GatewayRig rig;
        QVERIFY(OpenSubnet(rig, {3, 5}));
        rig.sim.Update([](SimGatewayState& s) { s.nodes[3].controller.state.download.refuseBlock = 0; });
        rig.shell.fileDialogAnswers = {
            CString(Firmware("first_0001.BIN", RandomImage(0x7000, 22)).toStdString())};
        rig.shell.messageBoxAnswers = {IDNO};
        Session session(rig);
        session.Click("selectAll");
        session.Click("updateControllers");
        QCOMPARE(rig.shell.messageBoxes,
                 std::vector<CString>{
                     "The first controller you attempted to update is in an unknown state. Do you "
                     "wish to continue attempting to update the remaining selected controllers "
                     "anyway?"});
        // Node 5 was never put into download mode. The subnet speed is restored all the same, so
        // ending the run early doesn't skip the clean-up.
        QCOMPARE(DownloadModeNodes(rig.sim.ReceivedFrames()), std::vector<u8>{3});
        QCOMPARE(SubnetSpeedsSet(rig.sim.ReceivedFrames()), (std::vector<u8>{4, 1}));
        QVERIFY(session.Button("updateControllers")->isEnabled());
        QVERIFY(session.Button("close")->isEnabled());
    }

    // Stop After Current Controller during the first of three: it is finished, then "Updates
    // Interrupted". Escape during the second: it stops, the third gets nothing, and the dialog ends
    // once the run has returned.
    void stopAndCancel_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("stop after current") << false;
        QTest::newRow("escape") << true;
    }
    void stopAndCancel() {
        QFETCH(bool, escape);
        GatewayRig rig;
        QVERIFY(OpenSubnet(rig, {3, 5, 7}));
        const Bytes image = RandomImage(0x7200, 23);
        rig.shell.fileDialogAnswers = {CString(Firmware("stop_0001.BIN", image).toStdString())};
        Session session(rig);
        session.Click("selectAll");
        bool pulled = false;
        const u8 target = escape ? 5 : 3;
        // This runs inside the click on updateControllers. It waits until the target node has
        // acknowledged the start of its download, so that the interruption falls in the middle of
        // a controller and not between two.
        rig.afterEachMessage = [&] {
            if (session.dialog.IsRunning() && !session.dialog.isVisible()) session.hiddenWhileRunning = true;
            if (pulled || !g_pUpdateNode || g_pUpdateNode->m_nAddress != target ||
                !g_pUpdateNode->m_bDownloadBeginAck)
                return;
            // Set before the key or click is sent, so that messages handled during that action
            // can't trigger it a second time.
            pulled = true;
            if (escape)
                QTest::keyClick(&session.dialog, Qt::Key_Escape);
            else
                session.Click("stopAfterCurrent");
        };
        session.Click("updateControllers");
        // Without this check the test could go through a run that was never interrupted.
        QVERIFY(pulled);
        const SimGatewayState state = rig.sim.State();
        // Node 3 is burned in both cases. Node 5 has no burn either way: it isn't reached after
        // the stop button, and is left partway after Escape. Node 7 was not even cleared.
        QCOMPARE(state.nodes[3].controller.state.download.burns.size(), std::size_t(1));
        QCOMPARE(state.nodes[5].controller.state.download.burns.size(), std::size_t(0));
        QCOMPARE(state.nodes[7].controller.state.download.clearCodes.size(), std::size_t(0));
        QCOMPARE(DownloadModeNodes(rig.sim.ReceivedFrames()),
                 escape ? (std::vector<u8>{3, 5}) : (std::vector<u8>{3}));
        QCOMPARE(state.downloadModeNode, u8(0));
        QCOMPARE(SubnetSpeedsSet(rig.sim.ReceivedFrames()).back(), u8(1));
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Updates Interrupted"});
        QVERIFY(!session.hiddenWhileRunning);
        if (escape) {
            QVERIFY(!session.dialog.isVisible());
        } else {
            QVERIFY(session.dialog.isVisible());
            QCOMPARE(Child<QLabel>(session.dialog, "stopText")->text(), QString());
        }
        QCOMPARE(rig.Connection().m_nWaitMode, u8(WAIT_RESPONSE));
    }

    // The window's close while a block reply is outstanding asks first; No lets the run go on.
    void riskyCloseDeclined() {
        GatewayRig rig;
        QVERIFY(OpenSubnet(rig, {4}));
        const Bytes image = RandomImage(0x7100, 24);
        rig.shell.fileDialogAnswers = {CString(Firmware("risky_0001.BIN", image).toStdString())};
        rig.shell.messageBoxAnswers = {IDNO};
        Session session(rig);
        session.Tick(4);
        bool asked = false;
        rig.afterEachMessage = [&] {
            if (asked || !g_pUpdateNode || !g_pUpdateNode->m_bDownloadBeginAck || rig.sim.FrameCount() < 10)
                return;
            // Set before close(), because the question asked from there may let further messages
            // through and bring this hook back.
            asked = true;
            session.dialog.close();
        };
        rig.sim.SetDelayMs(20); // so that a pump finds a block reply still outstanding
        session.Click("updateControllers");
        QVERIFY(asked);
        // Find returning 0 means that the text begins with these words.
        QCOMPARE(
            rig.shell.messageBoxes.front().Find("Closing this window while a controller is being updated"),
            0);
        QCOMPARE(rig.shell.messageBoxes.back(), CString("Updates Completed"));
        QVERIFY(rig.sim.State().nodes[4].controller.state.download.stream == SplitStream(image));
        QVERIFY(session.dialog.isVisible());
    }

    void gatewayRefusesDownloadMode() {
        GatewayRig rig;
        QVERIFY(OpenSubnet(rig, {3}));
        rig.sim.AnswerWithError(kBeginDownloadMode, 0x84);
        const QString logPath = m_dir.filePath("refused.log");
        rig.shell.fileDialogAnswers = {
            CString(Firmware("mode_0001.BIN", RandomImage(0x7000, 25)).toStdString()),
            CString(logPath.toStdString())};
        Session session(rig);
        Child<QCheckBox>(session.dialog, "logOption")->setChecked(true);
        session.Tick(3);
        session.Click("updateControllers");
        // The refused request was sent twice for the same node before the run gave up. The reason
        // goes to the log only; no message box appears, and the controller is never cleared.
        QCOMPARE(DownloadModeNodes(rig.sim.ReceivedFrames()), (std::vector<u8>{3, 3}));
        const QStringList log = LogTexts(logPath);
        QVERIFY(log.contains("Problem with Gateway - Aborting Updates"));
        QCOMPARE(log.last(), QStringLiteral("Log closed"));
        QVERIFY(rig.shell.messageBoxes.empty());
        QCOMPARE(rig.sim.State().nodes[3].controller.state.download.clearCodes.size(), std::size_t(0));
        QVERIFY(session.Button("updateControllers")->isEnabled());
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(MultiControllerUpdateTest)
#include "multi_controller_update_test.moc"
