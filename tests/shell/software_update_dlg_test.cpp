// The controller software update dialog driven through its widgets, against the simulated
// controller on a pseudo-terminal and the simulated gateway on loopback TCP, on the virtual clock.
#include "shell/tools/software_update_dlg.h"
#include "tests/shell/tool_rig.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The two opcodes the gateway itself must receive around a download, in this order.
constexpr u8 kBeginDownloadMode = 0x76;
constexpr u8 kEndDownloadMode = 0x77;

// Searches nested children too, by object name. The result is null if no child has both this name
// and this type, so the names used here must stay equal to those set in the dialog.
template <typename T> T* Child(QWidget& parent, const char* name) {
    return parent.findChild<T*>(QString::fromLatin1(name));
}

// Opcodes of the frames the simulated gateway received for one destination.
std::vector<u8> OpcodesTo(const std::vector<Bytes>& frames, u8 destination) {
    // Byte 1 of a frame holds the destination and byte 5 the opcode. The size check keeps byte 5
    // from being read in a frame of five bytes or fewer. The order of arrival is kept, which the
    // tests need when they look at the last opcodes.
    std::vector<u8> opcodes;
    for (const Bytes& frame : frames)
        if (frame.size() > 5 && frame[1] == destination) opcodes.push_back(frame[5]);
    return opcodes;
}

// The dialog as the user meets it: shown, a path typed, "Start Update" clicked; it also notes
// whether the window vanished while its handler still ran.
struct Session {
    CSoftwareUpdateDlg dialog;
    // Once set this stays set, so a window that vanished for a moment and came back is still
    // noticed.
    bool hiddenWhileRunning = false;
    bool running = false;

    // The callback keeps the address of this session, so a session must stay where it was built.
    explicit Session(ToolRig& rig) {
        dialog.show();
        rig.afterEachMessage = [this] {
            if (running && !dialog.isVisible()) hiddenWhileRunning = true;
        };
    }
    QPushButton* Button(const char* name) { return Child<QPushButton>(dialog, name); }
    // Types key by key, so the edit field reports its changes as it does for a user and the start
    // button becomes enabled.
    void TypePath(const QString& path) { QTest::keyClicks(Child<QLineEdit>(dialog, "filePath"), path); }
    void ClickStart() {
        // mouseClick delivers the click directly and returns after the button's handler has, so
        // the flag is true for just the time the update runs.
        running = true;
        QTest::mouseClick(Button("startUpdate"), Qt::LeftButton);
        running = false;
    }
    // The dialog ends as rejected after a successful update too, so this tells that it has ended,
    // not how the transfer went.
    bool Ended() const { return !dialog.isVisible() && dialog.result() == QDialog::Rejected; }
};

} // namespace

class SoftwareUpdateDlgTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Gives an empty path if the file could not be written. The name matters as much as the
    // content: the hexadecimal digits before the extension are the value sent at the end of the
    // download, so 41-9386_C0DE.BIN gives 0xC0DE.
    QString Firmware(const char* name, const Bytes& image) {
        const QString path = m_dir.filePath(QString::fromLatin1(name));
        return WriteFile(path.toStdString(), image) ? path : QString();
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void maintenanceControls_data() {
        QTest::addColumn<int>("maintenance");
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("registerOption");
        QTest::addColumn<bool>("clearSignature");
        // The clear button depends on the maintenance level alone. The register option needs that
        // level too, but stays hidden for type 11 even then.
        QTest::newRow("normal level") << 0 << 2 << false << false;
        QTest::newRow("maintenance level") << 1 << 2 << true << true;
        QTest::newRow("maintenance, UHF") << 1 << 11 << false << true;
    }
    void maintenanceControls() {
        QFETCH(int, maintenance);
        QFETCH(int, type);
        QFETCH(bool, registerOption);
        QFETCH(bool, clearSignature);
        DirectRig rig;
        QVERIFY(rig.Open(u8(type)));
        // The level is set before the session builds and shows the dialog.
        App().m_bMaintenance = u8(maintenance);
        Session session(rig);
        QCOMPARE(Child<QCheckBox>(session.dialog, "registerOption")->isVisible(), registerOption);
        QCOMPARE(session.Button("clearDeviceSignature")->isVisible(), clearSignature);
        // No path has been entered yet, so there is nothing to start.
        QVERIFY(!session.Button("startUpdate")->isEnabled());
        QCOMPARE(session.dialog.windowTitle(), QStringLiteral("Controller Software Update"));
    }

    void browseProposesTheTypesFiles_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("proposed");
        QTest::newRow("type 1") << 1 << "Vexa R-14 Firmware (41-9386_*.BIN)|41-9386_*.BIN||"
                                << "41-9386_*.BIN";
        QTest::newRow("type 3") << 3 << "Vexa R-21 Firmware (*.BIN)|*.BIN||"
                                << "*.BIN";
    }
    void browseProposesTheTypesFiles() {
        QFETCH(int, type);
        QFETCH(QString, filter);
        QFETCH(QString, proposed);
        DirectRig rig;
        QVERIFY(rig.Open(u8(type)));
        Session session(rig);
        // The answer has to be waiting before the click, because the file dialog is called while
        // the click is being handled.
        rig.shell.fileDialogAnswers = {"/tmp/chosen_0001.BIN"};
        QTest::mouseClick(session.Button("browse"), Qt::LeftButton);
        QCOMPARE(rig.shell.fileDialogs.size(), std::size_t(1));
        QCOMPARE(QString(rig.shell.fileDialogs[0].filter.GetString()), filter);
        QCOMPARE(QString(rig.shell.fileDialogs[0].proposed.GetString()), proposed);
        QCOMPARE(rig.shell.fileDialogs[0].defaultExtension, CString("BIN"));
        QCOMPARE(Child<QLineEdit>(session.dialog, "filePath")->text(),
                 QStringLiteral("/tmp/chosen_0001.BIN"));
        // The chosen file was never created: a path in the field is enough to enable the button,
        // and the file is examined only when the update starts.
        QVERIFY(session.Button("startUpdate")->isEnabled());
    }

    // Files that are refused before anything is sent; the dialog stays open for another try.
    void refusedFiles_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("box");
        QTest::newRow("missing") << 3 << "" << 0 << "The file %1 was not opened.";
        // The last eight characters are "_Z12.BIN", which give no hexadecimal number, while
        // "C0DE.BIN" would.
        QTest::newRow("no check value")
            << 3 << "fw_Z12.BIN" << 1000
            << "The file name %1 does not end in the firmware's check value (no "
               "hexadecimal number in its last eight characters). Nothing was sent.";
        QTest::newRow("empty") << 3 << "empty_0001.BIN" << 0 << "The file %1 is empty. Nothing was sent.";
        // 0xFFF is 4095, one byte less than the smallest size accepted.
        QTest::newRow("split too short")
            << 2 << "short_0001.BIN" << 0xFFF
            << "The file %1 is too short for this controller (4095 bytes; its download needs at least 4096). "
               "Nothing was sent.";
        // 0x10001 is 65537, one byte more than the loader takes.
        QTest::newRow("loader too long")
            << 1 << "long_0001.BIN" << 0x10001
            << "The file %1 is too long for this controller (65537 bytes; its loader takes at most 65536). "
               "Nothing was sent.";
        // Name and size are acceptable here; it is the controller type that is refused.
        QTest::newRow("no procedure")
            << 5 << "fw_0001.BIN" << 1000
            << "No software download is known for the Unknown Controller (controller "
               "type 5). Nothing was sent.";
    }
    void refusedFiles() {
        QFETCH(int, type);
        QFETCH(QString, name);
        QFETCH(int, size);
        QFETCH(QString, box);
        DirectRig rig;
        QVERIFY(rig.Open(u8(type)));
        // An empty name in the row stands for a file that is never written. The path used for it
        // still ends in a usable check value, so the missing file is the only reason for the
        // refusal.
        const QString path = name.isEmpty()
                                 ? m_dir.filePath("absent_0001.BIN")
                                 : Firmware(name.toLatin1().constData(), RandomImage(std::size_t(size), 1));
        QVERIFY(!path.isEmpty());
        Session session(rig);
        session.TypePath(path);
        QVERIFY(session.Button("startUpdate")->isEnabled());
        session.ClickStart();
        // The text for the unknown controller type has no %1, and QString::arg would print a
        // warning for it.
        const QString expected = box.contains("%1") ? box.arg(path) : box;
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{CString(expected.toStdString())});
        QVERIFY(rig.sim.ReceivedFrames().empty());
        QVERIFY(session.dialog.isVisible());
        QVERIFY(session.Button("startUpdate")->isEnabled());
    }

    // A controller on a COM port: no download mode, no healthy wait, "Update Complete."; the dialog
    // ends only once the handler that ran the transfer has returned.
    void comControllerWholeFile() {
        DirectRig rig;
        QVERIFY(rig.Open(3));
        const Bytes image = RandomImage(0x5321, 2);
        const QString path = Firmware("41-9386_C0DE.BIN", image);
        Session session(rig);
        session.TypePath(path);
        session.ClickStart();
        // This controller receives the image unchanged, unlike the one in
        // behindGatewayWithRegisters, which receives the split form.
        QVERIFY(rig.sim.State().download.stream == image);
        QCOMPARE(rig.sim.State().download.finalizeValue, 0xC0DEu);
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Update Complete."});
        QVERIFY(!session.hiddenWhileRunning);
        QVERIFY(session.Ended());
        // The connection outlives the dialog, so it must be left with the default timeout and wait
        // mode for the messages that follow.
        QCOMPARE(rig.Connection().m_dResponseTimeout, kDefaultResponseTimeout);
        QCOMPARE(rig.Connection().m_nWaitMode, u8(WAIT_RESPONSE));
    }

    void clearDeviceSignature() {
        // Each outcome gets its own rig, so the messages and clear codes of the first do not count
        // in the second.
        for (bool answered : {true, false}) {
            DirectRig rig;
            QVERIFY(rig.Open(2));
            App().m_bMaintenance = 1;
            // Makes the simulated controller leave the clear of block 125 unanswered.
            if (!answered) rig.sim.Update([](SimControllerState& s) { s.download.ignoreClearCode = 125; });
            Session session(rig);
            QTest::mouseClick(session.Button("clearDeviceSignature"), Qt::LeftButton);
            // One clear is recorded in both cases, so an unanswered one is not repeated, whereas a
            // refused block is tried ten times.
            QCOMPARE(rig.sim.State().download.clearCodes, std::vector<int>{125});
            QCOMPARE(session.dialog.m_strStatus, CString("Clearing flash block 125"));
            QCOMPARE(rig.shell.messageBoxes, answered
                                                 ? std::vector<CString>{}
                                                 : std::vector<CString>{"Failure Initializing Signature"});
            // Clearing the signature leaves the dialog open, unlike an update that has run.
            QVERIFY(session.dialog.isVisible());
        }
    }

    // A controller behind the gateway, at the maintenance level with the register option: download
    // mode around the split download, the healthy report, then the registers restored and saved.
    void behindGatewayWithRegisters() {
        GatewayRig rig;
        QVERIFY(rig.Open());
        // The dialog works on the current node, so this is set before the session is created.
        g_pCurrentNode = &rig.Node(1);
        App().m_bMaintenance = 1;
        const Bytes image = RandomImage(0x7050, 3);
        const QString path = Firmware("node1_00AB.BIN", image);
        Session session(rig);
        Child<QCheckBox>(session.dialog, "registerOption")->setChecked(true);
        session.TypePath(path);
        session.ClickStart();

        // A single copy of the state, so that the checks below all look at the same moment.
        const SimGatewayState state = rig.sim.State();
        QVERIFY(state.nodes[1].controller.state.download.stream == SplitStream(image));
        QCOMPARE(state.nodes[1].controller.state.download.finalizeValue, 0xABu);
        // Zero means that no node is in download mode any more.
        QCOMPARE(state.downloadModeNode, u8(0));
        const std::vector<u8> toGateway = OpcodesTo(rig.sim.ReceivedFrames(), kGatewayNodeAddress);
        // The whole list is compared, so a second begin or a missing end would fail as well.
        QCOMPARE(toGateway, (std::vector<u8>{kBeginDownloadMode, kEndDownloadMode}));
        QCOMPARE(rig.sim.ReceivedFrames().front()[9], u8(1)); // Begin Download Mode names node 1
        const std::vector<u8> toNode = OpcodesTo(rig.sim.ReceivedFrames(), 1);
        // The last three frames to the node follow its download. Restoring comes before saving,
        // since a save sent first would keep the old registers.
        const std::vector<u8> tail(toNode.end() - 3, toNode.end());
        QCOMPARE(tail, (std::vector<u8>{0x38, 0x7F, 0x7E})); // info, restore, save
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Update Complete, and registers defaulted"});
        QCOMPARE(session.dialog.m_strStatus, CString("Update Complete"));
        QVERIFY(session.Ended());
        QCOMPARE(rig.Connection().m_dResponseTimeout, kDefaultResponseTimeout);
    }

    // The gateway never reports the controller healthy: the registers are left alone.
    void noHealthyReport() {
        GatewayRig rig;
        QVERIFY(rig.Open());
        // The download itself succeeds; only the healthy report afterwards is withheld.
        rig.sim.Update([](SimGatewayState& s) { s.healthyAfterDownload = false; });
        g_pCurrentNode = &rig.Node(2);
        App().m_bMaintenance = 1;
        Session session(rig);
        Child<QCheckBox>(session.dialog, "registerOption")->setChecked(true);
        session.TypePath(Firmware("node2_0002.BIN", RandomImage(0x7000, 4)));
        session.ClickStart();
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Controller did not report back as Healthy"});
        // 0x0A is the finalize. The info, restore and save frames that follow in
        // behindGatewayWithRegisters must not be sent here, although the register option is
        // ticked.
        QCOMPARE(OpcodesTo(rig.sim.ReceivedFrames(), 2).back(), u8(0x0A)); // nothing after the finalize
        QVERIFY(session.Ended());
        QCOMPARE(rig.Connection().m_dResponseTimeout, kDefaultResponseTimeout);
    }

    // A block the controller refuses, or leaves unanswered: ten tries, the procedure's message, the
    // gateway back in normal mode.
    void refusedBlockBehindGateway_data() {
        QTest::addColumn<bool>("answered");
        QTest::newRow("refused") << true;
        QTest::newRow("unanswered") << false;
    }
    void refusedBlockBehindGateway() {
        QFETCH(bool, answered);
        GatewayRig rig;
        QVERIFY(rig.Open());
        rig.sim.Update([answered](SimGatewayState& s) {
            // Each row sets one of the two fields: the controller either refuses block 3 or keeps
            // silent about it.
            SimDownload& download = s.nodes[1].controller.state.download;
            (answered ? download.refuseBlock : download.ignoreBlock) = 3;
        });
        g_pCurrentNode = &rig.Node(1);
        Session session(rig);
        session.TypePath(Firmware("node1_0001.BIN", RandomImage(0x7800, 5)));
        session.ClickStart();
        // Refusal and silence lead to the same message, so the user cannot tell them apart from
        // this box.
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Download Failure at Address    180."});
        QCOMPARE(rig.sim.State().downloadModeNode, u8(0));
        // An incomplete image must not be finalized.
        QCOMPARE(rig.sim.State().nodes[1].controller.state.download.finalizeCount, 0);
        // Blocks count from zero, so blocks 0, 1 and 2 go through with one frame each and block 3
        // is sent ten times: 13 frames in all.
        QCOMPARE(rig.sim.State().nodes[1].controller.state.download.blockFrames, 3 + 10);
        QVERIFY(!session.hiddenWhileRunning);
        QVERIFY(session.Ended());
        QCOMPARE(rig.Connection().m_nWaitMode, u8(WAIT_RESPONSE));
        QCOMPARE(rig.Connection().m_dResponseTimeout, kDefaultResponseTimeout);
    }

    // Cancel and the window's close in the middle of the blocks: the transfer stops, the gateway
    // leaves download mode, and the dialog ends after the handler has returned.
    void cancelMidTransfer_data() {
        QTest::addColumn<bool>("closeWindow");
        QTest::newRow("Cancel") << false;
        QTest::newRow("window close") << true;
    }
    void cancelMidTransfer() {
        QFETCH(bool, closeWindow);
        GatewayRig rig;
        QVERIFY(rig.Open());
        g_pCurrentNode = &rig.Node(1);
        Session session(rig);
        session.TypePath(Firmware("node1_0003.BIN", RandomImage(0x9000, 6)));
        bool pulled = false;
        // This replaces the callback set by Session, so the visibility check is repeated here. It
        // runs while ClickStart is still waiting for the start handler, which is how the cancel
        // lands in the middle of the transfer.
        rig.afterEachMessage = [&] {
            if (!session.dialog.isVisible()) session.hiddenWhileRunning = true;
            // Begin Download Mode, the clear, then ten blocks.
            if (pulled || rig.sim.FrameCount() < 12) return;
            // Messages still follow the cancel, such as the one that ends download mode, and they
            // call this again. The flag is set first so that the dialog is cancelled only once.
            pulled = true;
            if (closeWindow)
                session.dialog.close();
            else
                QTest::mouseClick(session.Button("cancel"), Qt::LeftButton);
        };
        session.ClickStart();
        // Shows that the cancel really took place and that the checks below are about it.
        QVERIFY(pulled);
        const SimGatewayState state = rig.sim.State();
        // About ten blocks were out when the cancel came. The limit of 15 leaves room for a few
        // more but not for the rest of the image.
        QVERIFY(state.nodes[1].controller.state.download.acceptedBlocks < 15);
        QCOMPARE(state.nodes[1].controller.state.download.finalizeCount, 0);
        QCOMPARE(state.downloadModeNode, u8(0));
        QVERIFY(!session.hiddenWhileRunning);
        QVERIFY(session.Ended());
        QCOMPARE(rig.Connection().m_nWaitMode, u8(WAIT_RESPONSE));
        QCOMPARE(rig.Connection().m_dResponseTimeout, kDefaultResponseTimeout);
    }

    // A node at address 31 runs only its loader: no healthy wait, no registers, "Update Complete.".
    void loaderOnlyNode() {
        GatewayRig rig;
        QVERIFY(rig.Open());
        // Node 31 has to be made present first. The healthy report is switched off as a trap: if
        // the dialog waited for it, the box would report the failure seen in noHealthyReport.
        rig.sim.Update([](SimGatewayState& s) {
            s.nodes[31].present = true;
            s.healthyAfterDownload = false;
        });
        CNode& node = rig.Node(31);
        node.m_config.m_nControllerType = 2; // version 0.0: the loader alone, so the whole file
        g_pCurrentNode = &node;
        App().m_bMaintenance = 1;
        const Bytes image = RandomImage(0x2100, 7);
        Session session(rig);
        // Ticked although it must have no effect: the box below says nothing about registers.
        Child<QCheckBox>(session.dialog, "registerOption")->setChecked(true);
        session.TypePath(Firmware("loader_0031.BIN", image));
        session.ClickStart();
        // The node receives the plain image and not its split form.
        QVERIFY(rig.sim.State().nodes[31].controller.state.download.stream == image);
        QCOMPARE(rig.shell.messageBoxes, std::vector<CString>{"Update Complete."});
        QVERIFY(session.Ended());
    }
};

// Starts a full QApplication, which the dialog's widgets need.
QTEST_MAIN(SoftwareUpdateDlgTest)
#include "software_update_dlg_test.moc"
