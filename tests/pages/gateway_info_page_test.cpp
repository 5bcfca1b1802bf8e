// The gateway and hub information pages through their widgets against the simulated gateway: the
// COM gateways on a pseudo-terminal, the TCP gateways and hubs on loopback TCP.
#include "pages/devicenet_gateway_hub_info_page.h"
#include "pages/gateway_hub_control_page.h"
#include "pages/gateway_hub_info_page.h"
#include "pages/profibus_gateway_info_page.h"
#include "pages/serial_gateway_hub_info_page.h"
#include "platform/ctime.h"
#include "tests/pages/gateway_page_bench.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace page_test;

namespace {

// Kinds 15, 17, 18 and 19 have no case of their own and share the network page through the
// default.
PageId InfoPageOf(u8 kind) {
    switch (kind) {
    case 13: return PageId::SerialGatewayHubInfo;
    case 14: return PageId::DevicenetGatewayHubInfo;
    case 16: return PageId::ProfibusGatewayInfo;
    default: return PageId::GatewayHubInfo;
    }
}

// Returns the base class, so one test body can drive the pages of all families by the names of
// their controls.
CGatewayInfoPage& ShowInfoPage(GatewayPageBench& bench, u8 kind) {
    return bench.ShowPage<CGatewayInfoPage>(InfoPageOf(kind));
}

// Reads bytes 14 and 15 with the high byte first, so 01 FE gives 0x01FE. A frame too short to hold
// them gives 0, which matches none of the masks expected here.
u16 DataWord(const std::vector<u8>& frame) {
    return frame.size() >= 16 ? u16(frame[14] << 8 | frame[15]) : 0;
}

// A missing button gives an empty string, so the test fails on the comparison and does not crash
// on a null pointer.
QString ButtonText(QWidget* page, const char* name) {
    auto* button = Find<QPushButton>(page, name);
    return button ? button->text() : QString();
}

// A node record as the gateway replies leave it.
CNode InfoNode(u8 kind, u8 switches, u8 subnetSpeed, u8 errorCode) {
    CNode node;
    node.m_nKind = kind;
    node.m_strSoftwareVersion = "NGA v3.1";
    node.m_nSwitches = switches;
    node.m_nSubnetSpeed = subnetSpeed;
    node.m_strGatewayTime = "03/04/2025 10:11:12";
    // All the error fields follow from errorCode. With 0 they hold the "No Error" texts, node 0
    // and time 0:00:00; with any other code they describe a timeout of node 3.
    node.m_nGatewayErrorCode = errorCode;
    node.m_nGatewayErrorNode = errorCode ? 3 : 0;
    node.m_strGatewayErrorCodeText = errorCode ? "Subnet Timeout" : "No Error";
    node.m_strGatewayErrorText = errorCode ? "Node 3 timed out" : "No Error";
    node.m_strGatewayErrorTime = errorCode ? "1:02:03" : "0:00:00";
    return node;
}

} // namespace

