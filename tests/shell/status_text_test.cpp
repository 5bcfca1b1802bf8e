/*
 * Checks the status text shown for a node: a location line, a connection line, the counters, the
 * last events and a message rate. Setup builds a device with one filled node, and most tests
 * compare the result of BuildStatusText with literal text. The location follows from the device
 * kind and node address, while the node kind decides which counters and event lines appear. The
 * later tests drive CNodeStatusText, which keeps a message count and rate between calls and may
 * return no value. They install a virtual clock before the first update, so that elapsed time is
 * exact.
 */
#include "shell/status_text.h"

#include "link/device.h"
#include "platform/clock.h"

#include <QtTest>

#include <ctime>
#include <memory>

namespace {

// 2026-01-01 00:00:00 UTC; the tests run in UTC so the event times read as written.
constexpr std::time_t kMidnight = 1767225600;

// The length is passed on, so the conversion does not stop at a zero byte. Latin-1 turns each byte
// into one character, which keeps the comparisons byte for byte.
QString Q(const CString& text) {
    return QString::fromLatin1(text.GetString(), text.GetLength());
}

// Left at its defaults, it describes a node on which nothing has happened, and the event lines
// then read "None".
struct Events {
    u32 reads = 0, writes = 0, errors = 0, notifications = 0;
};

// A device of the given kind, set up as the connect flow leaves it, with one node made ready.
struct Setup {
    // Owns the device; the node pointer below points into its node array and is valid only as long
    // as this Setup lives.
    std::unique_ptr<CDevice> device = std::make_unique<CDevice>();
    CNode* node = nullptr;

    Setup(u8 deviceKind, u8 address, u8 controllerType, Events events = {}) {
        device->SetKind(deviceKind);
        // Port and host are both filled in whatever the kind, so the text shows which of the two
        // the code picked.
        device->m_connection.m_nComPort = 3;
        device->m_connection.m_strHost = "192.168.1.20";
        node = &device->m_aNodes[address];
        // Init runs only if SetKind has not already attached this node to the device. The
        // controller type and the counters are written afterwards, so they hold in both cases.
        if (!node->m_pDevice)
            node->Init(device.get(), address, deviceKind, "Controller", "Controller", "", 0, 0);
        node->m_config.m_nControllerType = controllerType;
        node->m_nReadCount = events.reads;
        node->m_nWriteCount = events.writes;
        node->m_nErrorCount = events.errors;
        node->m_nNotificationCount = events.notifications;
        // Times and texts are set even when the counters are zero. A "None" line therefore comes
        // from the counter and not from a missing time or text. The times differ for each event,
        // so a mix-up would show: 3600 + 120 + 3 seconds after midnight reads 01:02:03.
        node->m_timeLastRead = CTime(kMidnight + 3600 + 2 * 60 + 3);
        node->m_timeLastWrite = CTime(kMidnight + 4 * 3600 + 5 * 60 + 6);
        node->m_timeLastError = CTime(kMidnight + 7 * 3600 + 8 * 60 + 9);
        node->m_timeLastNotification = CTime(kMidnight + 23 * 3600 + 59 * 60 + 59);
        node->m_strLastReadData = "41 42 43 ";
        node->m_strLastWriteData = "01 02 ";
        node->m_strLastError = "Tag Not Found";
        node->m_strLastNotification = "Node 4 is Healthy";
    }
};

// The notification line is kept apart because only some nodes show it. The trailing spaces in the
// event data below belong to the stored text and must survive.
const char kNoneLines[] = "Last Read:\tNone\nLast Write:\tNone\nLast Error:\tNone\n";
const char kEventLines[] = "Last Read:\t[01:02:03]\t41 42 43 \n"
                           "Last Write:\t[04:05:06]\t01 02 \n"
                           "Last Error:\t[07:08:09]\tTag Not Found\n";
const char kNotificationLine[] = "Last Notification:\t[23:59:59]\tNode 4 is Healthy\n";

} // namespace

