// The Profinet and Fieldbus pages through their widgets against the simulated controller: the
// module's settings read and written back byte for byte, the size limit, the strict address and
// station name texts, and the Profinet controller's pause.
#include "pages/controller_config_page.h"
#include "pages/fieldbus_config_page.h"
#include "tests/pages/page_test_support.h"

#include <QComboBox>
#include <QtTest>

#include <array>

using namespace page_test;

namespace {

// The tests pick this opcode out of the frames the simulator received, so an empty list for it
// shows that the settings were never sent.
constexpr u8 kSetProfinet = 0x6F;
constexpr u8 kProfinetKind = 8;
constexpr u8 kLegacyKind = 23;

// Copies count bytes of the simulator's settings block, beginning at from. Nothing checks the
// range, so from + count must stay within the block. The tests read the sizes at 0, the IP address
// at 6 and the station name at 18.
std::vector<u8> ProfinetPart(const SimControllerState& s, std::size_t from, std::size_t count) {
    return std::vector<u8>(s.profinet.begin() + long(from), s.profinet.begin() + long(from + count));
}

} // namespace

// init() gives each test a bench of its own, and Open() then connects a simulated controller and
// reads its settings. Anything the simulator should report differently has to be changed before
// Open() is called.
class FieldbusPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;

    PageBench& B() { return *m_bench; }
    // Clicking Get Config here means the controls already hold the device's values when a test
    // starts to edit. A missing pseudo-terminal ends the whole run through qFatal, because QVERIFY
    // returns without a value and so cannot be used in a function that returns a reference.
    CFieldbusConfigPage& Open(u8 kind, PageId id) {
        if (!B().ConnectSim(kind, 13)) qFatal("no pseudo-terminal");
        auto& page = B().Show<CFieldbusConfigPage>(id);
        Click(&page, "getConfig");
        return page;
    }