// Tests that need replies connect to a simulator; those that only need a record or placeholders
// build a node by hand or stay offline. Many follow one value through three places, the control on
// the page, the node record and the simulator's state, because a setting may reach the record only
// after the device has accepted it.
class GatewayInfoPageTest : public QObject {
    Q_OBJECT

private slots:
    // The expected texts are compared whole, tabs and line breaks included, so a change of layout
    // in the info text has to be made here as well.
    void infoTextOfEachFamily_data() {
        QTest::addColumn<int>("family");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("switches");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("errorCode");
        QTest::addColumn<QString>("text");
        // Three empty lines come first so that this block is four lines long, just like the one
        // with an error, and the text keeps its height.
        const QString noError = "\n\n\nLast Error Code:\t\tNo Error\n";
        const QString error = "Last Error Code:\t\t0x8A (Subnet Timeout)\nLast Error Node:\t\t3\n"
                              "Last Error Detail:\t\t\"Node 3 timed out\"\nLast Error Time:\t\t1:02:03\n";
        const QString head = "S/W Version:\t\tNGA v3.1\n";
        const QString clock = "Last Date and Time:\t03/04/2025 10:11:12\n";
        // Bit 0 of the switches is switch 1 and bit 2 is switch 3, so 0x01 reads On and Off. Speed
        // code 4 is 115200 baud.
        QTest::newRow("serial, run mode, no error")
            << int(GatewayInfoFamily::Serial) << 13 << 0x01 << 4 << 0
            << head + "Switch Settings: \t\tSwitch 1 (Run Mode)\t\tOn\n\t\t\tSwitch 3 (Unused)\t\tOff\n" +
                   "Subnet Speed:\t\t115200 Baud\n" + clock + noError;
        // 0x04 has only bit 2 set, so switch 1 is Off and switch 3 is On. For kinds 15 and 18
        // switch 3 is labelled "Reset IP", for 13 and 19 "Unused".
        QTest::newRow("industrial gateway, switch 3, an error")
            << int(GatewayInfoFamily::Network) << 15 << 0x04 << 0 << 0x8A
            << head + "Switch Settings: \t\tSwitch 1 (Run Mode)\t\tOff\n\t\t\tSwitch 3 (Reset IP)\t\tOn\n" +
                   "Subnet Speed:\t\t9600 Baud\n" + clock + error;
        QTest::newRow("industrial hub")
            << int(GatewayInfoFamily::Network) << 18 << 0x05 << 1 << 0
            << head + "Switch Settings: \t\tSwitch 1 (Run Mode)\t\tOn\n\t\t\tSwitch 3 (Reset IP)\t\tOn\n" +
                   "Subnet Speed:\t\t19200 Baud\n" + clock + noError;
        QTest::newRow("TCP/IP hub")
            << int(GatewayInfoFamily::Network) << 19 << 0x04 << 2 << 0
            << head + "Switch Settings: \t\tSwitch 1 (Run Mode)\t\tOff\n\t\t\tSwitch 3 (Unused)\t\tOn\n" +
                   "Subnet Speed:\t\t38400 Baud\n" + clock + noError;
        // Both switch bits are set here, so the missing lines are due to the family and not to the
        // switches being off.
        QTest::newRow("DeviceNet: no switch lines")
            << int(GatewayInfoFamily::DeviceNet) << 14 << 0x05 << 3 << 0x8A
            << head + "Subnet Speed:\t\t57600 Baud\n" + clock + error;
        // Codes 0 to 4 have a rate; any other is shown with its number, so that an odd value from
        // the device stays visible.
        QTest::newRow("Profibus, a speed beyond the five rates")
            << int(GatewayInfoFamily::Profibus) << 16 << 0x05 << 9 << 0
            << head + "Subnet Speed:\t\tUnknown (Baud Code=9)\n" + clock + noError;
    }

    void infoTextOfEachFamily() {
        QFETCH(int, family);
        QFETCH(int, kind);
        QFETCH(int, switches);
        QFETCH(int, speed);
        QFETCH(int, errorCode);
        QFETCH(QString, text);
        // The columns are int because QFETCH needs the very type named in addColumn; the values
        // are narrowed to bytes only here.
        const CNode node = InfoNode(u8(kind), u8(switches), u8(speed), u8(errorCode));
        // The text is built from a record and a family alone, so this test needs neither a page
        // nor a connection.
        const CString built = CGatewayInfoPage::BuildInfoText(node, GatewayInfoFamily(family));
        QCOMPARE(QString::fromLatin1(built.GetString()), text);
    }

    void pagesShowTheGatewayReplies_data() {
        QTest::addColumn<int>("kind");
        for (int kind : {13, 14, 16, 17, 18})
            QTest::newRow(qPrintable(QString("kind %1").arg(kind))) << kind;
    }