class StatusTextTest : public QObject {
    Q_OBJECT

private slots:
    // The texts show local time, so the zone has to be fixed before the first time is formatted.
    // tzset makes the C library take up the changed variable.
    void initTestCase() {
        qputenv("TZ", "UTC");
        tzset();
    }
    // Runs after each test function and each data row, also after a failed one. The virtual clocks
    // are local to their tests, so the pointer must not stay installed for the next test.
    void cleanup() { SetClock(nullptr); }

    // Each row gives the device kind, node address, controller type and whether events exist.
    // Address 32 is the device's own node; lower addresses in the gateway rows are controllers
    // behind it, shown as "Node" with their number.
    void wholeText_data() {
        QTest::addColumn<int>("deviceKind");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("controllerType");
        QTest::addColumn<bool>("withEvents");
        QTest::addColumn<QString>("expected");
        const QString none = kNoneLines;
        const QString events = kEventLines;
        const QString notification = kNotificationLine;

        QTest::addRow("COM controller, no events")
            << 2 << 1 << 2 << false << "Vexa R-4X at Com3\n\n Reads: 0\tWrites: 0 \t Errors: 0\n" + none;
        QTest::addRow("COM controller, events; notifications not shown")
            << 2 << 1 << 2 << true << "Vexa R-4X at Com3\n\n Reads: 5\tWrites: 6 \t Errors: 7\n" + events;
        QTest::addRow("UHF controller on COM (kind 98)")
            << 98 << 1 << 11 << true << "Vexa S-4X at Com3\n\n Reads: 5\tWrites: 6 \t Errors: 7\n" + events;
        QTest::addRow("industrial Ethernet controller")
            << 11 << 1 << 11 << true
            << "Vexa S-4X at 192.168.1.20\n\n Reads: 5\tWrites: 6 \t Errors: 7\n" + events;
        // For a gateway's own node the heading uses the device's name instead of a controller
        // name, and the text drops reads and writes: only errors and notifications are counted and
        // listed.
        QTest::addRow("industrial gateway itself") << 15 << 32 << 0 << true
                                                   << "Gateway at 192.168.1.20\n\nErrors: 7\tNotifications: "
                                                      "8\nLast Error:\t[07:08:09]\tTag Not Found\n" +
                                                          notification;
        QTest::addRow("TCP/IP hub itself, no events") << 19 << 32 << 0 << false
                                                      << "Hub at 192.168.1.20\n\nErrors: 0\tNotifications: "
                                                         "0\nLast Error:\tNone\nLast Notification:\tNone\n";
        // A controller behind a gateway has all four counters and a notification line after the
        // three event lines. The same controller type connected directly would show neither of the
        // notification parts.
        QTest::addRow("controller behind a TCP gateway")
            << 17 << 4 << 3 << true
            << "Vexa R-21 at Node 4\n\n Reads: 5\tWrites: 6 \t Errors: 7\tNotifications: 8\n" + events +
                   notification;
        QTest::addRow("controller behind a hub, no events")
            << 18 << 31 << 1 << false
            << "Vexa R-14 at Node 31\n\n Reads: 0\tWrites: 0 \t Errors: 0\tNotifications: 0\n" + none +
                   "Last Notification:\tNone\n";
        QTest::addRow("serial gateway itself")
            << 13 << 32 << 0 << true
            << "Gateway at Com3\n\nErrors: 7\tNotifications: 8\nLast Error:\t[07:08:09]\tTag Not Found\n" +
                   notification;
        QTest::addRow("controller behind a Profibus gateway")
            << 16 << 2 << 12 << true
            << "Vexa R-36 at Node 2\n\n Reads: 5\tWrites: 6 \t Errors: 7\tNotifications: 8\n" + events +
                   notification;
        QTest::addRow("controller type past the name table")
            << 0 << 1 << 200 << false
            << "Unknown Controller at Com3\n\n Reads: 0\tWrites: 0 \t Errors: 0\n" + none;
        // Type 32 gets the fallback name just as 200 does, so a small number outside the known
        // types must not reach a wrong name either.
        QTest::addRow("controller type 32")
            << 0 << 1 << 32 << false
            << "Unknown Controller at Com3\n\n Reads: 0\tWrites: 0 \t Errors: 0\n" + none;
        // For an unknown device kind the whole location line is missing, including its line break.
        // The text then begins with the empty connection line.
        QTest::addRow("unknown device kind: empty location")
            << 50 << 1 << 2 << false << "\n Reads: 0\tWrites: 0 \t Errors: 0\n" + none;
    }
    void wholeText() {
        QFETCH(int, deviceKind);
        QFETCH(int, address);
        QFETCH(int, controllerType);
        QFETCH(bool, withEvents);
        QFETCH(QString, expected);
        // The four counts differ, so a counter printed in the wrong place changes the text.
        const Events counts = withEvents ? Events{5, 6, 7, 8} : Events{};
        Setup setup(u8(deviceKind), u8(address), u8(controllerType), counts);
        QCOMPARE(Q(BuildStatusText(*setup.node, *setup.device, "")), expected);
        // The last argument is appended unchanged. The caller supplies the leading line break that
        // separates it from the event lines.
        QCOMPARE(Q(BuildStatusText(*setup.node, *setup.device, "\n[2.5 messages per second]")),
                 expected + "\n[2.5 messages per second]");
    }

