// The UHF Multi-Tag page against the simulated controller: the EPC inventory, operations on the
// selected tags by EPC or on the nearest tag, continuous reading and the RF power in milliwatts.
#include "pages/uhf_multitag_rfid_page.h"
#include "shell/quillmark_app.h"
#include "tests/pages/page_test_support.h"

#include <QTreeWidget>
#include <QtTest>

using namespace page_test;

namespace {

// Both EPCs are twelve bytes and open with the same 0x30 0x00. They part at the third byte, 0x11
// against 0xA1, so a comparison of whole EPCs is needed to tell the tags apart.
const std::vector<u8> kEpcA{0x30, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA};
const std::vector<u8> kEpcB{0x30, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAB};

// Cuts the data out of a frame by dropping five bytes in front and one behind: an eight-byte frame
// leaves bytes 5 and 6. A frame under six bytes gives an empty vector, because the two iterators
// would otherwise cross.
std::vector<u8> DataOf(const std::vector<u8>& frame) {
    if (frame.size() < 6) return {};
    return std::vector<u8>(frame.begin() + 5, frame.end() - 1);
}

// An index past the recorded boxes gives a null QString, so a missing prompt fails the comparison
// instead of reading outside the vector.
QString Box(const RecordingShell& shell, std::size_t index = 0) {
    return index < shell.messageBoxes.size() ? QString::fromLatin1(shell.messageBoxes[index].GetString())
                                             : QString();
}

} // namespace

// There is no init slot: the tests call Connect themselves, since some need the simulator and
// others run offline. ListTwoEpcs and ClickRow then work on the page that Connect showed.
class UhfMultitagRfidPageTest : public QObject {
    Q_OBJECT

private:
    // Declared apart from m_page because that pointer refers to a page shown through this bench;
    // cleanup clears the pointer before the bench goes.
    std::unique_ptr<PageBench> m_bench;
    CUHFMultitagRFIDPage* m_page = nullptr;

    // Builds a new bench and shows the page on it. Online, two tags are appended to the
    // simulator's own, kEpcB last; their 64 memory bytes hold 0x5A and 0x00, so a read tells which
    // tag answered. A false result leaves m_page null, so callers wrap the call in QVERIFY and
    // stop there.
    bool Connect(bool offline = false) {
        m_bench = std::make_unique<PageBench>(offline);
        if (offline) {
            m_bench->ConnectOffline(9, kControllerTypeUhf);
        } else {
            if (!m_bench->ConnectSim(9, kControllerTypeUhf)) return false;
            m_bench->sim->Update([](SimControllerState& s) {
                s.tags.push_back({kEpcA, std::vector<u8>(64, 0x5A)});
                s.tags.push_back({kEpcB, std::vector<u8>(64, 0x00)});
            });
        }
        m_page = &m_bench->Show<CUHFMultitagRFIDPage>(PageId::UHFMultitagRFID);
        return true;
    }
    QWidget* Page() { return m_page; }
    QTreeWidget* List() { return m_page->TagList(); }
    // The node's table as the EPC replies leave it, shown by a refresh.
    void ListTwoEpcs() {
        MultitagList& table = m_bench->Node().m_multitag;
        // Row 0 gets kEpcA and row 1 kEpcB; the tests rely on this order when they pass a row
        // number to ClickRow.
        std::copy(kEpcA.begin(), kEpcA.end(), table.m_aTagId[0]);
        std::copy(kEpcB.begin(), kEpcB.end(), table.m_aTagId[1]);
        table.m_nCount = 2;
        m_page->RefreshFromNode();
        QCOMPARE(List()->topLevelItemCount(), 2);
    }
    // Selects through a real mouse event. visualItemRect gives viewport coordinates, so the click
    // has to go to the viewport and not to the tree widget itself.
    void ClickRow(int row) {
        QTreeWidgetItem* item = List()->topLevelItem(row);
        QVERIFY(item);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(item).center());
    }

