// The LED pages through their buttons: the controller's input and outputs against the simulated
// controller, a gateway's tag presence and a hub's tag presence, inputs and outputs against the
// simulated gateway and hub.
#include "pages/controller_io_page.h"
#include "pages/hub_io_page.h"
#include "pages/tag_presence_page.h"
#include "shell/page_controls.h"
#include "tests/pages/tool_page_support.h"

#include <QLabel>
#include <QtTest>

using namespace page_test;

namespace {

constexpr u8 kIoController = 3;
constexpr u8 kControllerType = 3;
constexpr u8 kTcpGateway = 17;
constexpr u8 kTcpHub = 19;
// The opcodes by which the tests pick the Set frames out of all that the simulated controller and
// the simulated gateway recorded.
constexpr u8 kSetOutputs = 0x10;
constexpr u8 kSetHubOutputs = 0x2A;

// An LED that is not found counts as off, so only a true result also proves that the page has one
// of that name.
bool LedOn(QWidget* page, const QString& name) {
    auto* led = Find<CLedIndicator>(page, name);
    return led && led->IsOn();
}

// A missing label gives an empty string, which fails the comparison with the expected text instead
// of dereferencing null.
QString LabelText(QWidget* page, const char* name) {
    auto* label = Find<QLabel>(page, name);
    return label ? label->text() : QString();
}

// The mask and levels words of a network Set Hub Outputs frame (after its 14 header bytes).
std::pair<u16, u16> HubOutputsOf(const std::vector<u8>& frame) {
    // 14 header bytes and two words make 18; a shorter frame gives a pair that matches none of the
    // expected ones.
    if (frame.size() < 18) return {0xFFFF, 0xFFFF};
    // Both words are sent high byte first: 00 02 00 02 becomes {2, 2}.
    return {u16(frame[14] << 8 | frame[15]), u16(frame[16] << 8 | frame[17])};
}

} // namespace

// Each test starts with a fresh bench. The controller tests use the bench's own simulator or an
// offline device, while the gateway and hub tests first attach m_gateway through ConnectTo.
class IoPagesTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;
    std::unique_ptr<SimGateway> m_gateway;

    // This is a reference into the device's own record, so a test can write the fields that
    // notifications would otherwise fill and then refresh the page.
    CNode& GatewayRecord() { return m_bench->Device().m_aNodes[32]; }

    // The simulator gets its kind before the connection starts. The two arguments have to agree:
    // Gateway goes with 17, Hub with 19.
    bool ConnectTo(SimHubKind kind, u8 deviceKind) {
        m_gateway = std::make_unique<SimGateway>();
        m_gateway->Update([kind](SimGatewayState& s) { s.kind = kind; });
        return ConnectGateway(*m_bench, *m_gateway, deviceKind);
    }