private slots:
    void init() { m_bench = std::make_unique<PageBench>(); }
    // Qt Test calls this after a failed test too, so no connection or recorded frame reaches the
    // next one.
    void cleanup() { m_bench.reset(); }

    void theProfinetPageShowsTheModuleAndSetsTheBuffers() {
        auto& page = Open(kProfinetKind, PageId::Fieldbus);
        QCOMPARE(TextOf(&page, "stationName"), QStringLiteral("plc-one"));
        QCOMPARE(TextOf(&page, "ipAddress"), QStringLiteral("192.168.1.20"));
        QCOMPARE(TextOf(&page, "subnetMask"), QStringLiteral("255.255.255.0"));
        QCOMPARE(TextOf(&page, "gatewayAddress"), QStringLiteral("192.168.1.1"));
        QCOMPARE(TextOf(&page, "macAddress"), QStringLiteral("00:1B:2C:3D:4E:5F"));
        QCOMPARE(TextOf(&page, "networkType"), QStringLiteral("Profinet IO"));
        QCOMPARE(TextOf(&page, "inputSize"), QStringLiteral("64"));
        QCOMPARE(TextOf(&page, "moduleSize"), QStringLiteral("1 word"));
        for (const char* shown :
             {"stationName", "ipAddress", "subnetMask", "gatewayAddress", "macAddress", "networkType"})
            QVERIFY2(!Find<QWidget>(&page, shown)->isEnabled(), shown);

        // The flag has to be sampled from inside the pause, since the please-wait window is closed
        // again by the time Click returns.
        bool pleaseWaitDuringPause = false;
        B().clock.onPause = [&](std::int64_t) { pleaseWaitDuringPause = B().shell.pleaseWaitOpen; };
        Type(&page, "inputSize", "255");
        Type(&page, "outputSize", "128");
        Choose(&page, "moduleSize", 3);
        // This is a copy taken just before the click, so the bytes the page must not alter can be
        // compared afterwards.
        const SimControllerState before = B().Sim().State();
        QVERIFY(B().clock.BlocksFor(kProfinetConfigurePauseMs, [&] { Click(&page, "setConfig"); }));
        const SimControllerState after = B().Sim().State();
        // Sizes are stored high byte first: 255 becomes 00 FF and 128 becomes 00 80. Byte 4 is the
        // module size, where list entry 3 is sent as 8.
        QCOMPARE(ProfinetPart(after, 0, 6), (std::vector<u8>{0x00, 0xFF, 0x00, 0x80, 0x08, 0x01}));
        // The network side goes back as it was read.
        QCOMPARE(ProfinetPart(after, 6, 44), ProfinetPart(before, 6, 44));
        QVERIFY(pleaseWaitDuringPause);
        QVERIFY(!B().shell.pleaseWaitOpen);
        QCOMPARE(B().Node().m_wProfibusInputSize, u16(255));
    }

    // 256 is the first size refused; the test above sends 255. The node record must also keep the
    // 64 it read, so a refused value does not stay behind in it.
    void anAreaOf256BytesIsRefused() {
        auto& page = Open(kProfinetKind, PageId::Fieldbus);
        Type(&page, "outputSize", "256");
        Click(&page, "setConfig");
        QVERIFY(B().Frames(kSetProfinet).empty());
        QCOMPARE(B().shell.messageBoxes,
                 std::vector<CString>{"Please enter an input/output area smaller than 256 bytes!"});
        QCOMPARE(B().Node().m_wProfibusOutputSize, u16(64));
    }

    // A module size without an entry shows the first one and is sent as 1 byte.
    void anUnknownModuleSizeShowsOneByte() {
        // The block is changed before Open() because the page only learns the value from the read
        // made there.
        B().Sim().Update([](SimControllerState& s) { s.profinet[4] = 16; });
        auto& page = Open(kProfinetKind, PageId::Fieldbus);
        QCOMPARE(TextOf(&page, "moduleSize"), QStringLiteral("1 byte"));
        Click(&page, "setConfig");
        QCOMPARE(B().Sim().State().profinet[4], u8(1));
    }

    // The Fieldbus page edits the network side; each text is checked whole before anything goes out.
    void theFieldbusPageChecksWhatIsTyped_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prompt"); // empty: sent
        // Each row fills %1 with the field's name as the user sees it, which differs from the
        // control's object name.
        const QString address =
            "Please enter the %1 as four numbers from 0 to 255 separated by dots (for example 192.168.1.10).";
        QTest::newRow("address") << "ipAddress"
                                 << "10.0.0.7"
                                 << "";
        QTest::newRow("part above 255") << "ipAddress"
                                        << "10.0.0.300" << address.arg("IP address");
        QTest::newRow("three parts") << "subnetMask"
                                     << "255.255.0" << address.arg("subnet mask");
        QTest::newRow("five parts") << "gatewayAddress"
                                    << "10.0.0.1.1" << address.arg("gateway");
        QTest::newRow("letters") << "ipAddress"
                                 << "10.0.x.1" << address.arg("IP address");
        // Ordinary number parsing accepts "+1" as 1, so the page has to check the characters and
        // not just the resulting value.
        QTest::newRow("sign") << "ipAddress"
                              << "10.0.+1.1" << address.arg("IP address");
        // The value would be 1 and in range; the part is refused for having more than three
        // digits.
        QTest::newRow("four digits") << "ipAddress"
                                     << "10.0.0001.1" << address.arg("IP address");
        QTest::newRow("station name") << "stationName"
                                      << "line-7.plant"
                                      << "";
        QTest::newRow("station name with a blank")
            << "stationName"
            << "line 7"
            << "Please enter a station name of letters, digits, hyphens and dots only.";
        QTest::newRow("station name too long")
            << "stationName" << QString(33, 'a') << "Please enter no more than 32 characters.";
    }
    void theFieldbusPageChecksWhatIsTyped() {
        QFETCH(QString, control);
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        auto& page = Open(kLegacyKind, PageId::FieldbusLegacy);
        QVERIFY(Find<QWidget>(&page, control)->isEnabled());
        // QLineEdit cuts setText to its maximum length as well, so without the raised limit the
        // 33rd character would vanish and the length prompt would never appear.
        if (control == "stationName" && typed.size() > kMaxStationName) {
            // The edit takes no more than 32 characters; a longer text can only come from elsewhere.
            Find<QLineEdit>(&page, control)->setMaxLength(100);
            Find<QLineEdit>(&page, control)->setText(typed);
        } else {
            Type(&page, control, typed);
        }
        Click(&page, "setConfig");
        QCOMPARE(B().clock.pausedMs, std::int64_t(0)); // the Fieldbus page sends without a pause
        // A row with a prompt must end in exactly one message box and no settings frame, and the
        // checks on sent bytes are skipped for it.
        if (!prompt.isEmpty()) {
            QVERIFY(B().Frames(kSetProfinet).empty());
            QCOMPARE(B().shell.messageBoxes.size(), std::size_t(1));
            QCOMPARE(QString(B().shell.messageBoxes[0].GetString()), prompt);
            return;
        }
        QCOMPARE(B().Frames(kSetProfinet).size(), std::size_t(1));
        const SimControllerState s = B().Sim().State();
        if (control == "ipAddress") QCOMPARE(ProfinetPart(s, 6, 4), (std::vector<u8>{10, 0, 0, 7}));
        if (control == "stationName") {
            // The name fills a fixed field of 32 bytes padded with zeros: "line-7.plant" takes 12
            // bytes and 20 zeros follow. Comparing the whole field also shows that nothing of the
            // earlier name remains.
            std::vector<u8> name(32, 0);
            const std::string text = typed.toStdString();
            std::copy(text.begin(), text.end(), name.begin());
            QCOMPARE(ProfinetPart(s, 18, 32), name);
        }
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so the moc output has to be included below
// it for the slots to be found.
QTEST_MAIN(FieldbusPageTest)
#include "fieldbus_page_test.moc"