    // What "Get Info" and "Get Config" bring back fills every field of the page.
    void pagesShowTheGatewayReplies() {
        QFETCH(int, kind);
        GatewayPageBench bench;
        // The three rates get different codes, 2, 3 and 1, so a page that took its rate from the
        // wrong field would show it. The update comes before Connect, so start-up and the later
        // reads see the same values.
        bench.Sim(u8(kind)).Update([](SimGatewayState& s) {
            s.softwareVersion = "NGA-232 v2.0";
            s.name = "Line 4 Gateway";
            s.switches = 0x05;
            // Bits 0, 9 and 15 are set. The box checks below expect them as Node Healthy, Input
            // Set and Error Logging, and the COM pages show only the first of these.
            s.notificationMask = 0x8201;
            s.errors = {SimLoggedError{0x8A, 3, 1, 2, 3, "Node 3 timed out"}};
            s.subnetBaud = 2;
            s.serialBaud = 3;
            s.devicenetBaud = 1;
            s.devicenetMacId = 255;
            s.profibusAddress = 17;
            s.profibusInputSize = 32;
            s.profibusOutputSize = 16;
        });
        QVERIFY(bench.Connect(u8(kind)));
        CGatewayInfoPage& page = ShowInfoPage(bench, u8(kind));
        Click(&page, "getInfo");
        Click(&page, "getConfig");

        // Comparing with text built from the record proves only that the page shows its record.
        // The literal fragments that follow prove that the record holds what the device sent.
        const QString info = QString::fromLatin1(page.m_strInfoText.GetString());
        QCOMPARE(info, QString::fromLatin1(
                           CGatewayInfoPage::BuildInfoText(bench.Gateway(), page.Family()).GetString()));
        QVERIFY(info.startsWith("S/W Version:\t\tNGA-232 v2.0\n"));
        QVERIFY(info.contains("Subnet Speed:\t\t38400 Baud\n"));
        // The TCP start-up has set the clock.
        const auto clock = bench.gateway->State().time;
        // The year comes in two bytes, high byte first: 07 E9 is 7 * 256 + 233 = 2025. Month, day,
        // hour, minute and second follow, one byte each.
        QVERIFY(info.contains(QString::asprintf("Last Date and Time:\t%02d/%02d/%04d %02d:%02d:%02d\n",
                                                clock[2], clock[3], clock[0] << 8 | clock[1], clock[4],
                                                clock[5], clock[6])));
        QVERIFY(info.contains("Last Error Code:\t\t0x8A (Gateway Error 8A)\n"));
        QVERIFY(info.contains("Last Error Detail:\t\t\"Node 3 timed out\"\nLast Error Time:\t\t1:02:03\n"));
        // Of the kinds in this test, 13, 17 and 18 have switch lines. For 14 and 16 the same
        // comparisons require that the lines are absent.
        const bool switchLines = kind == 13 || kind >= 17;
        QCOMPARE(info.contains("Switch 1 (Run Mode)\t\tOn\n"), switchLines);
        QCOMPARE(info.contains(kind == 18 ? "Switch 3 (Reset IP)\t\tOn\n" : "Switch 3 (Unused)\t\tOn\n"),
                 switchLines);
        // The label shows the same lines.
        const QString shown = Find<QLabel>(&page, "infoText")->text();
        QVERIFY(shown.contains("Node 3 timed out") && shown.contains("38400 Baud"));

        QCOMPARE(TextOf(&page, "name"), QStringLiteral("Line 4 Gateway"));
        QVERIFY(IsChecked(&page, "notifyNodeHealthy"));
        QVERIFY(!IsChecked(&page, "notifyNodeHasProblem"));
        // Kinds 14 and 16 show the device's own code 3, which is 57600. Kind 13 stays at 115200
        // although its device reports the same code.
        if (IsComGatewayKind(u8(kind))) {
            // The serial page's "Get Config" leaves the rate the link was opened at.
            QCOMPARE(TextOf(&page, "serialBaud"),
                     kind == 13 ? QStringLiteral("115200") : QStringLiteral("57600"));
            QCOMPARE(ButtonText(&page, "closeCom"), QStringLiteral("Close Com"));
        } else {
            QVERIFY(IsChecked(&page, "notifyInputSet"));
            QVERIFY(IsChecked(&page, "notifyErrorLogging"));
            // The box is hidden but still ticked, as it carries bit 15 of the mask from the read
            // to the next send.
            QVERIFY(!Find<QWidget>(&page, "notifyErrorLogging")->isVisible());
            // Of the kinds tested, only the hub, kind 18, may use the boxes in this group.
            QCOMPARE(Find<QGroupBox>(&page, "hubOnlyGroup")->isEnabled(), kind == 18);
            QCOMPARE(ButtonText(&page, "disconnect"), QStringLiteral("Disconnect"));
        }
        if (kind == 14) {
            QCOMPARE(TextOf(&page, "macId"), QStringLiteral("Default"));
            QCOMPARE(TextOf(&page, "devicenetBaud"), QStringLiteral("250K"));
        }
        if (kind == 16) {
            QCOMPARE(TextOf(&page, "stationId"), QStringLiteral("17"));
            QCOMPARE(TextOf(&page, "inputSize"), QStringLiteral("32"));
            QCOMPARE(TextOf(&page, "outputSize"), QStringLiteral("16"));
        }
    }

