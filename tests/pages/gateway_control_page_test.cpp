// The gateway and hub Control page through its widgets against the simulated gateway on loopback
// TCP: each command and its acknowledgement, the subnet baud rate, the two reinitialisations with
// their confirmations and what the tree and pages show after them.
#include "pages/gateway_hub_control_page.h"
#include "tests/pages/gateway_page_bench.h"

#include <QComboBox>
#include <QPushButton>
#include <QtTest>

using namespace page_test;

namespace {

// Can be called again after the page was left, which counts as a new showing and lets the page set
// up its controls afresh.
GatewayHubControlPage& ShowControlPage(GatewayPageBench& bench) {
    return bench.ShowPage<GatewayHubControlPage>(PageId::GatewayHubControl);
}

// A box that was never shown gives an empty string, so the comparison fails with a readable
// message and the vector is not read past its end.
QString BoxText(const RecordingShell& shell, std::size_t index) {
    return index < shell.messageBoxes.size() ? QString::fromLatin1(shell.messageBoxes[index].GetString())
                                             : QString();
}

// Captions are kept in a map keyed by the box's index, and an index without an entry yields an
// empty string.
QString BoxCaption(const RecordingShell& shell, std::size_t index) {
    auto found = shell.messageBoxCaptions.find(index);
    return found == shell.messageBoxCaptions.end() ? QString()
                                                   : QString::fromLatin1(found->second.GetString());
}

const QString kReinitializeQuestion = "Are you sure you want to reinitialize the Gateway/Hub? All "
                                      "configuration information will reset to default, "
                                      "including all controllers' configurations, macros and triggers.";
const QString kReinitializeNodeQuestion = "Are you sure you want to reinitialize this controller? All "
                                          "configuration information will reset to default, "
                                          "including all configuration settings, macros and triggers.";

} // namespace

// Every test builds its own bench, as some need the simulator altered before the link opens and
// others work offline with records they fill in by hand. Lambdas hooked into the bench run while a
// page handler waits for a reply, which is how the tests change or remove a device in the middle
// of a command.
class GatewayControlPageTest : public QObject {
    Q_OBJECT

private slots:
    // All commands go over one connection. Each must send a single frame, log its acknowledgement
    // and leave the gateway marked as responding.
    void eachCommandIsSentAndAcknowledged() {
        struct Case {
            const char* button;
            u8 opcode;
            int param; // P0, or -1 when the command has none
            const char* response;
        };
        const Case cases[] = {
            {"startSubnet", 0x70, -1, "Start Subnet Complete"},
            {"reset", 0x79, -1, "Clear Pending Responses Complete"},
            {"startIdScanning", 0x7B, 1, "Set Inactive ID Scanning Mode Complete"},
            {"stopIdScanning", 0x7B, 0, "Set Inactive ID Scanning Mode Complete"},
        };
        GatewayPageBench bench;
        // Start Subnet is disabled while bit 0 of the switches is set, so the switches are cleared
        // before connecting to keep the button clickable.
        bench.Sim(17).Update([](SimGatewayState& s) { s.switches = 0; });
        QVERIFY(bench.Connect(17));
        GatewayHubControlPage& page = ShowControlPage(bench);
        for (const Case& c : cases) {
            // The two scanning commands share opcode 0x7B; without dropping the earlier frames the
            // last case would count two of them.
            bench.Forget();
            Click(&page, c.button);
            const auto frames = bench.GatewayFrames(c.opcode);
            QVERIFY2(frames.size() == 1, c.button);
            if (c.param >= 0) QCOMPARE(Param(frames[0], 0), u8(c.param));
            QVERIFY2(bench.Logged(LOG_RESPONSE, c.response), c.button);
            QVERIFY2(bench.Gateway().m_bResponding, c.button);
            // P0 is also followed into the device: 1 must turn the scanning mode on and 0 must
            // turn it off.
            if (c.param >= 0) QCOMPARE(bench.gateway->State().inactiveIdScanning, c.param == 1);
        }
    }

    void startSubnetFollowsRunModeEachTimeThePageShows() {
        GatewayPageBench bench;
        bench.ConnectOffline(17);
        // Bit 0 is run mode and disables the button. The later value 0x02 sets a different bit,
        // which shows that the button depends on bit 0 and not on the switches being zero.
        bench.Gateway().m_nSwitches = 0x01;
        GatewayHubControlPage& page = ShowControlPage(bench);
        QVERIFY(!Find<QPushButton>(&page, "startSubnet")->isEnabled());
        bench.Gateway().m_nSwitches = 0x02;
        // The page reads the switches when it is shown, so it has to be left and shown again
        // before the new value can take effect.
        bench.Leave();
        ShowControlPage(bench);
        QVERIFY(Find<QPushButton>(&page, "startSubnet")->isEnabled());
    }