private slots:
    void init() { m_bench = std::make_unique<PageBench>(); }
    // Qt Test runs this after every test function, failed ones included. The bench goes first
    // because its device is connected to the simulator; implicit destruction would take m_gateway
    // first, as the later member.
    void cleanup() {
        m_bench.reset();
        m_gateway.reset();
    }

    void controllerInputAndOutputs() {
        QVERIFY(m_bench->ConnectSim(kIoController, kControllerType));
        m_bench->sim->Update([](SimControllerState& s) {
            s.inputs = 1;
            s.outputs = 1;
        });
        auto& page = m_bench->Show<CControllerIOPage>(PageId::ControllerIO);
        // The simulator's lines are already on, but the page shows the node's record, which is
        // filled only once a Get button has fetched them.
        QVERIFY(!LedOn(&page, "ledInputA") && !LedOn(&page, "ledOutputA"));
        Click(&page, "getInputs");
        QVERIFY(LedOn(&page, "ledInputA"));
        Click(&page, "getOutputs");
        QVERIFY(LedOn(&page, "ledOutputA") && !LedOn(&page, "ledOutputB"));

        // Set under B on a word of 1: the word becomes 3 at once, mask 2 and levels 2 go out, and
        // the reply's refresh shows both outputs on.
        Click(&page, "setOutputB");
        QCOMPARE(m_bench->Node().m_nOutputs, u16(3));
        auto sets = m_bench->Frames(kSetOutputs);
        // The count is checked before sets[0] is read, since a failed QCOMPARE leaves the test. In
        // these frames byte 5 is the mask and byte 6 the levels.
        QCOMPARE(sets.size(), std::size_t(1));
        QCOMPARE(std::vector<u8>(sets[0].begin() + 5, sets[0].begin() + 7), (std::vector<u8>{2, 2}));
        QVERIFY(LedOn(&page, "ledOutputA") && LedOn(&page, "ledOutputB"));
        QCOMPARE(m_bench->sim->State().outputs, u8(3));

        // Clear under A: mask 1, levels 0; output B stays.
        Click(&page, "clearOutputA");
        QCOMPARE(m_bench->Node().m_nOutputs, u16(2));
        sets = m_bench->Frames(kSetOutputs);
        QCOMPARE(std::vector<u8>(sets.back().begin() + 5, sets.back().begin() + 7), (std::vector<u8>{1, 0}));
        Click(&page, "getOutputs");
        QVERIFY(!LedOn(&page, "ledOutputA") && LedOn(&page, "ledOutputB"));
        // From 2, setting A gives 3 and clearing B gives 1, so each button changes its own bit
        // only.
        Click(&page, "setOutputA");
        Click(&page, "clearOutputB");
        QCOMPARE(m_bench->sim->State().outputs, u8(1));
    }

    // A refresh while the page has no window changes nothing on it.
    void aRefreshBeforeTheWindowExistsChangesNothing() {
        m_bench->ConnectOffline(kIoController, kControllerType);
        // Taken from the sheet rather than through Show, so the page has no window yet.
        auto* page = static_cast<CControllerIOPage*>(m_bench->sheet->Page(PageId::ControllerIO));
        m_bench->Node().m_nInputs = 1;
        m_bench->Node().m_nOutputs = 3;
        page->RefreshFromNode();
        QVERIFY(!LedOn(page, "ledInputA") && !LedOn(page, "ledOutputA") && !LedOn(page, "ledOutputB"));
        m_bench->Show<CControllerIOPage>(PageId::ControllerIO);
        // The node's values are the same as in the first refresh; only the window is new, so it
        // alone accounts for the LEDs now lighting.
        page->RefreshFromNode();
        QVERIFY(LedOn(page, "ledInputA") && LedOn(page, "ledOutputA") && LedOn(page, "ledOutputB"));
    }

    void gatewayTagPresence() {
        QVERIFY(ConnectTo(SimHubKind::Gateway, kTcpGateway));
        // Bit 7 of the mask enables the Tag Presence line and bit 8, used further down, the No Tag
        // Presence line.
        GatewayRecord().m_wNotificationMask = 1u << 7;
        auto& page = m_bench->Show<CTagPresencePage>(PageId::TagPresence);
        page.RefreshFromNode();
        QCOMPARE(
            LabelText(&page, "tagPresenceNotifications"),
            QStringLiteral("Tag Presence Notifications:\nTag Presence:ENABLED\nNo Tag Presence:DISABLED"));

        // What the tag present notifications of nodes 1 and 16 leave in the gateway's record.
        GatewayRecord().m_wTagPresence = 0x8001;
        m_bench->shell.RefreshPages(&GatewayRecord());
        // Node n has bit n - 1, so 0x8001 lights 1 and 16 and no other.
        for (int n = 1; n <= 16; ++n)
            QCOMPARE(LedOn(&page, QString("ledTagPresence%1").arg(n)), n == 1 || n == 16);
        // Bit 4 stands for node 5. The assignment drops bit 0, so the refresh also has to turn LED
        // 1 off again.
        GatewayRecord().m_wTagPresence = 0x0001 << 4;
        GatewayRecord().m_wNotificationMask = 1u << 8;
        m_bench->shell.RefreshPages(&GatewayRecord());
        QVERIFY(!LedOn(&page, "ledTagPresence1") && LedOn(&page, "ledTagPresence5"));
        QCOMPARE(
            LabelText(&page, "tagPresenceNotifications"),
            QStringLiteral("Tag Presence Notifications:\nTag Presence:DISABLED\nNo Tag Presence:ENABLED"));
    }

    void hubTagPresenceInputsAndOutputs() {
        QVERIFY(ConnectTo(SimHubKind::Hub, kTcpHub));
        m_gateway->Update([](SimGatewayState& s) {
            s.hubInputs = 0x5;
            s.hubOutputs = 0x8;
        });
        // Bit 9 enables Input Set; the other input and output notifications stay disabled.
        GatewayRecord().m_wNotificationMask = (1u << 7) | (1u << 9);
        GatewayRecord().m_wTagPresence = 0x8002; // node 16 is not on a hub's page
        auto& page = m_bench->Show<CHubIOPage>(PageId::HubIO);
        page.RefreshFromNode();
        QCOMPARE(
            LabelText(&page, "hubPresenceNotifications"),
            QStringLiteral("Tag Presence Notifications:\nTag Presence:ENABLED\nNo Tag Presence:DISABLED"));
        QCOMPARE(LabelText(&page, "hubInputNotifications"),
                 QStringLiteral("Hub Input Notifications:\nInput Set:ENABLED\nInput Cleared:DISABLED"));
        QCOMPARE(LabelText(&page, "hubOutputNotifications"),
                 QStringLiteral("Hub Ouput Notifications:\nOuput Set:DISABLED\nOuput Cleared:DISABLED"));
        QVERIFY(LedOn(&page, "ledHubTagPresence2") && !LedOn(&page, "ledHubTagPresence1"));

        Click(&page, "getHubInputs");
        // 0x5 has bits 0 and 2 set, which are lines A and C.
        for (char line : {'A', 'B', 'C', 'D'})
            QCOMPARE(LedOn(&page, QString("ledHubInput%1").arg(line)), line == 'A' || line == 'C');
        Click(&page, "getHubOutputs");
        QVERIFY(LedOn(&page, "ledHubOutputD") && !LedOn(&page, "ledHubOutputA"));

        // Set and Clear send the one output's mask; the page itself changes no node field.
        Click(&page, "setHubOutputB");
        Click(&page, "clearHubOutputC");
        Click(&page, "clearHubOutputD");
        const auto sets = GatewayFrames(*m_gateway, 32, kSetHubOutputs);
        QCOMPARE(sets.size(), std::size_t(3));
        // Set sends the output's bit as both mask and level; Clear sends the same mask with level
        // 0.
        QCOMPARE(HubOutputsOf(sets[0]), (std::pair<u16, u16>{2, 2}));
        QCOMPARE(HubOutputsOf(sets[1]), (std::pair<u16, u16>{4, 0}));
        QCOMPARE(HubOutputsOf(sets[2]), (std::pair<u16, u16>{8, 0}));
        // Starting from 0x8, setting B gives 0xA, clearing C changes nothing and clearing D leaves
        // 0x2. The record keeps the 0x8 of the last Get until the next one.
        QCOMPARE(m_gateway->State().hubOutputs, u16(0x2));
        QCOMPARE(GatewayRecord().m_wHubOutputs, u16(0x8));
        Click(&page, "getHubOutputs");
        QVERIFY(LedOn(&page, "ledHubOutputB") && !LedOn(&page, "ledHubOutputD"));
    }
};

// The moc file is included below because the Q_OBJECT class is defined in a source file, not in a
// header.
QTEST_MAIN(IoPagesTest)
#include "io_pages_test.moc"