    // The COM pages send the nine-box mask only when it changed, which also clears bits 9..15; the
    // network page sends its thirteen boxes and "Error Logging" every time.
    void notificationChoicesAreSentAndReadBack() {
        {
            GatewayPageBench bench;
            QVERIFY(bench.Connect(13));
            CGatewayInfoPage& page = ShowInfoPage(bench, 13);
            Click(&page, "getConfig");
            // The simulator starts with all nine boxes on, which is 0x01FF. Clearing Node Healthy,
            // bit 0, leaves the 0x01FE expected below.
            QVERIFY(IsChecked(&page, "notifyNodeHealthy") && IsChecked(&page, "notifyNoTagPresent"));
            Click(&page, "notifyNodeHealthy");
            Click(&page, "setConfig");
            QCOMPARE(int(bench.GatewayFrames(0x24).size()), 1);
            QCOMPARE(DataWord(bench.GatewayFrames(0x24)[0]), u16(0x01FE));
            QCOMPARE(bench.gateway->State().notificationMask, u16(0x01FE));
            Click(&page, "getConfig");
            QCOMPARE(bench.Gateway().m_wNotificationMask, u16(0x01FE));
            QVERIFY(!IsChecked(&page, "notifyNodeHealthy"));
            // The frames have not been forgotten, so a count still at 1 means that this second Set
            // Config sent no mask.
            Click(&page, "setConfig");
            QCOMPARE(int(bench.GatewayFrames(0x24).size()), 1);
        }
        {
            GatewayPageBench bench;
            bench.Sim(18).Update([](SimGatewayState& s) { s.notificationMask = 0x8201; });
            QVERIFY(bench.Connect(18));
            CGatewayInfoPage& page = ShowInfoPage(bench, 18);
            Click(&page, "getConfig");
            // Output Cleared is bit 12, so 0x8201 becomes 0x9201. Bit 15 has to survive although
            // its box cannot be seen.
            Click(&page, "notifyOutputCleared");
            Click(&page, "setConfig");
            Click(&page, "setConfig");
            const auto frames = bench.GatewayFrames(0x24);
            QCOMPARE(int(frames.size()), 2);
            QCOMPARE(DataWord(frames[0]), u16(0x9201));
            QCOMPARE(DataWord(frames[1]), u16(0x9201));
            QCOMPARE(bench.gateway->State().notificationMask, u16(0x9201));
        }
    }