    // The record keeps a rate only once the device took it; the list then shows what the record holds.
    void subnetBaudIsKeptOnlyWhenAcknowledged() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(17));
        GatewayHubControlPage& page = ShowControlPage(bench);
        QCOMPARE(TextOf(&page, "subnetBaud"), QStringLiteral("115200"));

        // A reply handled during the wait rewrites the list; what was chosen is sent and kept.
        bool refreshed = false;
        // Runs during the handler's wait and acts once, as soon as the baud command has gone out.
        // It puts code 1 in the record and redraws the list, so a handler that read the list again
        // after the wait would keep 1 and not the chosen 3.
        bench.onPump = [&] {
            if (refreshed || bench.GatewayFrames(0x2C).empty()) return;
            refreshed = true;
            bench.Gateway().m_nSubnetSpeed = 1;
            page.RefreshFromNode();
        };
        Choose(&page, "subnetBaud", 3);
        Click(&page, "setSubnetBaud");
        bench.onPump = nullptr;
        QVERIFY(refreshed);
        // The codes 0 to 4 stand for 9600, 19200, 38400, 57600 and 115200, in the order of the
        // list, so entry 3 is sent as 3 and shown as 57600.
        QCOMPARE(Param(bench.GatewayFrames(0x2C).at(0), 0), u8(3));
        QCOMPARE(bench.gateway->State().subnetBaud, u8(3));
        QCOMPARE(bench.Gateway().m_nSubnetSpeed, u8(3));
        QCOMPARE(TextOf(&page, "subnetBaud"), QStringLiteral("57600"));

        // The simulator now rejects the command. The frame count rises to 2 because the first one
        // was not forgotten, but the record stays at 3 and the list goes back from 9600 to 57600.
        bench.gateway->AnswerWithError(0x2C, SimGatewayError::kInvalidParameter);
        Choose(&page, "subnetBaud", 0);
        Click(&page, "setSubnetBaud");
        QCOMPARE(int(bench.GatewayFrames(0x2C).size()), 2);
        QCOMPARE(bench.Gateway().m_nSubnetSpeed, u8(3));
        QCOMPARE(TextOf(&page, "subnetBaud"), QStringLiteral("57600"));

        // No rate outside the five is ever sent.
        bench.Gateway().m_nSubnetSpeed = 9;
        page.RefreshFromNode();
        // Code 9 matches no entry, so nothing is selected, which Qt reports as index -1. The click
        // must then prompt, as -1 is not a rate that could be sent.
        QCOMPARE(Find<QComboBox>(&page, "subnetBaud")->currentIndex(), -1);
        bench.Forget();
        Click(&page, "setSubnetBaud");
        QVERIFY(bench.GatewayFrames(0x2C).empty());
        QCOMPARE(BoxText(bench.shell, 0), QStringLiteral("Please select a baud rate."));
    }

    // Reinitialize asks first; after Yes the subnet records are inactive and the gateway's record
    // defaulted at once, and once the device's answer has read it again the tree and the pages show
    // what was read.
    void reinitializeAsksAndTheViewsFollowTheReread() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(17));
        GatewayHubControlPage& page = ShowControlPage(bench);
        QCOMPARE(bench.Device().m_aNodes[1].m_nStatus, u8(NODE_HEALTHY));

        // Only the first question has a scripted answer. The second click below finds none left
        // and goes ahead.
        bench.shell.messageBoxAnswers = {IDNO};
        Click(&page, "reinitialize");
        QCOMPARE(BoxText(bench.shell, 0), kReinitializeQuestion);
        QCOMPARE(BoxCaption(bench.shell, 0), QStringLiteral("Gateway/Hub Reinitialize"));
        QVERIFY(bench.gateway->ReceivedFrames().empty());
        QCOMPARE(bench.Device().m_aNodes[1].m_nStatus, u8(NODE_HEALTHY));
        QVERIFY(bench.Gateway().m_strName == "Sim Gateway");

        // Changed after the connection has read the old name, so three names tell the stages
        // apart: "Sim Gateway" is the record before, "Unnamed Node" the local default and
        // "Defaulted" what the device reports on the reread.
        bench.gateway->Update([](SimGatewayState& s) { s.name = "Defaulted"; });
        // Holds copies of what the tree would show at one rebuild, since the records have moved on
        // by the time the test can look at them.
        struct Seen {
            u8 node1Status;
            CString name;
            u8 subnetSpeed;
        };
        std::vector<Seen> rebuilds;
        bench.shell.onRebuildTree = [&] {
            rebuilds.push_back({bench.Device().m_aNodes[1].m_nStatus, bench.Gateway().m_strName,
                                bench.Gateway().m_nSubnetSpeed});
        };
        // Empties the recorded boxes as well, so the question of this click is box 0 and the
        // closing notice is box 1, as the wait and the text check below expect.
        bench.Forget();
        Click(&page, "reinitialize");
        // At once, before the device answers.
        QVERIFY(!rebuilds.empty());
        // The first rebuild happens inside the click, so it shows the local defaults before any
        // reply has been handled.
        QCOMPARE(rebuilds.front().node1Status, u8(NODE_INACTIVE));
        QVERIFY(rebuilds.front().name == "Unnamed Node");
        for (u8 address = 1; address < kGatewayNodeAddress; ++address)
            QCOMPARE(bench.Device().m_aNodes[address].m_nStatus, u8(NODE_INACTIVE));

        // The replies are handled by the event loop after the click has returned. The closing
        // notice marks the end of the sequence, and Settle then lets the remaining work finish.
        QVERIFY(bench.loop->RunUntil([&] { return bench.shell.messageBoxes.size() >= 2; }, 30.0));
        bench.Settle();
        bench.shell.onRebuildTree = nullptr;
        QCOMPARE(bench.gateway->State().initializeCount, 1);
        // The exact order matters: the reinitialize command first, then the subnet rate with P0 =
        // 0, and last the six reads that refill the gateway's record.
        QCOMPARE(bench.GatewayOpcodes(), (std::vector<u8>{0x60, 0x2C, 0x10, 0x11, 0x12, 0x16, 0x15, 0x1C}));
        QCOMPARE(Param(bench.GatewayFrames(0x2C).at(0), 0), u8(0));
        QCOMPARE(BoxText(bench.shell, 1),
                 QStringLiteral(
                     "The Gateway and RFID controller configurations have been reinitialized. Please cycle "
                     "power to the entire network, including RFID controllers, to ensure that the Gateway "
                     "and all controllers are initialized correctly. \n\nThe first power-up may take a "
                     "several minutes to complete all configurations."));
        QVERIFY(bench.Logged(0, "# Gateway and all controller configurations defaulted"));
        // The last rebuild came after every read.
        QVERIFY(rebuilds.size() >= 2);
        QCOMPARE(rebuilds.back().node1Status, u8(NODE_INACTIVE));
        QVERIFY(rebuilds.back().name == "Defaulted");
        // Code 0 was sent with 0x2C and then read back, which is why the list below shows 9600.
        QCOMPARE(rebuilds.back().subnetSpeed, u8(0));
        QCOMPARE(TextOf(&page, "subnetBaud"), QStringLiteral("9600"));
    }

    void reinitializeNodeTakesOnlySubnetNodes_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prompt");
        const QString range = "Please enter an integer between 1 and 31.";
        QTest::newRow("zero") << "0" << range;
        QTest::newRow("the gateway's own address") << "32" << range;
        // Cut down to a byte, 258 would become 2 and default the wrong node. The range therefore
        // has to be checked on the full number.
        QTest::newRow("beyond a byte") << "258" << range;
        QTest::newRow("negative") << "-1" << range;
        QTest::newRow("not a number") << "x"
                                      << "Please enter an integer.";
    }

    // A number the device has no subnet node record for is refused before anything is asked or sent.
    void reinitializeNodeTakesOnlySubnetNodes() {
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        GatewayPageBench bench;
        bench.ConnectOffline(17);
        GatewayHubControlPage& page = ShowControlPage(bench);
        // Node 2 gets a name of its own because it is the one that "258" would hit if it were
        // truncated. The name must still be there at the end.
        bench.Device().m_aNodes[2].m_strName = "Station 2";
        Type(&page, "nodeId", typed);
        Click(&page, "reinitializeNode");
        QCOMPARE(bench.shell.messageBoxes.size(), std::size_t(1));
        QCOMPARE(BoxText(bench.shell, 0), prompt);
        // After the prompt the focus is back in the field, ready for the number to be corrected.
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(&page, "nodeId"));
        // There is no simulator behind an offline device, so the check is made on the commands the
        // program issued.
        QVERIFY(bench.Commands().empty());
        QVERIFY(bench.Device().m_aNodes[2].m_strName == "Station 2");
    }

    void reinitializeNodeAsksThenDefaultsTheNode() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(17));
        GatewayHubControlPage& page = ShowControlPage(bench);
        // A reference into the device's node array, so the checks below see changes to the record
        // without fetching it again.
        CNode& node2 = bench.Device().m_aNodes[2];
        QVERIFY(node2.m_strName == "Sim Node 2");
        Type(&page, "nodeId", "2");

        bench.shell.messageBoxAnswers = {IDNO};
        Click(&page, "reinitializeNode");
        QCOMPARE(BoxText(bench.shell, 0), kReinitializeNodeQuestion);
        QCOMPARE(BoxCaption(bench.shell, 0), QStringLiteral("Controller Reinitialize"));
        QVERIFY(bench.gateway->ReceivedFrames().empty());
        QVERIFY(node2.m_strName == "Sim Node 2");

        bench.Forget();
        Click(&page, "reinitializeNode");
        QCOMPARE(int(bench.FramesTo(2, 0x53).size()), 1);
        // The answer marks the node as responding, while its status becomes inactive along with
        // the other defaults.
        QVERIFY(node2.m_bResponding);
        QVERIFY(node2.m_strName == "Unnamed Node");
        QCOMPARE(node2.m_nStatus, u8(NODE_INACTIVE));
        QVERIFY(bench.shell.treeRebuilds > 0);
        // The neighbouring record proves that only the node asked for was defaulted.
        QVERIFY(bench.Device().m_aNodes[1].m_strName == "Sim Node 1");
        QCOMPARE(bench.Device().m_aNodes[1].m_nStatus, u8(NODE_HEALTHY));
    }

    // A device given up while Reinitialize Node waits keeps its records as they were.
    void reinitializeNodeLeavesAFreedSlotAlone() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(17));
        GatewayHubControlPage& page = ShowControlPage(bench);
        Type(&page, "nodeId", "2");
        bool removed = false;
        // Waits until node 2's reply to 0x53 is in and then removes the device, while the handler
        // is still inside its wait. When the handler resumes it must notice this before it writes
        // defaults into the slot.
        bench.onPump = [&] {
            const CNode& node2 = bench.Device().m_aNodes[2];
            if (removed || !node2.m_bResponse || node2.m_nLastOpcode != 0x53) return;
            removed = true;
            bench.shell.RemoveDevice(&bench.Device());
        };
        Click(&page, "reinitializeNode");
        bench.onPump = nullptr;
        QVERIFY(removed);
        QVERIFY(bench.Device().m_aNodes[2].m_strName == "Sim Node 2");
        // A successful reinitialize rebuilds the tree, so zero rebuilds shows that the handler
        // stopped right after its wait.
        QCOMPARE(bench.shell.treeRebuilds, 0);
    }

    void updateSoftwareOpensTheDialogButOnTheProfibusGateway() {
        for (u8 kind : {13, 14, 15, 16, 17, 18, 19}) {
            GatewayPageBench bench;
            bench.ConnectOffline(kind);
            GatewayHubControlPage& page = ShowControlPage(bench);
            int dialogs = 0;
            // Stands in for the real dialog, which would wait for a user. It counts its calls and
            // checks that the page is passed as the parent.
            page.m_runUpdateDialog = [&](QWidget* parent) {
                ++dialogs;
                QCOMPARE(parent, static_cast<QWidget*>(&page));
            };
            Click(&page, "updateSoftware");
            // The real function is put back before the counter captured by reference goes out of
            // scope at the end of this pass.
            page.m_runUpdateDialog = RunGatewayUpdateDialog;
            // Kind 16 shows one message box in place of the dialog; the other kinds open the
            // dialog once and show no box.
            QCOMPARE(dialogs, kind == 16 ? 0 : 1);
            QCOMPARE(bench.shell.messageBoxes.size(), std::size_t(kind == 16 ? 1 : 0));
            if (kind == 16)
                QCOMPARE(BoxText(bench.shell, 0),
                         QStringLiteral("This feature is not implemented for NGA PBS"));
        }
    }
};

QTEST_MAIN(GatewayControlPageTest)
#include "gateway_control_page_test.moc"
