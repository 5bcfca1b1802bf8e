// The UHF configuration pages through their widgets against the simulated controller: the radio
// settings read and written back whole, the modulation table, the EPC text and its write, the
// EPC read and the inventory repeated until Repeat is unchecked.
#include "pages/uhf_config_page.h"
#include "tests/pages/page_test_support.h"

#include <QComboBox>
#include <QtTest>

#include <array>

using namespace page_test;

namespace {

using UhfWire = std::array<u8, 9>;

constexpr u8 kSerialUhfKind = 9;
constexpr u8 kGetUhf = 0xC1;
constexpr u8 kReadEpc = 0xC2;
constexpr u8 kWriteEpc = 0xC3;
constexpr u8 kEpcInventory = 0xC4;
constexpr u8 kTagNotFound = 0x07;

// The simulator's settings: 250 mW, FCC, EPC Class1 Gen2, Q 4, modulation 2, inventory type 0,
// session 1 on channel 5, hopping on.
constexpr UhfWire kStartUhf = {0x00, 0xFA, 0x02, 0x03, 0x04, 0x02, 0x00, 0x51, 0x01};

} // namespace

class UhfConfigPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;

    PageBench& B() { return *m_bench; }
    UhfWire SimUhf() { return B().Sim().State().uhf; }
    CUhfConfigPage& Open(PageId id) {
        if (!B().ConnectSim(kSerialUhfKind, 11)) qFatal("no pseudo-terminal");
        auto& page = B().Show<CUhfConfigPage>(id);
        Click(&page, "getUhfConfig");
        StoreAsTheReplyDoes();
        return page;
    }
    // The settings of the Get UHF Config reply into the node, and the page refresh after it: what
    // the reply handler does, so that these tests do not rest on it.
    void StoreAsTheReplyDoes() {
        const UhfWire wire = SimUhf();
        DecodeUhfConfig(PacketData(wire.data(), u32(wire.size())), 0, B().Node().m_uhf);
        B().shell.RefreshPages(&B().Node());
    }