    void renameSetClockAndClearErrorHistory() {
        GatewayPageBench bench;
        bench.Sim(13).Update([](SimGatewayState& s) {
            s.errors = {SimLoggedError{0x8C, 2, 0, 5, 0, "Conflict"}};
        });
        QVERIFY(bench.Connect(13));
        CGatewayInfoPage& page = ShowInfoPage(bench, 13);
        Click(&page, "getInfo");
        // Makes sure the error has reached the page first; without this the "No Error" check at
        // the end would prove little.
        QVERIFY(page.m_strInfoText.Find("0x8C") >= 0);

        Type(&page, "name", "Dock 7");
        Click(&page, "setName");
        QCOMPARE(bench.gateway->State().name, std::string("Dock 7"));
        QVERIFY(bench.Gateway().m_strName == "Dock 7");
        QVERIFY(bench.shell.treeRebuilds > 0); // the tree shows the new name
        // An unchanged name is not sent again; an edited one is stored and sent.
        Click(&page, "setConfig");
        // The single frame is the one Set Name sent; Set Config adds none while the name equals
        // the one in the record.
        QCOMPARE(int(bench.GatewayFrames(0x21).size()), 1);
        Type(&page, "name", "Dock 8");
        Click(&page, "setConfig");
        QCOMPARE(int(bench.GatewayFrames(0x21).size()), 2);
        QCOMPARE(bench.gateway->State().name, std::string("Dock 8"));
        // The edit itself stops at the longest name allowed, so typing cannot produce one that is
        // too long.
        QCOMPARE(Find<QLineEdit>(&page, "name")->maxLength(), int(kMaxGatewayNameLength));

        const CTime now = CTime::GetCurrentTime();
        Click(&page, "setTime");
        const auto clock = bench.gateway->State().time;
        // The year may be off by one, so a run that crosses midnight at New Year still passes.
        QVERIFY(std::abs((clock[0] << 8 | clock[1]) - now.GetYear()) <= 1);
        QVERIFY(clock[2] >= 1 && clock[2] <= 12);

        // The error lines must change with this click alone; no Get Info is clicked in between.
        Click(&page, "clearErrorHistory");
        QVERIFY(bench.gateway->State().errors.empty());
        QVERIFY(bench.Logged(LOG_RESPONSE, "Error History Cleared"));
        QVERIFY(page.m_strInfoText.Find("Last Error Code:\t\tNo Error") >= 0);
    }