    // A lost connection is said in place of the blank line, for the device's own node and for a
    // node behind it; the node of a freed slot shows nothing and counts nothing.
    void lostConnectionAndFreedSlot() {
        Setup gateway(17, 32, 0);
        gateway.device->m_connection.m_bConnectionLost = 1;
        QCOMPARE(Q(BuildStatusText(*gateway.node, *gateway.device, "")),
                 QStringLiteral("Gateway at 192.168.1.20\nConnection lost - not connected\nErrors: 0\t"
                                "Notifications: 0\nLast Error:\tNone\nLast Notification:\tNone\n"));
        // The heading names the node, but the connection state comes from the device, so a
        // controller behind a gateway also shows the loss.
        Setup behind(17, 4, 3);
        behind.device->m_connection.m_bConnectionLost = 1;
        const QString text = Q(BuildStatusText(*behind.node, *behind.device, ""));
        QVERIFY2(text.startsWith("Vexa R-21 at Node 4\nConnection lost - not connected\n Reads: 0"),
                 qPrintable(text));

        CNodeStatusText status;
        // Only the kind changes here, while the node keeps its address and its link to the device.
        // The device kind alone must be enough to blank the text.
        gateway.device->m_nKind = kDeviceKindFree;
        // The result holds an empty string, which clears the display. That differs from a result
        // without a value, and the message is not counted although counting was requested.
        QCOMPARE(status.Update(gateway.node, TRUE, gateway.node), std::optional<CString>(CString()));
        QCOMPARE(status.m_rate.m_nMessageCount, 0u);
    }