private slots:
    void init() { m_bench = std::make_unique<PageBench>(); }
    void cleanup() { m_bench.reset(); }

    // The normal page changes power, channel and Choose Nearest and sends the rest as read.
    void theNormalPageSendsTheWholeBlock() {
        auto& page = Open(PageId::UHFSpecific);
        QCOMPARE(B().Frames(kGetUhf).size(), std::size_t(1));
        QCOMPARE(TextOf(&page, "uhfPower"), QStringLiteral("250"));
        QCOMPARE(TextOf(&page, "rfChannel"), QStringLiteral("5"));
        QVERIFY(!IsChecked(&page, "chooseNearest"));
        Type(&page, "uhfPower", "300");
        Choose(&page, "rfChannel", 9);
        Click(&page, "chooseNearest");
        Click(&page, "setUhfConfig");
        UhfWire expected = kStartUhf;
        expected[0] = 0x01;
        expected[1] = 0x2C;
        expected[7] = 0x91;
        expected[8] = 0x03;
        QCOMPARE(SimUhf(), expected);

        Type(&page, "uhfPower", "501");
        Click(&page, "setUhfConfig");
        QCOMPARE(SimUhf(), expected);
        QCOMPARE(B().shell.messageBoxes, std::vector<CString>{"Please enter an integer between 0 and 500."});
    }

    void theMaintenancePageEditsEverySetting() {
        B().Sim().Update([](SimControllerState& s) { s.uhf[5] = 3; }); // a modulation code with no entry
        auto& page = Open(PageId::UHFSpecificEng);
        QCOMPARE(Find<QComboBox>(&page, "modulation")->currentIndex(), 5);
        QCOMPARE(TextOf(&page, "protocolType"), QStringLiteral("EPC Class1 Gen2"));
        QCOMPARE(TextOf(&page, "referenceStandard"), QStringLiteral("FCC"));
        QCOMPARE(TextOf(&page, "qParameter"), QStringLiteral("4"));
        QCOMPARE(TextOf(&page, "session"), QStringLiteral("1"));
        QVERIFY(IsChecked(&page, "lbtHopping"));
        Click(&page, "setUhfConfig");
        QCOMPARE(SimUhf()[5], u8(5)); // the last entry's code

        Choose(&page, "referenceStandard", 0);
        Choose(&page, "protocolType", 1);
        Choose(&page, "qParameter", 15);
        Choose(&page, "modulation", 2);
        Choose(&page, "inventoryType", 3);
        Choose(&page, "session", 2);
        Choose(&page, "rfChannel", 13);
        Click(&page, "target");
        Click(&page, "selected");
        Click(&page, "lbtHopping");
        Click(&page, "chooseNearest");
        Type(&page, "uhfPower", "500");
        Click(&page, "setUhfConfig");
        QCOMPARE(SimUhf(), (UhfWire{0x01, 0xF4, 0x00, 0x01, 0x0F, 0x06, 0x03, 0xDE, 0x02}));
    }

    // Two tokens change the first two bytes and keep the rest; the edit then shows all twelve.
    void theEpcTextFillsTheNodesEpc() {
        auto& page = Open(PageId::UHFSpecific);
        QCOMPARE(TextOf(&page, "epcText"), QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 "));
        B().Node().m_uhf.m_aEpc[5] = 0x55;
        Type(&page, "epcText", "AA,BB");
        QCOMPARE(TextOf(&page, "epcText"), QStringLiteral("AA BB 00 00 00 55 00 00 00 00 00 00 "));
        QCOMPARE(B().Node().m_uhf.m_aEpc[1], u8(0xBB));

        Click(&page, "writeEpc");
        const auto writes = B().Frames(kWriteEpc);
        QCOMPARE(writes.size(), std::size_t(1));
        const std::vector<u8> epc(writes[0].begin() + 5, writes[0].begin() + 17);
        QCOMPARE(B().Sim().State().tags[0].id, epc);
        QCOMPARE(epc[0], u8(0xAA));
        QCOMPARE(QString(B().Node().m_strLastWriteData.GetString()), TextOf(&page, "epcText"));
    }

    // A text of more than twelve bytes, or not hexadecimal, is refused: nothing written anywhere.
    void aBadEpcTextChangesNothing_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("thirteen bytes") << "01 02 03 04 05 06 07 08 09 0A 0B 0C 0D"
                                        << "Please enter no more than 12 bytes.";
        QTest::newRow("not hexadecimal")
            << "AA GG"
            << "\"GG\" is not a hexadecimal byte. Please enter each byte as one or two "
               "hexadecimal digits, separated by blanks or commas.";
    }
    void aBadEpcTextChangesNothing() {
        QFETCH(QString, typed);
        QFETCH(QString, prompt);
        auto& page = Open(PageId::UHFSpecificEng);
        Type(&page, "epcText", typed, false);
        Click(&page, "writeEpc"); // the click takes the focus from the edit first
        QVERIFY(B().Frames(kWriteEpc).empty());
        QCOMPARE(B().shell.messageBoxes.size(), std::size_t(1));
        QCOMPARE(QString(B().shell.messageBoxes[0].GetString()), prompt);
        for (u8 byte : B().Node().m_uhf.m_aEpc)
            QCOMPARE(byte, u8(0));
        QCOMPARE(TextOf(&page, "epcText"), typed); // kept for the user to correct
    }

    // The page clears the EPC each time its window is made, as after another node was selected.
    void aNewPageWindowStartsFromAZeroEpc() {
        auto& page = Open(PageId::UHFSpecific);
        Type(&page, "epcText", "11 22");
        B().Leave();
        B().Show<CUhfConfigPage>(PageId::UHFSpecific);
        for (u8 byte : B().Node().m_uhf.m_aEpc)
            QCOMPARE(byte, u8(0));
        QCOMPARE(TextOf(&page, "epcText"), QStringLiteral("00 00 00 00 00 00 00 00 00 00 00 00 "));
    }

    void readEpcRepeatsUntilUnchecked() {
        auto& page = Open(PageId::UHFSpecific);
        Click(&page, "repeat");
        B().onPump = [&] {
            if (B().Frames(kReadEpc).size() >= 3 && IsChecked(&page, "repeat")) Click(&page, "repeat");
        };
        Click(&page, "readEpc");
        B().onPump = nullptr;
        QCOMPARE(B().Frames(kReadEpc).size(), std::size_t(3));
        QVERIFY(B().shell.RowsOfKind(LOG_TIMEOUT).empty());
    }

    // Each inventory the controller ends is sent again while Repeat stays checked.
    void theEpcInventoryRepeatsOnItsEnd() {
        auto& page = Open(PageId::UHFSpecific);
        B().Sim().AnswerWithError(kEpcInventory, kTagNotFound);
        Click(&page, "repeat");
        B().onPump = [&] {
            if (B().Frames(kEpcInventory).size() >= 4 && IsChecked(&page, "repeat")) Click(&page, "repeat");
        };
        Click(&page, "epcInventory");
        B().onPump = nullptr;
        QCOMPARE(B().Frames(kEpcInventory).size(), std::size_t(4));
        QVERIFY(B().Node().m_bTagNotFound);

        // Without Repeat one inventory goes out and the page does not wait for its end.
        Click(&page, "epcInventory");
        QCOMPARE(B().Frames(kEpcInventory).size(), std::size_t(5));
    }
};

QTEST_MAIN(UhfConfigPageTest)
#include "uhf_config_page_test.moc"
