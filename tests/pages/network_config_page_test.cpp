// The configuration pages of controllers reached with the network protocol, through their widgets
// against the simulated gateway on a loopback port: a controller behind a gateway (its block, its
// name sent to it, Please Wait, Move Controller, replies for other nodes) and an industrial
// Ethernet controller (its block, Disconnect and Reconnect).
#include "pages/controller_config_page.h"
#include "tests/pages/page_test_support.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <array>

using namespace page_test;

namespace {

using Block = std::array<u8, 19>;

constexpr u8 kTcpGateway = 17;
constexpr u8 kEthernetController = 7;
constexpr u8 kNetGetConfig = 0x33;
constexpr u8 kNetSetName = 0x40;
constexpr u8 kNetSetConfig = 0x43;
constexpr u8 kNetReset = 0x54;
constexpr u8 kMoveController = 0x71;

} // namespace

class NetworkConfigPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;

    PageBench& B() { return *m_bench; }
    Block SimBlock(u8 node) { return B().gateway->State().nodes[node].controller.state.config; }
    // The page of subnet node 1 of a gateway, refreshed from the node as the selection does.
    CControllerConfigPage& OpenSubnetNode(PageId id) {
        if (!B().ConnectDeviceOfKind(kTcpGateway)) qFatal("no loopback gateway");
        B().Select(1);
        auto& page = B().Show<CControllerConfigPage>(id);
        page.RefreshFromNode();
        return page;
    }