    void locationLineByDeviceKind() {
        // Every device kind, the device's own node and a subnet node: which location form applies.
        CDevice device;
        // The kind is written directly in the loop below, so this name stays the same throughout
        // and the gateway headings can be compared with one word.
        device.m_strShortKindName = "Gateway";
        device.m_connection.m_nComPort = 7;
        device.m_connection.m_strHost = "10.0.0.9";
        for (int kind = 0; kind <= 0xFF; ++kind) {
            // Address 32 stands for the device itself and address 1 for a node behind it. Only the
            // gateway kinds treat the two differently.
            for (const u8 address : {u8(1), u8(32)}) {
                device.m_nKind = u8(kind);
                CNode& node = device.m_aNodes[address];
                node.m_pDevice = &device;
                node.m_nAddress = address;
                // Fixing the node kind keeps the counters in the form that starts with reads. Only
                // the location line then varies with the device kind.
                node.m_nKind = kNodeKindBehindGateway;
                node.m_config.m_nControllerType = 9;

                // These lists state the expected grouping independently of the code under test. A
                // kind in none of them, such as 24 or 255, expects no location line.
                const bool tcpGateway = kind == 15 || (kind >= 17 && kind <= 19);
                const bool comGateway = kind == 13 || kind == 14 || kind == 16;
                const bool industrial = kind == 6 || kind == 7 || kind == 11 || kind == 12;
                const bool comController = kind <= 5 || (kind >= 8 && kind <= 10) ||
                                           (kind >= 20 && kind <= 23) || kind == 97 || kind == 98;
                QString line;
                // The node form is tested first, because for a gateway kind the address decides
                // before the connection type does: kind 17 gives "Node 1" for address 1 but the
                // host for address 32.
                if ((tcpGateway || comGateway) && address != 32)
                    line = QStringLiteral("Vexa R-14 at Node 1\n");
                else if (tcpGateway)
                    line = QStringLiteral("Gateway at 10.0.0.9\n");
                else if (comGateway)
                    line = QStringLiteral("Gateway at Com7\n");
                else if (industrial)
                    line = QStringLiteral("Vexa R-14 at 10.0.0.9\n");
                else if (comController)
                    line = QStringLiteral("Vexa R-14 at Com7\n");
                // With an empty location line the expected start is just a line break and "
                // Reads:", so a stray heading for an unknown kind fails as well.
                const QString text = Q(BuildStatusText(node, device, ""));
                QVERIFY2(text.startsWith(line + "\n Reads:"),
                         qPrintable(QStringLiteral("kind %1 node %2: %3").arg(kind).arg(address).arg(text)));
            }
        }
    }

    // The device stays at kind 17 while the node kind runs through its whole range. This shows
    // that the choice of counters depends on the node kind and not on the device kind.
    void gatewayAndHubNodeKindsShowTwoCounters() {
        Setup setup(17, 32, 0, Events{5, 6, 7, 8});
        for (int nodeKind = 0; nodeKind <= 0xFF; ++nodeKind) {
            setup.node->m_nKind = u8(nodeKind);
            const QString text = Q(BuildStatusText(*setup.node, *setup.device, ""));
            QString body;
            // Kinds 13 to 19 list two counters, the kind for nodes behind a gateway lists four,
            // and the rest list three without notifications.
            if (nodeKind >= 13 && nodeKind <= 19)
                body = "Errors: 7\tNotifications: 8\nLast Error:\t[07:08:09]\tTag Not Found\n" +
                       QString(kNotificationLine);
            else if (nodeKind == kNodeKindBehindGateway)
                body = " Reads: 5\tWrites: 6 \t Errors: 7\tNotifications: 8\n" + QString(kEventLines) +
                       kNotificationLine;
            else
                body = " Reads: 5\tWrites: 6 \t Errors: 7\n" + QString(kEventLines);
            // The heading is the same in each round, since it is taken from the device and address
            // 32, neither of which changes.
            QCOMPARE(text, "Gateway at 192.168.1.20\n\n" + body);
        }
    }

    void eventTextsShowTheirFirst100Characters() {
        Setup setup(17, 4, 3, Events{1, 1, 1, 1});
        // Characters past the limit are of a different sort, so a cut in the wrong place is easy
        // to see. This text has 50 too many, the write text has exactly one too many, and the
        // notification, at 99, must come through whole.
        const CString longText(CString('r', 100) + CString('~', 50));
        setup.node->m_strLastReadData = longText;
        setup.node->m_strLastWriteData = CString('w', 100) + "!";
        setup.node->m_strLastError = CString('e', 150);
        setup.node->m_strLastNotification = CString('n', 99);
        const QString text = Q(BuildStatusText(*setup.node, *setup.device, ""));
        QVERIFY(text.contains("Last Read:\t[01:02:03]\t" + QString(100, 'r') + "\n"));
        QVERIFY(text.contains("Last Write:\t[04:05:06]\t" + QString(100, 'w') + "\n"));
        QVERIFY(text.contains("Last Error:\t[07:08:09]\t" + QString(100, 'e') + "\n"));
        QVERIFY(text.contains("Last Notification:\t[23:59:59]\t" + QString(99, 'n') + "\n"));
        // Neither marker occurs elsewhere in the text, so finding one means that characters after
        // the hundredth got through.
        QVERIFY(!text.contains('~'));
        QVERIFY(!text.contains('!'));
    }

