// The configuration pages of controllers on a COM port (serial, DeviceNet, Profibus) through their
// widgets against the simulated controller: the block read and written back byte for byte, the
// option bits, the baud change and the port, Reset, Set Time, the name and the groups of each kind.
#include "pages/controller_config_page.h"
#include "tests/pages/page_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <array>

using namespace page_test;

namespace {

using Block = std::array<u8, 19>;

constexpr u8 kSetConfig = 0x36;
constexpr u8 kGetConfig = 0x37;
constexpr u8 kSetDevicenet = 0x5A;
constexpr u8 kGetDevicenet = 0x5B;
constexpr u8 kSetProfibus = 0x5C;
constexpr u8 kGetProfibus = 0x5D;

// The simulator's block as it starts: a type-2 controller, software 2.2.D.5, RS232/USB at 115200.
constexpr Block kStartBlock = {0x00, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
                               0x44, 0x00, 0x00, 0x00, 0x02, 0x02, 0x02, 'D',  0x05};

QString Option(bool secondByte, int bit) {
    return QStringLiteral("option%1Bit%2").arg(secondByte ? 2 : 1).arg(bit);
}

int OpcodeIndex(const std::vector<std::vector<u8>>& frames, u8 opcode) {
    for (std::size_t i = 0; i < frames.size(); ++i)
        if (frames[i].size() > 4 && frames[i][4] == opcode) return int(i);
    return -1;
}

} // namespace

class ControllerConfigPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;

    PageBench& B() { return *m_bench; }
    Block SimBlock() { return B().Sim().State().config; }
    void SetSimBlock(const std::function<void(Block&)>& change) {
        B().Sim().Update([&](SimControllerState& s) { change(s.config); });
    }
    // The page on a controller of this kind at the simulated controller, with its block read.
    template <class Page = CControllerConfigPage> Page& Open(u8 kind, PageId id) {
        if (!B().ConnectSim(kind, 2)) qFatal("no pseudo-terminal");
        Page& page = B().Show<Page>(id);
        Click(&page, "getConfig");
        return page;
    }