private slots:
    void init() { m_bench = std::make_unique<PageBench>(); }
    void cleanup() { m_bench.reset(); }

    void aControllerBehindAGatewayIsConfigured() {
        auto& page = OpenSubnetNode(PageId::QuadrelController);
        Click(&page, "getConfig");
        QCOMPARE(B().GatewayFrames(1, kNetGetConfig).size(), std::size_t(2)); // the start-up read, then ours
        Type(&page, "crDelay", "7");
        Choose(&page, "tagType", 3); // Vexa T-5xx-Y, code 5
        Click(&page, "option1Bit5");
        Click(&page, "setConfig");
        QCOMPARE(B().GatewayFrames(1, kNetSetConfig).size(), std::size_t(1));
        const Block sent = SimBlock(1);
        QCOMPARE(sent[4], u8(7));
        QCOMPARE(sent[8], u8(5));
        QCOMPARE(sent[11], u8(0x20));
        QCOMPARE(B().shell.pleaseWaitMessage, CString("Configuring Controller... Please Wait..."));
        QVERIFY(!page.findChild<QWidget*>("serialBaud"));
        QVERIFY(!page.findChild<QWidget*>("closeCom"));
    }

    void theMaintenancePageShowsNoPleaseWait() {
        auto& page = OpenSubnetNode(PageId::QuadrelControllerEng);
        Type(&page, "afi", "9");
        Click(&page, "setConfig");
        Click(&page, "reset");
        QCOMPARE(SimBlock(1)[6], u8(9));
        QCOMPARE(B().GatewayFrames(1, kNetReset).size(), std::size_t(1));
        QVERIFY(B().shell.pleaseWaitMessage.IsEmpty());
    }

    void resetWaitsForTheControllerToComeBack() {
        auto& page = OpenSubnetNode(PageId::QuadrelController);
        Click(&page, "reset");
        QCOMPARE(B().GatewayFrames(1, kNetReset).size(), std::size_t(1));
        QCOMPARE(B().shell.pleaseWaitMessage, CString("Controller Resetting... Please Wait..."));
    }

    void theNameIsSentToTheController() {
        auto& page = OpenSubnetNode(PageId::QuadrelController);
        Type(&page, "nodeName", "Conveyor 4");
        Click(&page, "setName");
        QCOMPARE(B().GatewayFrames(1, kNetSetName).size(), std::size_t(1));
        QCOMPARE(B().gateway->State().nodes[1].name, std::string("Conveyor 4"));
        QCOMPARE(QString(B().Device().m_aNodes[1].m_strName.GetString()), QStringLiteral("Conveyor 4"));
        QVERIFY(B().shell.settings.empty());
    }

    // The new ID shows 1 after every refresh; a free ID up to 16 moves the controller, one in use
    // or out of range is refused before anything is sent.
    void moveControllerToAFreeSubnetAddress() {
        auto& page = OpenSubnetNode(PageId::QuadrelController);
        QCOMPARE(TextOf(&page, "newNodeId"), QStringLiteral("1"));
        Click(&page, "setId"); // node 1 itself
        Type(&page, "newNodeId", "2");
        Click(&page, "setId"); // node 2 is on the subnet
        Type(&page, "newNodeId", "17");
        Click(&page, "setId");
        QVERIFY(B().GatewayFrames(kGatewayNodeAddress, kMoveController).empty());
        QCOMPARE(B().shell.messageBoxes.size(), std::size_t(3));
        QCOMPARE(B().shell.messageBoxes[0],
                 CString("Subnet node ID 1 is already in use. Please choose a free node ID."));
        QCOMPARE(B().shell.messageBoxes[2], CString("Please enter an integer between 0 and 16."));

        Type(&page, "newNodeId", "5");
        Click(&page, "setId");
        // Move Controller does not wait for its reply.
        QVERIFY(B().loop->RunUntil([&] { return B().gateway->State().nodes[5].present; }, 10.0));
        const auto moves = B().GatewayFrames(kGatewayNodeAddress, kMoveController);
        QCOMPARE(moves.size(), std::size_t(1));
        QCOMPARE(moves[0][9], u8(1));  // from
        QCOMPARE(moves[0][11], u8(5)); // to
    }

    void aLoaderOnlyControllerShowsItsLoader() {
        auto& page = OpenSubnetNode(PageId::QuadrelController);
        CNode& node = B().Device().m_aNodes[1];
        node.m_config.m_nNodeAddress = kConfiguredAddressLoaderOnly;
        node.m_strLoaderVersion = "1.4";
        page.RefreshFromNode();
        const QString text = Find<QLabel>(&page, "infoText")->text();
        QVERIFY(text.contains("Loader Version") && text.contains("1.4"));
        QVERIFY(!text.contains("S/W Version"));
        QVERIFY(!text.contains("MFR ID"));
    }

    // What the user types on node 1's page survives a reply about node 2, and a Set Config whose
    // wait sees the selection move to node 2 still configures node 1 alone.
    void repliesAndSelectionsOfOtherNodesLeaveTheEditAlone() {
        auto& page = OpenSubnetNode(PageId::QuadrelController);
        Type(&page, "crDelay", "9");
        B().Device().m_connection.GetControllerConfiguration(2);
        QCOMPARE(TextOf(&page, "crDelay"), QStringLiteral("9"));

        const Block otherBefore = SimBlock(2);
        const u8 otherDelay = B().Device().m_aNodes[2].m_config.m_nCrDelay;
        Type(&page, "crDelay", "6");
        bool moved = false;
        B().onPump = [&] {
            if (moved) return;
            moved = true;
            B().Select(2);
            page.RefreshFromNode();
        };
        Click(&page, "setConfig");
        B().onPump = nullptr;
        QVERIFY(moved);
        QCOMPARE(SimBlock(1)[4], u8(6));
        QCOMPARE(SimBlock(2), otherBefore);
        QCOMPARE(B().Device().m_aNodes[2].m_config.m_nCrDelay, otherDelay);
        QCOMPARE(B().Device().m_aNodes[1].m_config.m_nCrDelay, u8(6));

        // A reply about the node shown does refresh the page.
        B().Device().m_connection.GetControllerConfiguration(2);
        QCOMPARE(TextOf(&page, "crDelay"), QString::number(otherDelay));
    }

    void offlineShowsNoPleaseWait() {
        B().ConnectOffline(kTcpGateway, 2);
        B().Select(1);
        auto& page = B().Show<CControllerConfigPage>(PageId::QuadrelController);
        page.RefreshFromNode();
        Click(&page, "setConfig");
        Click(&page, "reset");
        QVERIFY(B().shell.pleaseWaitMessage.IsEmpty());
    }

    // The interface byte and protocol of an industrial controller go back as read.
    void anEthernetControllerIsConfigured() {
        B().gateway = std::make_unique<SimGateway>();
        B().gateway->Update([](SimGatewayState& s) {
            auto& config = s.nodes[1].controller.state.config;
            config[7] = 2; // protocol
            config[10] = 0x81;
            config[12] = 1; // special SW
            config[14] = 3;
        });
        if (!B().ConnectDeviceOfKind(kEthernetController)) QFAIL("no loopback gateway");
        auto& page = B().Show<CControllerConfigPage>(PageId::EthernetController);
        Click(&page, "getConfig");
        Type(&page, "crLength", "24");
        Click(&page, "setConfig");
        const Block sent = SimBlock(1);
        QCOMPARE(sent[3], u8(24));
        QCOMPARE(sent[7], u8(2));
        QCOMPARE(sent[10], u8(0x81));
        QCOMPARE(sent[12], u8(0)); // the network form never carries a special SW code
        QCOMPARE(B().clock.pausedMs, std::int64_t(0));
        QCOMPARE(Find<QAbstractButton>(&page, "option1Bit6")->text(),
                 QStringLiteral("Enable Tag Presence Detect"));
    }

    void disconnectAndReconnect() {
        if (!B().ConnectDeviceOfKind(kEthernetController)) QFAIL("no loopback gateway");
        auto& page = B().Show<CControllerConfigPage>(PageId::EthernetController);
        page.RefreshFromNode();
        QCOMPARE(Find<QPushButton>(&page, "disconnect")->text(), QStringLiteral("Disconnect"));
        Click(&page, "disconnect");
        CDeviceConnection& connection = B().Device().m_connection;
        QCOMPARE(connection.m_bConnected, u8(0));
        QVERIFY(B().shell.HasRow(0, "Connection Closed"));
        QCOMPARE(B().Device().m_nKind, kEthernetController); // the slot stays
        page.RefreshFromNode();
        QCOMPARE(Find<QPushButton>(&page, "disconnect")->text(), QStringLiteral("Reconnect"));

        const std::size_t before = B().GatewayFrames(1, kNetGetConfig).size();
        Click(&page, "disconnect");
        QCOMPARE(connection.m_bConnected, u8(1));
        QVERIFY(
            B().loop->RunUntil([&] { return B().GatewayFrames(1, kNetGetConfig).size() > before; }, 20.0));
        QVERIFY(B().shell.removedDevices.empty());
        page.RefreshFromNode();
        QCOMPARE(Find<QPushButton>(&page, "disconnect")->text(), QStringLiteral("Disconnect"));
    }
};

QTEST_MAIN(NetworkConfigPageTest)
#include "network_config_page_test.moc"