    // A rate in the list other than the device's goes to the device; only once it took the rate does
    // the port reopen at it and the record keep it.
    void serialBaudChangeIsKeptOnlyWhenAcknowledged() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(13));
        CGatewayInfoPage& page = ShowInfoPage(bench, 13);
        CDeviceConnection& connection = bench.Connection();
        Click(&page, "getConfig");
        QCOMPARE(TextOf(&page, "serialBaud"), QStringLiteral("115200"));

        // Entry 2 is 38400. The device must accept it over the old rate before the port is
        // reopened at the new one, or the two ends would no longer understand each other.
        Choose(&page, "serialBaud", 2);
        Click(&page, "setConfig");
        QCOMPARE(bench.gateway->State().serialBaud, u8(2));
        QCOMPARE(bench.Gateway().m_nSerialBaud, u8(2));
        QCOMPARE(connection.m_dwBaud, 38400u);
        QVERIFY(connection.m_bComOpen && connection.m_bConnected);
        QVERIFY(bench.Logged(0, "Com1 Opened"));
        QVERIFY(!bench.Logged(0, "Com1 Closed")); // the port is closed without a line
        // Clears the log too, so the later check that "Com1 Opened" is missing speaks only of the
        // refused change.
        bench.Forget();
        Click(&page, "getInfo"); // the link still works at the new rate
        QVERIFY(bench.Logged(LOG_RESPONSE, "Get Name Complete (Name=\"Sim Gateway\")"));

        // The device now refuses the command. Exactly one frame is sent, after which the record
        // and the open port stay at 38400 and the list returns from entry 0 to that rate.
        bench.gateway->AnswerWithError(0x2E, SimGatewayError::kInvalidParameter);
        bench.Forget();
        Choose(&page, "serialBaud", 0);
        Click(&page, "setConfig");
        QCOMPARE(int(bench.GatewayFrames(0x2E).size()), 1);
        QCOMPARE(bench.Gateway().m_nSerialBaud, u8(2));
        QCOMPARE(connection.m_dwBaud, 38400u);
        QVERIFY(!bench.Logged(0, "Com1 Opened"));
        QCOMPARE(TextOf(&page, "serialBaud"), QStringLiteral("38400"));

        // A rate the device reported outside the five leaves the list empty, and nothing is sent.
        bench.Gateway().m_nSerialBaud = 7;
        // The record is changed directly, so the page has to be redrawn by hand before the list
        // can show that code 7 has no entry.
        page.RefreshFromNode();
        QCOMPARE(Find<QComboBox>(&page, "serialBaud")->currentIndex(), -1);
        bench.Forget();
        Click(&page, "setConfig");
        QVERIFY(bench.GatewayFrames(0x2E).empty());
    }

    void comLinkClosesAndReopens() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(13));
        CGatewayInfoPage& page = ShowInfoPage(bench, 13);
        CDeviceConnection& connection = bench.Connection();
        // One button both closes and opens the port, and its caption names what the next click
        // will do.
        Click(&page, "closeCom");
        QVERIFY(!connection.m_bConnected && !connection.m_bComOpen);
        QVERIFY(bench.Logged(0, "Com1 Closed"));
        QCOMPARE(ButtonText(&page, "closeCom"), QStringLiteral("Open Com"));
        QCOMPARE(bench.Device().m_nKind, u8(13)); // the slot and its records stay

        // The serial page opens at its list's rate.
        Choose(&page, "serialBaud", 3);
        // The link was opened at 115200 before, so 57600 here proves that the rate came from the
        // list and not from the earlier connection.
        Click(&page, "closeCom");
        QVERIFY(connection.m_bConnected && connection.m_bComOpen);
        QCOMPARE(connection.m_dwBaud, 57600u);
        QCOMPARE(ButtonText(&page, "closeCom"), QStringLiteral("Close Com"));
        bench.Forget();
        Click(&page, "getInfo");
        // All six reads in their usual order show that the reopened link carries a complete
        // exchange and is not merely flagged as open.
        QCOMPARE(bench.GatewayOpcodes(), (std::vector<u8>{0x10, 0x11, 0x12, 0x16, 0x15, 0x1C}));
    }

    // "Start DeviceNet" hands the host link over to the fieldbus; "Open Com" takes it back at the
    // link's own rate.
    void startDevicenetGivesUpTheSerialLink() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(14));
        CGatewayInfoPage& page = ShowInfoPage(bench, 14);
        CDeviceConnection& connection = bench.Connection();
        Click(&page, "startDevicenet");
        // The simulator must have started its fieldbus side, since from then on the serial line no
        // longer belongs to this program and the port is closed on this end.
        QVERIFY(bench.gateway->State().hostBusStarted);
        QVERIFY(bench.Logged(0, "Serial Com Discontinued"));
        QVERIFY(!connection.m_bConnected && !connection.m_bComOpen);
        QVERIFY(bench.shell.treeRebuilds > 0); // the tree shows the link down
        QCOMPARE(ButtonText(&page, "closeCom"), QStringLiteral("Open Com"));
        // Unlike the serial page, this one reopens at the rate stored with the link, which is
        // still 115200.
        Click(&page, "closeCom");
        QVERIFY(connection.m_bConnected && connection.m_bComOpen);
        QCOMPARE(connection.m_dwBaud, 115200u);
    }

    void tcpLinkDisconnectsAndReconnects() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(17));
        CGatewayInfoPage& page = ShowInfoPage(bench, 17);
        CDeviceConnection& connection = bench.Connection();
        Click(&page, "disconnect");
        QVERIFY(!connection.m_bConnected);
        QVERIFY(bench.Logged(0, "Connection Closed"));
        QCOMPARE(ButtonText(&page, "disconnect"), QStringLiteral("Reconnect"));

        Click(&page, "disconnect");
        // The flag only says that a reconnect is under way, so the test goes on to wait for the
        // client and for start-up traffic before it trusts the link.
        QVERIFY(connection.m_bConnected); // at once; the socket completes later
        QVERIFY(bench.gateway->WaitForClient(std::chrono::seconds(5)));
        // A 0x13 frame shows that the start-up sequence is running again. Settle then lets it
        // finish before the state is checked.
        QVERIFY(bench.loop->RunUntil([&] { return !bench.GatewayFrames(0x13).empty(); }, 30.0));
        bench.Settle();
        QVERIFY(connection.m_bConnected);
        QVERIFY(bench.Logged(0, "Connection Successful!"));
        // Redraws the page from the record, so that the caption is compared in its final state.
        page.RefreshFromNode();
        QCOMPARE(ButtonText(&page, "disconnect"), QStringLiteral("Disconnect"));
    }

    void devicenetAndProfibusSettings() {
        {
            // The braces end the life of this bench, with its simulator and port, before the
            // Profibus one is created.
            GatewayPageBench bench;
            bench.Sim(14).Update([](SimGatewayState& s) {
                s.devicenetMacId = 255;
                s.devicenetBaud = 255;
            });
            QVERIFY(bench.Connect(14));
            CGatewayInfoPage& page = ShowInfoPage(bench, 14);
            Click(&page, "getConfig");
            QCOMPARE(TextOf(&page, "macId"), QStringLiteral("Default"));
            QCOMPARE(TextOf(&page, "devicenetBaud"), QStringLiteral("Default"));
            // Sent on every "Set Config", changed or not; "Default" and the empty entry send 255.
            Click(&page, "setConfig");
            Choose(&page, "macId", 5);
            Choose(&page, "devicenetBaud", 4);
            Click(&page, "setConfig");
            // P0 is the rate and P1 the MAC ID. In the second frame entry 5 of the MAC list is
            // sent as 5, while entry 4 of the rate list is the empty one and is sent as 255.
            const auto frames = bench.GatewayFrames(0x2F);
            QCOMPARE(int(frames.size()), 2);
            QCOMPARE(Param(frames[0], 0), u8(255));
            QCOMPARE(Param(frames[0], 1), u8(255));
            QCOMPARE(Param(frames[1], 0), u8(255));
            QCOMPARE(Param(frames[1], 1), u8(5));
            QCOMPARE(bench.Gateway().m_nDevicenetMacId, u8(5));
        }
        {
            GatewayPageBench bench;
            QVERIFY(bench.Connect(16));
            CGatewayInfoPage& page = ShowInfoPage(bench, 16);
            Click(&page, "getConfig");
            QCOMPARE(TextOf(&page, "stationId"), QStringLiteral("125"));
            // The "-" entry names no station, so the command must carry the address that was read,
            // 125, and not the list index 0.
            Choose(&page, "stationId", 0); // "-"
            Type(&page, "inputSize", "200");
            Click(&page, "setConfig");
            auto frames = bench.GatewayFrames(0x28);
            QCOMPARE(int(frames.size()), 1);
            // P0 is the station address, P1 the input size and P2 the output size. The output size
            // was not touched, so it goes back as the 64 that was read.
            QCOMPARE(Param(frames[0], 0), u8(125));
            QCOMPARE(Param(frames[0], 1), u8(200));
            QCOMPARE(Param(frames[0], 2), u8(64));
            // A size the command cannot carry is refused before anything is sent.
            bench.Forget();
            // Each size travels in a single byte, and 300 cut down to a byte would arrive as 44.
            Type(&page, "outputSize", "300");
            Click(&page, "setConfig");
            QVERIFY(bench.gateway->ReceivedFrames().empty());
            QCOMPARE(bench.shell.messageBoxes.size(), std::size_t(1));
            QCOMPARE(QString::fromLatin1(bench.shell.messageBoxes[0].GetString()),
                     QStringLiteral("Please enter an integer between 0 and 255."));
            // The exchange remembers which control failed, so the prompt can be tied to the output
            // size and not to the other fields.
            QCOMPARE(page.Exchange().FailedControl(), QStringLiteral("outputSize"));
        }
    }

    // The replies handled inside a handler's waits rewrite the page's fields; what the handler sends
    // is what the controls held when the user clicked.
    void setConfigSendsWhatWasOnTheControls() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(13));
        CGatewayInfoPage& page = ShowInfoPage(bench, 13);
        Click(&page, "getConfig");
        Click(&page, "notifyNodeHealthy");
        Choose(&page, "serialBaud", 1);
        bool refreshed = false;
        // Acts once, after the mask command has gone out. It overwrites the mask and the name in
        // the record and redraws the page, which also resets the baud list, as a reply arriving
        // during the wait could do.
        bench.onPump = [&] {
            if (refreshed || bench.GatewayFrames(0x24).empty()) return;
            refreshed = true;
            bench.Gateway().m_wNotificationMask = 0xFFFF;
            bench.Gateway().m_strName = "Renamed meanwhile";
            page.RefreshFromNode();
        };
        Click(&page, "setConfig");
        bench.onPump = nullptr;
        QVERIFY(refreshed);
        QCOMPARE(bench.gateway->State().notificationMask, u16(0x01FE));
        // The baud command goes out after the redraw. Its code 1 can only be right if the handler
        // took the choice before its first wait.
        QCOMPARE(bench.gateway->State().serialBaud, u8(1));
        // The user did not edit the name, so the new name in the record must not be mistaken for
        // an edit and sent to the device.
        QVERIFY(bench.GatewayFrames(0x21).empty());
    }

    // A device given up during a handler's wait gets none of the handler's later commands.
    void aDeviceGoneMidwayGetsNoMoreCommands() {
        GatewayPageBench bench;
        QVERIFY(bench.Connect(17));
        CGatewayInfoPage& page = ShowInfoPage(bench, 17);
        bool removed = false;
        // Get Info sends six reads, and 0x10 is the first. Removing the device once that reply is
        // in leaves five that must not follow.
        bench.onPump = [&] {
            // Once the first reply is in, so that its wait ends as usual.
            if (removed || !bench.Gateway().m_bResponse || bench.Gateway().m_nLastOpcode != 0x10) return;
            removed = true;
            bench.shell.RemoveDevice(&bench.Device());
        };
        Click(&page, "getInfo");
        bench.onPump = nullptr;
        QVERIFY(removed);
        QCOMPARE(bench.GatewayOpcodes(), std::vector<u8>{0x10});
        // Giving up halfway is silent: the user is not told of a failure on a device that has been
        // removed.
        QVERIFY(bench.shell.messageBoxes.empty());
    }

    // A page shown for another device shows that device's values at once, before any refresh.
    void aPageShowsTheCurrentDeviceFromTheFirst() {
        GatewayPageBench bench;
        bench.ConnectOffline(17);
        CGatewayInfoPage& page = ShowInfoPage(bench, 17);
        Click(&page, "getInfo");
        QCOMPARE(TextOf(&page, "name"), QStringLiteral("Hub/Gateway"));
        // The record is changed while the page is not showing, which stands for switching to
        // another device.
        bench.Leave();
        bench.Gateway().m_strName = "Next Device";
        bench.Gateway().m_nSubnetSpeed = 1;
        bench.Show<CGatewayInfoPage>(PageId::GatewayHubInfo);
        // The earlier reference still serves because the same page object is shown again. That is
        // why values left from the previous device could turn up if the page did not reload them.
        QCOMPARE(TextOf(&page, "name"), QStringLiteral("Next Device"));
        QVERIFY(page.m_strInfoText.Find("19200 Baud") > 0);
        // The control page has to take its rate from the record in the same way, without a click
        // on any read button.
        auto& control = bench.Show<GatewayHubControlPage>(PageId::GatewayHubControl);
        QCOMPARE(TextOf(&control, "subnetBaud"), QStringLiteral("19200"));
    }

    void offlinePagesHaveTheirPlaceholders_data() {
        QTest::addColumn<int>("kind");
        for (int kind : {13, 14, 15, 16, 17, 18, 19})
            QTest::newRow(qPrintable(QString("kind %1").arg(kind))) << kind;
    }

    void offlinePagesHaveTheirPlaceholders() {
        QFETCH(int, kind);
        GatewayPageBench bench;
        bench.ConnectOffline(u8(kind));
        CGatewayInfoPage& page = ShowInfoPage(bench, u8(kind));
        Click(&page, "getInfo");
        Click(&page, "getConfig");
        // With no device to answer, the click fills the record with a placeholder version, so the
        // page does not stay blank.
        QVERIFY(page.m_strInfoText.Find("X.XX.X") > 0);
        QCOMPARE(TextOf(&page, "name"), QStringLiteral("Hub/Gateway"));
        if (IsComGatewayKind(u8(kind))) {
            // An offline device takes every rate.
            Choose(&page, "serialBaud", 1);
            // No acknowledgement can arrive offline, yet code 1 is stored in the record and the
            // link's rate becomes 19200, ready for a later connection.
            Click(&page, "setConfig");
            QCOMPARE(bench.Connection().m_dwBaud, 19200u);
            QCOMPARE(bench.Gateway().m_nSerialBaud, u8(1));
        }
    }
};

QTEST_MAIN(GatewayInfoPageTest)
#include "gateway_info_page_test.moc"