private slots:
    void init() { m_bench = std::make_unique<PageBench>(); }
    void cleanup() { m_bench.reset(); }

    void getConfigShowsTheBlock() {
        SetSimBlock([](Block& b) {
            b[1] = 0x10;  // start 16
            b[3] = 0x20;  // length 32
            b[4] = 0x05;  // delay
            b[8] = 0x02;  // tag type Tag-IT
            b[11] = 0x60; // IDs in continuous read, tag presence detect
            b[13] = 0x01; // reduced UIDs
        });
        auto& page = Open(3, PageId::SerialController);
        QCOMPARE(B().Frames(kGetConfig).size(), std::size_t(1));
        QCOMPARE(TextOf(&page, "crStart"), QStringLiteral("16"));
        QCOMPARE(TextOf(&page, "crLength"), QStringLiteral("32"));
        QCOMPARE(TextOf(&page, "crDelay"), QStringLiteral("5"));
        QCOMPARE(TextOf(&page, "tagType"), QStringLiteral("TI Tag-IT"));
        QCOMPARE(TextOf(&page, "serialBaud"), QStringLiteral("115200"));
        QVERIFY(IsChecked(&page, Option(false, 5)) && IsChecked(&page, Option(false, 6)));
        QVERIFY(IsChecked(&page, Option(true, 0)) && !IsChecked(&page, Option(false, 0)));
        QCOMPARE(Find<QPushButton>(&page, "closeCom")->text(), QStringLiteral("Close Com"));
        // 2.2.D.5 reaches the multiple tag types but not the conveyor antenna.
        QVERIFY(Find<QWidget>(&page, Option(false, 1))->isVisible());
        QVERIFY(!Find<QWidget>(&page, Option(true, 6))->isVisible());
        QVERIFY(Find<QLabel>(&page, "infoText")->text().contains("Vexa R-4X"));
    }

    // Every group of the plain page changed through its controls, then written back.
    void setConfigWritesTheBlockByteForByte() {
        auto& page = Open(3, PageId::SerialController);
        Type(&page, "crStart", "16");
        Type(&page, "crLength", "32");
        Type(&page, "crDelay", "9");
        Choose(&page, "tagType", 5); // TI Tag-IT, code 2
        Click(&page, Option(false, 5));
        Click(&page, Option(false, 6));
        Click(&page, Option(true, 0));
        Click(&page, Option(true, 1));
        Click(&page, "setConfig");
        Block expected = kStartBlock;
        expected[1] = 16;
        expected[3] = 32;
        expected[4] = 9;
        expected[8] = 2;
        expected[11] = 0x60;
        expected[13] = 0x03;
        QCOMPARE(SimBlock(), expected);
        QCOMPARE(B().shell.tagPresenceDialogs, 1);     // bit 6 asks first
        QCOMPARE(B().clock.pausedMs, std::int64_t(0)); // same baud: the port is left alone
        QCOMPARE(B().Node().m_config.m_nCrDelay, u8(9));
    }

    // Hidden boxes keep their bits; the plain page clears protocol and special SW of a type other
    // than 12, the maintenance page sends them as read.
    void hiddenBitsAndTheCodesOfOtherTypes_data() {
        QTest::addColumn<bool>("eng");
        QTest::addColumn<u8>("protocol");
        QTest::addColumn<u8>("specialSw");
        QTest::newRow("plain") << false << u8(0) << u8(0);
        QTest::newRow("maintenance") << true << u8(2) << u8(1);
    }
    void hiddenBitsAndTheCodesOfOtherTypes() {
        QFETCH(bool, eng);
        QFETCH(u8, protocol);
        QFETCH(u8, specialSw);
        SetSimBlock([](Block& b) {
            b[7] = 2;     // protocol
            b[11] = 0x9C; // bits the plain page hides
            b[12] = 1;    // special SW
            b[13] = 0xBC;
            b[14] = 3;
        });
        auto& page = Open(3, eng ? PageId::SerialControllerEng : PageId::SerialController);
        Click(&page, "setConfig");
        const Block sent = SimBlock();
        QCOMPARE(sent[11], u8(0x9C));
        QCOMPARE(sent[13], u8(0xBC));
        QCOMPARE(sent[7], protocol);
        QCOMPARE(sent[12], specialSw);
    }

    void engShowsEveryBitAfiAndAcMode() {
        SetSimBlock([](Block& b) { b[16] = 0; }); // version 2.0: the plain page would gate
        auto& page = Open(3, PageId::SerialControllerEng);
        const char* captions1[] = {
            "0-IDs LSB 1st",         "1-Multiple TagTypes", "2-Multitag C.R. Tag Left", "3-Reset Alert",
            "4-Multitag Cont. Read", "5-IDs In Cont. Read", "6-Tag Presence Detect",    "7-Toggle RF"};
        const char* captions2[] = {"0-Reduced UIDs",  "1-Legacy Errs", "2-Transport Key", "3-VARD Key",
                                   "4-Verbose Ntags", "5-RFU",         "6-Conveyor Ant.", "7-Verbose Errs"};
        for (int bit = 0; bit < 8; ++bit) {
            QCOMPARE(Find<QAbstractButton>(&page, Option(false, bit))->text(), QString(captions1[bit]));
            QCOMPARE(Find<QAbstractButton>(&page, Option(true, bit))->text(), QString(captions2[bit]));
        }
        for (int bit : {0, 2, 5, 7})
            Click(&page, Option(false, bit));
        for (int bit : {1, 3, 4, 6})
            Click(&page, Option(true, bit));
        Type(&page, "afi", "7");
        Type(&page, "acMode", "1");
        B().shell.tagPresenceAnswer = IDOK;
        Click(&page, "setConfig");
        const Block sent = SimBlock();
        QCOMPARE(sent[11], u8(0xA5));
        QCOMPARE(sent[13], u8(0x5A));
        QCOMPARE(sent[6], u8(7));
        QCOMPARE(sent[9], u8(1));

        // Out of range: the standard prompt and nothing sent.
        const std::size_t sets = B().Frames(kSetConfig).size();
        Type(&page, "afi", "256");
        Click(&page, "setConfig");
        Type(&page, "afi", "0");
        Type(&page, "acMode", "2");
        Click(&page, "setConfig");
        QCOMPARE(B().Frames(kSetConfig).size(), sets);
        QCOMPARE(B().shell.messageBoxes.size(), std::size_t(2));
        QCOMPARE(QString(B().shell.messageBoxes[1].GetString()),
                 QStringLiteral("Please enter an integer between 0 and 1."));
    }

    void typeTwelveChoosesProtocolAndSpecialSoftware() {
        SetSimBlock([](Block& b) { b[14] = 12; });
        auto& eng = Open(3, PageId::SerialControllerEng);
        QVERIFY(Find<QWidget>(&eng, "protocol")->isVisible() &&
                Find<QWidget>(&eng, "specialSw")->isVisible());
        Choose(&eng, "protocol", 4);
        Choose(&eng, "specialSw", 2);
        Click(&eng, "setConfig");
        QCOMPARE(SimBlock()[7], u8(4));
        QCOMPARE(SimBlock()[12], u8(2));

        auto& plain = B().Show<CControllerConfigPage>(PageId::SerialController);
        plain.RefreshFromNode();
        QVERIFY(!Find<QWidget>(&plain, "protocol")->isVisible());
        QVERIFY(Find<QWidget>(&plain, "specialSw")->isVisible());
        Choose(&plain, "specialSw", 1);
        Click(&plain, "setConfig");
        QCOMPARE(SimBlock()[7], u8(4)); // the plain page has no protocol list: sent as the node holds it
        QCOMPARE(SimBlock()[12], u8(1));
    }

    // The workstation follows the controller to the new rate only once the controller has it.
    void aBaudChangeIsFollowedOnceAcknowledged() {
        auto& page = Open(3, PageId::SerialController);
        Choose(&page, "serialBaud", 2);
        QVERIFY(B().clock.BlocksFor(kComReopenPauseMs, [&] { Click(&page, "setConfig"); }));
        QCOMPARE(SimBlock()[10], u8(0x42));
        QCOMPARE(B().Device().m_connection.m_dwBaud, 38400u);
        QCOMPARE(B().Device().m_connection.m_bComOpen, u8(1));
        QCOMPARE(B().Node().m_config.m_nInterface, u8(0x42));
        QVERIFY(B().shell.treeRebuilds > 0);
        // Still talking on the reopened port.
        Click(&page, "getConfig");
        QCOMPARE(B().Frames(kGetConfig).size(), std::size_t(2));
        QVERIFY(B().shell.RowsOfKind(LOG_TIMEOUT).empty());
    }

    void aRefusedBaudChangeLeavesTheLinkAsItWas() {
        auto& page = Open(3, PageId::SerialController);
        B().Sim().AnswerWithError(kSetConfig, 0x21);
        Choose(&page, "serialBaud", 0);
        Click(&page, "setConfig");
        QCOMPARE(B().Frames(kSetConfig).size(), std::size_t(1));
        QCOMPARE(B().clock.pausedMs, std::int64_t(0));
        QCOMPARE(B().Device().m_connection.m_dwBaud, 115200u);
        QCOMPARE(B().Node().m_config.m_nInterface, u8(0x44));
        QVERIFY(
            B().shell.HasRow(0, "Baud rate kept at 115200: the controller did not acknowledge the change"));

        // A range the tag type cannot hold sends nothing and changes no rate either.
        B().Sim().ClearAnswers();
        B().Node().m_config.m_nControllerType = 0;
        Choose(&page, "tagType", 1); // 112 bytes
        Type(&page, "crStart", "100");
        Type(&page, "crLength", "20");
        Click(&page, "setConfig");
        QCOMPARE(B().Frames(kSetConfig).size(), std::size_t(1));
        QCOMPARE(B().Node().m_config.m_nInterface, u8(0x44));
        QVERIFY(B().shell.messageBoxes.back().Find("overrun") >= 0);
    }

    // The Profinet controllers pause 9 s under the Please Wait window, also when the Tag Presence
    // Detect dialog was cancelled and nothing went out.
    void profinetControllersPauseAfterSetConfig() {
        auto& page = Open(8, PageId::SerialController);
        bool shownDuringPause = false;
        B().clock.onPause = [&](std::int64_t) {
            shownDuringPause =
                B().shell.pleaseWaitOpen &&
                B().shell.pleaseWaitMessage == CString("Configuring Controller... Please Wait...");
        };
        B().shell.tagPresenceAnswer = IDCANCEL;
        Click(&page, Option(false, 6));
        QVERIFY(B().clock.BlocksFor(kProfinetConfigurePauseMs, [&] { Click(&page, "setConfig"); }));
        QVERIFY(B().Frames(kSetConfig).empty());
        QVERIFY(shownDuringPause);
        QVERIFY(!B().shell.pleaseWaitOpen);
    }

    void closeComAndOpenComAgain() {
        auto& page = Open(3, PageId::SerialController);
        Click(&page, "closeCom");
        CDeviceConnection& connection = B().Device().m_connection;
        QCOMPARE(connection.m_bConnected, u8(0));
        QVERIFY(B().shell.HasRow(0, "Com1 Closed"));
        page.RefreshFromNode(); // the property view's refresh
        QCOMPARE(Find<QPushButton>(&page, "closeCom")->text(), QStringLiteral("Open Com"));

        Click(&page, "closeCom"); // Open Com at the page's rate
        QCOMPARE(connection.m_bConnected, u8(1));
        QCOMPARE(connection.m_dwBaud, 115200u);
        page.RefreshFromNode();
        QCOMPARE(Find<QPushButton>(&page, "closeCom")->text(), QStringLiteral("Close Com"));

        // A controller that does not answer leaves the port closed.
        Click(&page, "closeCom");
        B().Sim().StaySilent(true);
        Click(&page, "closeCom");
        QCOMPARE(connection.m_bConnected, u8(0));
        page.RefreshFromNode();
        QCOMPARE(Find<QPushButton>(&page, "closeCom")->text(), QStringLiteral("Open Com"));
    }

    void resetAndSetInternalClock() {
        auto& page = Open(3, PageId::SerialController);
        Click(&page, "reset");
        QCOMPARE(B().Sim().State().resetCount, 1);
        QVERIFY(B().shell.messageBoxes.empty()); // no confirmation
        const CTime before = CTime::GetCurrentTime();
        Click(&page, "setInternalClock");
        const CTime after = CTime::GetCurrentTime();
        const auto clock = B().Sim().State().clock;
        QCOMPARE(B().Sim().State().clockSets, 1);
        const int year = clock[0] << 8 | clock[1];
        QVERIFY(year == before.GetYear() || year == after.GetYear());
        QVERIFY(clock[2] == before.GetMonth() || clock[2] == after.GetMonth());
        QVERIFY(clock[3] == before.GetDay() || clock[3] == after.GetDay());
    }

    void setNameKeepsTheNameInTheSettings() {
        auto& page = Open(3, PageId::SerialController);
        B().Node().m_strMfrId = "12345678";
        const int rebuilds = B().shell.treeRebuilds;
        Type(&page, "nodeName", "Press Line 3");
        Click(&page, "setName");
        QCOMPARE(QString(B().Node().m_strName.GetString()), QStringLiteral("Press Line 3"));
        QCOMPARE(QString(B().shell.settings["NAME12345678"].GetString()), QStringLiteral("Press Line 3"));
        QVERIFY(B().shell.treeRebuilds > rebuilds);
        QVERIFY(B().Frames(0x40).empty()); // nothing to the controller
    }

    void updateSoftwareOpensTheUpdateTool() {
        auto& page = Open(3, PageId::SerialController);
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                opened = QString::fromLatin1(modal->metaObject()->className());
                modal->close();
            }
        });
        Click(&page, "updateSoftware");
        QCOMPARE(opened, QStringLiteral("CSoftwareUpdateDlg"));
    }

    // Get Config reads the DeviceNet settings with the block; Set Config writes them first.
    void deviceNetSettingsTravelWithTheBlock() {
        auto& page = Open(5, PageId::DeviceNetController);
        const auto frames = B().Sim().ReceivedFrames();
        QVERIFY(OpcodeIndex(frames, kGetDevicenet) >= 0);
        QVERIFY(OpcodeIndex(frames, kGetDevicenet) < OpcodeIndex(frames, kGetConfig));
        QCOMPARE(TextOf(&page, "macId"), QStringLiteral("63"));
        QCOMPARE(Find<QComboBox>(&page, "devicenetBaud")->currentIndex(), -1); // the device's default
        QCOMPARE(Find<QAbstractButton>(&page, Option(false, 6))->text(),
                 QStringLiteral("Enable Tag Presence Detect"));

        Choose(&page, "macId", 12);
        Choose(&page, "devicenetBaud", 2);
        B().Sim().ClearReceivedFrames();
        Click(&page, "setConfig");
        QCOMPARE(B().Sim().State().devicenet, (std::array<u8, 2>{12, 2}));
        const auto sent = B().Sim().ReceivedFrames();
        QVERIFY(OpcodeIndex(sent, kSetDevicenet) >= 0);
        QVERIFY(OpcodeIndex(sent, kSetDevicenet) < OpcodeIndex(sent, kSetConfig));

        Choose(&page, "macId", 64); // "Default"
        Click(&page, "setConfig");
        QCOMPARE(B().Sim().State().devicenet[0], u8(255));
    }

    void profibusSettingsTravelWithTheBlock() {
        auto& page = Open(4, PageId::ProfibusController);
        const auto frames = B().Sim().ReceivedFrames();
        QVERIFY(OpcodeIndex(frames, kGetProfibus) >= 0);
        QVERIFY(OpcodeIndex(frames, kGetProfibus) < OpcodeIndex(frames, kGetConfig));
        QCOMPARE(TextOf(&page, "stationAddress"), QStringLiteral("125"));
        QCOMPARE(TextOf(&page, "inputBuffer"), QStringLiteral("64"));
        QVERIFY(!Find<QWidget>(&page, "inputBuffer")->isEnabled());
        QVERIFY(!Find<QWidget>(&page, "outputBuffer")->isEnabled());

        Choose(&page, "stationAddress", 7);
        B().Sim().ClearReceivedFrames();
        Click(&page, "setConfig");
        QCOMPARE(B().Sim().State().profibus, (std::array<u8, 3>{7, 64, 64}));
        const auto sent = B().Sim().ReceivedFrames();
        QVERIFY(OpcodeIndex(sent, kSetProfibus) < OpcodeIndex(sent, kSetConfig));

        // A station the list has no entry for shows none and goes out as 255.
        B().Node().m_nProfibusAddress = 200;
        page.RefreshFromNode();
        QCOMPARE(Find<QComboBox>(&page, "stationAddress")->currentIndex(), -1);
        Click(&page, "setConfig");
        QCOMPARE(B().Sim().State().profibus[0], u8(255));
    }

    // A value that does not fit the block's 16-bit field is refused rather than cut.
    void startAndLengthStayWithinTheirField() {
        auto& page = Open(3, PageId::SerialController);
        Type(&page, "crStart", "65536");
        Click(&page, "setConfig");
        QVERIFY(B().Frames(kSetConfig).empty());
        QCOMPARE(QString(B().shell.messageBoxes.back().GetString()),
                 QStringLiteral("Please enter an integer between 0 and 65535."));
    }

    // An option click takes its own box even while another field would not validate.
    void anOptionClickTakesItsBoxAlone() {
        auto& page = Open(3, PageId::SerialController);
        Type(&page, "crDelay", "300");
        Click(&page, Option(false, 5));
        QCOMPARE(B().Node().m_config.m_nOptions1, u8(0x20));
        QVERIFY(B().shell.messageBoxes.empty());
        Click(&page, Option(false, 5));
        QCOMPARE(B().Node().m_config.m_nOptions1, u8(0x00));
    }
};

QTEST_MAIN(ControllerConfigPageTest)
#include "controller_config_page_test.moc"