    // Event data comes from the device and may contain percent signs. Used as a format string, it
    // would read arguments that do not exist, and %n would even write to memory; it must appear
    // literally.
    void deviceTextIsNotAFormat() {
        Setup setup(2, 1, 2, Events{1, 0, 0, 0});
        setup.node->m_strLastReadData = "%s%n%d";
        QVERIFY(Q(BuildStatusText(*setup.node, *setup.device, "")).contains("\t%s%n%d\n"));
    }

    // The counters are unsigned 32-bit values. Printed as signed, 4000000000 would come out as
    // -294967296.
    void countersAboveSignedRange() {
        Setup setup(2, 1, 2, Events{4000000000u, 0, 0, 0});
        QVERIFY(Q(BuildStatusText(*setup.node, *setup.device, "")).contains(" Reads: 4000000000\t"));
    }

    // Values 0 to 5 have names. The rows for 6 and 255 check the first value past them and the
    // largest byte, which fall back to a text with the number.
    void nodeStatusTexts_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addRow("0") << 0 << "Inactive";
        QTest::addRow("1") << 1 << "Stopped Responding";
        QTest::addRow("2") << 2 << "Has Problem";
        QTest::addRow("3") << 3 << "Expected Soon";
        QTest::addRow("4") << 4 << "Healthy";
        QTest::addRow("5") << 5 << "Downloading";
        QTest::addRow("6") << 6 << "Unknown state 6";
        QTest::addRow("255") << 255 << "Unknown state 255";
    }
    void nodeStatusTexts() {
        QFETCH(int, status);
        QFETCH(QString, text);
        QCOMPARE(Q(NodeStatusText(u8(status))), text);
    }

    // The first counted message only starts the measurement: it sets the start time and the count
    // to 1. No time has passed yet, so the rate reads 0.0 instead of dividing by zero.
    void firstCountedMessageShowsZeroRate() {
        VirtualClock clock(kMidnight);
        SetClock(&clock);
        Setup setup(2, 1, 2);
        const CNode* currentNode = setup.node;
        CNodeStatusText status;
        const auto text = status.Update(setup.node, TRUE, currentNode);
        QVERIFY(text.has_value());
        QVERIFY(
            Q(*text).endsWith(QStringLiteral("Errors: 0\n") + kNoneLines + "\n[0.0 messages per second]"));
        QCOMPARE(status.m_rate.m_nMessageCount, 1u);
        QCOMPARE(status.m_rate.m_timeLastRateUpdate, kMidnight);
    }

    void rateOverElapsedSeconds() {
        VirtualClock clock(kMidnight);
        SetClock(&clock);
        Setup setup(2, 1, 2);
        const CNode* currentNode = setup.node;
        CNodeStatusText status;
        // All ten messages arrive at the same clock time, so they only add to the count.
        for (int i = 0; i < 10; ++i)
            status.Update(setup.node, TRUE, currentNode);
        QCOMPARE(status.m_rate.m_nMessageCount, 10u);
        clock.AdvanceMs(2000);
        // The rate covers the messages before this one: 10 in 2 seconds gives 5.0. The message
        // that triggers the calculation opens the next period, which is why the count is 1
        // afterwards.
        QVERIFY(Q(*status.Update(setup.node, TRUE, currentNode)).endsWith("\n[5.0 messages per second]"));
        QCOMPARE(status.m_rate.m_nMessageCount, 1u);

        // Within a second the figure stays; a fractional rate keeps its tenth.
        for (int i = 0; i < 6; ++i)
            status.Update(setup.node, TRUE, currentNode);
        // Six more messages make 7, and the one sent now makes 8. Less than a second has passed,
        // so the old rate stays on display.
        clock.AdvanceMs(999);
        QVERIFY(Q(*status.Update(setup.node, TRUE, currentNode)).endsWith("\n[5.0 messages per second]"));
        // The period is now 999 + 1001 ms, 2 seconds in all, and the 8 messages give 4.0. The
        // count starts again at 1, nine more make 10, and after 3 seconds 10 / 3 is shown as 3.3.
        clock.AdvanceMs(1001);
        QVERIFY(Q(*status.Update(setup.node, TRUE, currentNode)).endsWith("\n[4.0 messages per second]"));
        for (int i = 0; i < 9; ++i)
            status.Update(setup.node, TRUE, currentNode);
        clock.AdvanceMs(3000);
        QVERIFY(Q(*status.Update(setup.node, TRUE, currentNode)).endsWith("\n[3.3 messages per second]"));
    }

    void onlyTheCurrentNodeIsShownAndCounted() {
        VirtualClock clock(kMidnight);
        SetClock(&clock);
        Setup current(2, 1, 2);
        Setup other(11, 1, 11);
        const CNode* currentNode = current.node;
        CNodeStatusText status;
        status.Update(current.node, TRUE, currentNode);
        // A message for another node, or for none, returns no value while a node is current. It
        // must not add to the count either, or the rate would mix several nodes.
        QVERIFY(!status.Update(other.node, TRUE, currentNode).has_value());
        QVERIFY(!status.Update(nullptr, TRUE, currentNode).has_value());
        QCOMPARE(status.m_rate.m_nMessageCount, 1u);

        // Without counting the last figure is still shown, also once another node is current.
        currentNode = other.node;
        // With FALSE the text is built for the node but the message count stays as it was. The
        // rate belongs to the status object and not to a node, so it carries over when the current
        // node changes.
        QVERIFY(Q(*status.Update(other.node, FALSE, currentNode)).startsWith("Vexa S-4X at 192.168.1.20\n"));
        QVERIFY(Q(*status.Update(other.node, FALSE, currentNode)).endsWith("\n[0.0 messages per second]"));
        QCOMPARE(status.m_rate.m_nMessageCount, 1u);
    }

    void noCurrentNodeEmptiesAndNodeWithoutDeviceKeeps() {
        VirtualClock clock(kMidnight);
        SetClock(&clock);
        CNodeStatusText status;
        // With no current node the result is an empty text and not a missing one, so that the text
        // of the previous node disappears.
        const auto empty = status.Update(nullptr, TRUE, nullptr);
        QVERIFY(empty.has_value());
        QVERIFY(empty->IsEmpty());
        QCOMPARE(status.m_rate.m_nMessageCount, 0u);

        // This node has never been attached to a device, so no location can be found. The update
        // returns no value and leaves both count and rate untouched, even though the node is the
        // current one.
        CNode loose;
        QVERIFY(!status.Update(&loose, TRUE, &loose).has_value());
        QCOMPARE(status.m_rate.m_nMessageCount, 0u);
        QVERIFY(status.m_rate.m_strRateText.IsEmpty());
    }

    void resetCountersShowsNoneAndKeepsRate() {
        VirtualClock clock(kMidnight);
        SetClock(&clock);
        Setup setup(17, 4, 3, Events{5, 6, 7, 8});
        const CNode* currentNode = setup.node;
        CNodeStatusText status;
        status.Update(setup.node, TRUE, currentNode);
        CNode& node = *setup.node;
        // Only the counters are cleared; the times and texts of the last events stay stored. The
        // "None" lines below must therefore follow from the zero counts.
        node.m_nReadCount = node.m_nWriteCount = node.m_nErrorCount = node.m_nNotificationCount = 0;
        // The refresh does not count as a message, so the rate from the first update is shown
        // again. The blank line before it comes from the rate text's own leading line break.
        QCOMPARE(
            Q(*status.Update(setup.node, FALSE, currentNode)),
            QStringLiteral("Vexa R-21 at Node 4\n\n Reads: 0\tWrites: 0 \t Errors: 0\tNotifications: 0\n") +
                kNoneLines + "Last Notification:\tNone\n\n[0.0 messages per second]");
    }
};

// No window is opened, so the tests run with a core application only and need no display.
QTEST_GUILESS_MAIN(StatusTextTest)
#include "status_text_test.moc"