private slots:
    // The timeout is a global that the page changes, so it outlives the bench. Left at 1500 by the
    // inventory test, it would put 0x05DC where readBySelectedEpc expects 0x03E8.
    void cleanup() {
        m_page = nullptr;
        m_bench.reset();
        g_nTagTimeoutMs = 1000;
    }

    void windowCreation() {
        QVERIFY(Connect(true));
        QVERIFY(IsChecked(Page(), "asciiNotation"));
        QVERIFY(IsChecked(Page(), "useSelectedTags"));
        QCOMPARE(TextOf(Page(), "fillByte"), QStringLiteral("FF"));
        QCOMPARE(TextOf(Page(), "uhfPower"), QStringLiteral("0"));
        QCOMPARE(List()->headerItem()->text(0), QStringLiteral("Tag EPC"));
    }

    // The EPC inventory empties the table, and the controller's end of inventory ends its wait.
    void epcInventoryOnTheWire() {
        QVERIFY(Connect());
        ListTwoEpcs();
        Type(Page(), "timeout", "1500");
        Click(Page(), "epcInventory");
        const auto frames = m_bench->Frames(0xC4);
        QCOMPARE(frames.size(), std::size_t(1));
        // The typed 1500 ms is 0x05DC and travels high byte first.
        QCOMPARE(DataOf(frames[0]), (std::vector<u8>{0x05, 0xDC}));
        // The end of the inventory comes as a later reply, so the loop has to run until the node's
        // flag is set.
        QVERIFY(m_bench->loop->RunUntil([this] { return m_bench->Node().m_bTagNotFound == 1; }));
        QCOMPARE(g_nTagTimeoutMs, 1500);
    }

    void readBySelectedEpc() {
        QVERIFY(Connect());
        ListTwoEpcs();
        ClickRow(0);
        Type(Page(), "length", "2");
        Click(Page(), "read");
        const auto frames = m_bench->Frames(0x95);
        QCOMPARE(frames.size(), std::size_t(1));
        // The 2 is the typed length and 0x03E8 is the default timeout of 1000 ms. The EPC of the
        // clicked row follows, twelve bytes, for twenty data bytes in all.
        std::vector<u8> expected{0, 0, 0, 0, 0, 2, 0x03, 0xE8};
        expected.insert(expected.end(), kEpcA.begin(), kEpcA.end());
        QCOMPARE(DataOf(frames[0]), expected);
        QCOMPARE(List()->topLevelItem(0)->text(1), QStringLiteral("5A 5A "));
    }

    // The nearest tag gets the single-tag commands, whatever rows are selected.
    void nearestTagTakesThePlainCommands() {
        QVERIFY(Connect());
        ListTwoEpcs();
        ClickRow(1);
        Click(Page(), "useNearestTag");
        QCOMPARE(Box(m_bench->shell),
                 QStringLiteral(
                     "Please be sure that the reader is configured for \"Choose Nearest\" mode (on the UHF "
                     "Config tab)\n"));
        Type(Page(), "length", "4");
        Click(Page(), "read");
        Click(Page(), "readTid");
        // The two clicks give one frame of each single-tag command even though row 1 is selected,
        // and 0x95, the command of the read by EPC, stays unused.
        QCOMPARE(m_bench->Frames(0x05).size(), std::size_t(1));
        QCOMPARE(m_bench->Frames(0x07).size(), std::size_t(1));
        QVERIFY(m_bench->Frames(0x95).empty());
    }

    void writeToTheSelectedEpc() {
        QVERIFY(Connect());
        m_bench->App().m_bHexDisplay = 1;
        ListTwoEpcs();
        ClickRow(1);
        Click(Page(), "hexNotation");
        Type(Page(), "dataText", "C0 FF EE");
        Click(Page(), "write");
        QCOMPARE(m_bench->Frames(0x96).size(), std::size_t(1));
        // Connect appended kEpcB last, so back() is the tag of row 1. Its memory began as zeros,
        // so these three bytes can come from the write alone.
        const auto memory = m_bench->sim->State().tags.back().memory;
        QCOMPARE(std::vector<u8>(memory.begin(), memory.begin() + 3), (std::vector<u8>{0xC0, 0xFF, 0xEE}));
        QCOMPARE(m_bench->Node().m_multitag.m_aWriteResult[1], CString("C0 FF EE "));
    }

    void noSelectionSendsNothing() {
        QVERIFY(Connect());
        ListTwoEpcs();
        Type(Page(), "length", "2");
        // The length is filled in, which leaves the missing selection as the reason to refuse. The
        // four buttons raise one box apiece and no frame goes out.
        for (const char* button : {"read", "readTid", "write", "fill"})
            Click(Page(), button);
        QCOMPARE(m_bench->shell.messageBoxes.size(), std::size_t(4));
        QVERIFY(Box(m_bench->shell).startsWith("Please select one or more tags"));
        QVERIFY(m_bench->sim->ReceivedFrames().empty());
    }

    // The expected level is milliwatts * 255 / 500 with the fraction dropped: 250 gives 127.5 and
    // so 127, 100 gives exactly 51, and 1 gives 0.51 and so 0.
    void powerInMilliwatts_data() {
        QTest::addColumn<QString>("milliwatts");
        QTest::addColumn<int>("level");
        QTest::newRow("500") << "500" << 0xFF;
        QTest::newRow("250") << "250" << 127;
        QTest::newRow("100") << "100" << 51;
        QTest::newRow("1") << "1" << 0;
        QTest::newRow("0") << "0" << 0;
    }
    void powerInMilliwatts() {
        QFETCH(QString, milliwatts);
        QFETCH(int, level);
        QVERIFY(Connect());
        Type(Page(), "uhfPower", milliwatts);
        Click(Page(), "setUhfPower");
        const auto frames = m_bench->Frames(0x10);
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(DataOf(frames[0]), (std::vector<u8>{0x80, u8(level)}));
    }

    void powerAboveTheRangeIsRefused() {
        QVERIFY(Connect());
        Type(Page(), "uhfPower", "501");
        Click(Page(), "setUhfPower");
        QCOMPARE(Box(m_bench->shell), QStringLiteral("Please enter an integer between 0 and 500."));
        QVERIFY(m_bench->sim->ReceivedFrames().empty());
    }

    void continuousReadCarriesNoAnticollisionMode() {
        QVERIFY(Connect());
        Type(Page(), "start", "2");
        Type(Page(), "length", "6");
        Type(Page(), "duplicateDelay", "3");
        Click(Page(), "includeEpcs");
        Click(Page(), "crStart");
        Click(Page(), "crStop");
        const auto frames = m_bench->Frames(0x8E);
        QCOMPARE(frames.size(), std::size_t(2));
        // Start 2 and length 6 take two bytes each, high byte first, followed by the delay of 3
        // and the checked EPC option as 1. The stop frame below keeps the leading 0, 255, 0 and
        // has zeros in the remaining places.
        QCOMPARE(DataOf(frames[0]), (std::vector<u8>{0, 255, 0, 2, 0, 6, 3, 1}));
        QCOMPARE(DataOf(frames[1]), (std::vector<u8>{0, 255, 0, 0, 0, 0, 0, 0}));
    }

    void asciiTextOfTheLimit() {
        QVERIFY(Connect(true));
        Type(Page(), "dataText", QString(192, QLatin1Char('q')));
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("192"));
        QCOMPARE(m_page->m_data.m_nCount, u16(192));
    }

    void fillByteText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("fill"); // -1: refused
        QTest::newRow("empty") << "" << 0x00;
        QTest::newRow("one digit") << "7" << 0x07;
        QTest::newRow("three digits are no byte") << "FFF" << -1;
    }
    void fillByteText() {
        QFETCH(QString, text);
        QFETCH(int, fill);
        QVERIFY(Connect());
        ListTwoEpcs();
        Click(Page(), "useNearestTag");
        // Choosing the nearest tag raises a reminder of its own. It is cleared here so that box 0
        // below is the prompt about the fill byte.
        m_bench->shell.messageBoxes.clear();
        Type(Page(), "fillByte", text);
        Type(Page(), "length", "1");
        Click(Page(), "fill");
        const auto frames = m_bench->Frames(0x04);
        if (fill < 0) {
            QVERIFY(frames.empty());
            QVERIFY(Box(m_bench->shell).startsWith("\"FFF\" is not a hexadecimal byte"));
            return;
        }
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(int(DataOf(frames[0]).back()), fill);
    }

    // Offline no inventory ends; unchecking Repeat sends one more and ends the loop.
    void repeatInventoryOffline() {
        QVERIFY(Connect(true));
        Click(Page(), "repeat");
        const long start = m_bench->pumps;
        // The hook must be in place before the click, because the repeat loop runs inside that
        // click. On the tenth pump it unchecks Repeat, without which the loop would not end.
        m_bench->onPump = [this, start] {
            if (m_bench->pumps - start == 10 && IsChecked(Page(), "repeat")) Click(Page(), "repeat");
        };
        Click(Page(), "epcInventory");
        m_bench->onPump = nullptr;
        QCOMPARE(m_bench->Commands().size(), std::size_t(2));
    }
};

QTEST_MAIN(UhfMultitagRfidPageTest)
#include "uhf_multitag_rfid_page_test.moc"
