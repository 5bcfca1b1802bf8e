// The HF Multi-Tag page against the simulated controller: an inventory fills the list, operations
// go to the rows the user selected (one command per tag by its ID) or to all tags, and the rows
// show each tag's result; the refusals and questions come before anything is sent.
#include "pages/controller_multitag_rfid_page.h"
#include "shell/quillmark_app.h"
#include "tests/pages/page_test_support.h"

#include <QGroupBox>
#include <QTreeWidget>
#include <QtTest>

using namespace page_test;

namespace {

// The IDs of the simulator's two tags, in the order an inventory lists them. Their last bytes
// differ (0x78 and 0x21), so the end of a frame's data is enough to tell which tag it names.
const std::vector<u8> kFirstId{0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
const std::vector<u8> kSecondId{0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21};

// Cuts the data out of a command frame by dropping the first five bytes, which end with the opcode
// at index 4, and the one byte after the data. A 6-byte frame gives an empty result; the size
// check keeps the range from running backwards on shorter ones.
std::vector<u8> DataOf(const std::vector<u8>& frame) {
    if (frame.size() < 6) return {};
    return std::vector<u8>(frame.begin() + 5, frame.end() - 1);
}

// Gives an empty string when fewer boxes were shown, so a missing message fails the comparison
// instead of reading past the end of the list.
QString Box(const RecordingShell& shell, std::size_t index = 0) {
    return index < shell.messageBoxes.size() ? QString::fromLatin1(shell.messageBoxes[index].GetString())
                                             : QString();
}

const QString kSelectMessage =
    "Please select one or more tags from the list or click \"Tag Inventory\" if no tags "
    "are currently listed.";

} // namespace

// There is no init(): each test starts with Connect, which takes the mode and the software version
// it needs, and then drives the page through its widgets. Expected results are read back from the
// frames sent, the node, the simulator and the list.
class ControllerMultitagRfidPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;
    // Points at the page m_bench shows, so it must not be used once the bench is gone.
    CControllerMultitagRFIDPage* m_page = nullptr;

    // Builds a fresh bench and shows the page on it. Returns false only when the simulated
    // controller cannot be connected, so callers wrap it in QVERIFY to stop there. Offline tests
    // have no controller to answer them.
    bool Connect(bool offline = false, const char* version = "2.2.D.5") {
        m_bench = std::make_unique<PageBench>(offline);
        if (offline)
            m_bench->ConnectOffline(3, 3);
        else if (!m_bench->ConnectSim(3, 3))
            return false;
        // Set before the page is shown, so that its first display already works from this tag type
        // and version.
        m_bench->Node().m_config.m_nTagType = 1;
        m_bench->Node().m_strSoftwareVersion = version;
        m_page = &m_bench->Show<CControllerMultitagRFIDPage>(PageId::ControllerMultitagRFID);
        return true;
    }
    QWidget* Page() { return m_page; }
    QTreeWidget* List() { return m_page->TagList(); }
    // Reads one column from top to bottom: 0 holds the IDs, 1 the data read, 2 the data written. A
    // row without a result gives an empty string, which lets a test also check that other rows
    // stayed untouched.
    QStringList Column(int column) {
        QStringList texts;
        for (int r = 0; r < List()->topLevelItemCount(); ++r)
            texts << List()->topLevelItem(r)->text(column);
        return texts;
    }
    // A real click at the middle of the row. Without a modifier it replaces the selection, with
    // Ctrl it adds the row. A QVERIFY that fails here leaves only this helper; the calling test
    // runs on, though it is marked as failed.
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTreeWidgetItem* item = List()->topLevelItem(row);
        QVERIFY(item);
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, modifiers,
                          List()->visualItemRect(item).center());
    }
    // An inventory of the simulated controller's two tags.
    void Inventory() {
        Click(Page(), "inventory");
        // The flag turning 1 is taken as the end of the inventory, also when tags were found.
        // Counting rows before that could see a half-filled list.
        QVERIFY(m_bench->loop->RunUntil([this] { return m_bench->Node().m_bTagNotFound == 1; }));
        // Lets work still queued in the event loop finish before the rows are counted.
        QCoreApplication::processEvents();
        QCOMPARE(List()->topLevelItemCount(), 2);
    }
    void SetTable(int count) {
        MultitagList& table = m_bench->Node().m_multitag;
        // Fills every entry whatever the count, so a test can raise the count later and still know
        // each ID: entry 99 ends in 0x63.
        for (int i = 0; i < kMultitagEntries; ++i) {
            table.m_aTagId[i][0] = 0xE0;
            table.m_aTagId[i][7] = u8(i);
        }
        table.m_nCount = u8(count);
    }

private slots:
    // Runs after failed tests too. The page pointer goes before the bench that shows the page, and
    // the timeout is a global that outlives the bench, so it is put back for the next test.
    void cleanup() {
        m_page = nullptr;
        m_bench.reset();
        g_nTagTimeoutMs = 1000;
    }

    void inventoryFillsTheList() {
        QVERIFY(Connect());
        QCOMPARE(TextOf(Page(), "tagLimit"), QStringLiteral("100"));
        QCOMPARE(TextOf(Page(), "anticollisionMode"), QStringLiteral("Multi-Slot"));
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("10"));
        Type(Page(), "inventoryAfi", "A5");
        Type(Page(), "tagLimit", "50");
        m_bench->sim->Update([](SimControllerState& s) {
            for (SimTag& tag : s.tags)
                tag.afi = 0xA5; // the inventory asks for this family only
        });
        Inventory();
        // The family is typed as hex and the limit as decimal: "A5" goes out as 0xA5, "50" as 50.
        // The last two bytes are 1000, high byte first (0x03E8).
        QCOMPARE(DataOf(m_bench->Frames(0x87).at(0)), (std::vector<u8>{0xA5, 1, 50, 0x03, 0xE8}));
        QCOMPARE(Column(0), (QStringList{"E0 04 01 00 12 34 56 78", "E0 04 01 00 87 65 43 21"}));
        QCOMPARE(m_bench->Node().m_multitag.m_nCount, u8(2));
    }

    // The second of the listed tags chosen: one Read Data by ID naming it; its reply fills its row.
    void readGoesToTheSelectedRow() {
        QVERIFY(Connect());
        Inventory();
        ClickRow(1);
        Type(Page(), "start", "4");
        Type(Page(), "length", "3");
        Click(Page(), "read");
        const auto frames = m_bench->Frames(0x95);
        QCOMPARE(frames.size(), std::size_t(1));
        // Start 4, length 3 and 1000 (0x03E8), high bytes first; the eight ID bytes of the chosen
        // row follow.
        std::vector<u8> expected{0, 0, 0, 4, 0, 3, 0x03, 0xE8};
        expected.insert(expected.end(), kSecondId.begin(), kSecondId.end());
        QCOMPARE(DataOf(frames[0]), expected);
        QCOMPARE(m_bench->Node().m_nTagIndex, u8(1));
        // The two tags hold different bytes at 4 to 6, so a reply put in the wrong row would show.
        // Each byte is followed by a space, the last one included.
        QCOMPARE(Column(1), (QStringList{"", "00 00 00 "}));

        // Both rows: one command each, in row order.
        ClickRow(0, Qt::ControlModifier);
        Click(Page(), "read");
        // Frames add up over the test: one from the first read and two from this one.
        QCOMPARE(m_bench->Frames(0x95).size(), std::size_t(3));
        QCOMPARE(Column(1), (QStringList{"04 05 06 ", "00 00 00 "}));
    }

    // Inside the first command's wait a reply rebuilds the list (its selection gone); the rows
    // taken when the button was pressed still get their commands.
    void rowsAreTakenBeforeNestedRefreshes() {
        QVERIFY(Connect());
        Inventory();
        ClickRow(0);
        ClickRow(1, Qt::ControlModifier);
        bool rebuilt = false;
        m_bench->onPump = [&] {
            // The hook runs on every pump, so it waits until exactly one read command is out and
            // then acts once, between the first row's command and the second's.
            if (rebuilt || m_bench->Frames(0x95).size() != 1) return;
            rebuilt = true;
            CNode& node = m_bench->Node();
            node.m_multitag.m_aTagId[2][0] = 0xE0;
            node.m_multitag.m_nCount = 3;
            m_page->RefreshFromNode();
        };
        Click(Page(), "read");
        // The hook holds a reference to the local flag and must not outlive this function.
        m_bench->onPump = nullptr;
        QVERIFY(rebuilt);
        const auto frames = m_bench->Frames(0x95);
        // Two commands, although the list now has three rows: the row added during the wait was
        // not part of the selection.
        QCOMPARE(frames.size(), std::size_t(2));
        QCOMPARE(DataOf(frames[0]).back(), kFirstId.back());
        QCOMPARE(DataOf(frames[1]).back(), kSecondId.back());
        QCOMPARE(List()->topLevelItemCount(), 3);
    }

    void writeToSelectedRowsReachesTheirTags() {
        QVERIFY(Connect());
        m_bench->App().m_bHexDisplay = 1;
        Inventory();
        ClickRow(0);
        Click(Page(), "hexNotation");
        Type(Page(), "dataText", "11 22");
        // The length follows the entry: "11 22" is two bytes.
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("2"));
        Click(Page(), "write");
        QCOMPARE(m_bench->Frames(0x96).size(), std::size_t(1));
        const auto memory = m_bench->sim->State().tags[0].memory;
        QCOMPARE(memory[0], u8(0x11));
        QCOMPARE(memory[1], u8(0x22));
        QCOMPARE(Column(2), (QStringList{"11 22 ", ""}));
    }

    void perTagOperationsNeedASelection_data() {
        QTest::addColumn<QString>("button");
        for (const char* button :
             {"read", "write", "fill", "easSet", "easAlarm", "afiWrite", "getInfo", "blockRead", "increment"})
            QTest::newRow(button) << QString::fromLatin1(button);
    }
    void perTagOperationsNeedASelection() {
        QFETCH(QString, button);
        QVERIFY(Connect());
        Inventory();
        // Drops the inventory's own frames; otherwise the check that nothing was sent would fail
        // on them.
        m_bench->sim->ClearReceivedFrames();
        Click(Page(), button);
        QCOMPARE(m_bench->shell.messageBoxes.size(), std::size_t(1));
        QCOMPARE(Box(m_bench->shell), kSelectMessage);
        QVERIFY(m_bench->sim->ReceivedFrames().empty());
    }

    void allTagsChoice() {
        QVERIFY(Connect());
        Inventory();
        QVERIFY(!Find<QWidget>(Page(), "readWithId")->isEnabled());
        Click(Page(), "tagsAll");
        QVERIFY(IsChecked(Page(), "readWithId"));
        QVERIFY(!Find<QWidget>(Page(), "increment")->isEnabled()); // no all-tags counter command
        Click(Page(), "read");
        QCOMPARE(m_bench->Frames(0x82).size(), std::size_t(1)); // the ID-and-data form
        // Emptied, then filled again by the tags that replied.
        QVERIFY(m_bench->loop->RunUntil([this] { return m_bench->Node().m_multitag.m_nCount == 2; }));
        m_page->RefreshFromNode();
        QCOMPARE(List()->topLevelItemCount(), 2);
        Click(Page(), "tagsSelected");
        QVERIFY(!IsChecked(Page(), "readWithId"));
        QVERIFY(!Find<QWidget>(Page(), "readWithId")->isEnabled());
    }

    // The questions column counts the confirmations asked before the refusal, which is therefore
    // the box at that index: "DSFID lock" asks once, so two boxes appear and the refusal is box 1.
    void refusedForAll_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("questions");
        QTest::addColumn<QString>("message");
        QTest::newRow("DSFID write")
            << "dsfidWrite" << 0
            << "Writing the DSFID byte of ALL tags is not supported. Please choose a sepcific tag.";
        QTest::newRow("DSFID lock")
            << "dsfidLock" << 1
            << "Locking the DSFID byte of ALL tags is not supported. Please choose a sepcific tag.";
        QTest::newRow("block lock")
            << "blockLock" << 0
            << "Locking memory blocks of \"All\" tags is not allowed. Try selecting an individual tag.";
    }
    void refusedForAll() {
        QFETCH(QString, button);
        QFETCH(int, questions);
        QFETCH(QString, message);
        QVERIFY(Connect());
        m_bench->App().m_bShowDsfid = 1;
        // The flag was set after the page was shown, so the page is activated again to take it up.
        m_page->OnSetActive();
        Click(Page(), "tagsAll");
        Click(Page(), button);
        QCOMPARE(int(m_bench->shell.messageBoxes.size()), questions + 1);
        QCOMPARE(Box(m_bench->shell, std::size_t(questions)), message);
        QVERIFY(m_bench->sim->ReceivedFrames().empty());
    }

    void blockLockAsksThenChecksTheCount() {
        QVERIFY(Connect());
        Inventory();
        ClickRow(0);
        Type(Page(), "blockCount", "0");
        Click(Page(), "blockLock");
        QCOMPARE(m_bench->shell.messageBoxes.size(), std::size_t(2));
        QVERIFY(Box(m_bench->shell, 0).startsWith("Are you sure you want to LOCK memory blocks?"));
        QCOMPARE(Box(m_bench->shell, 1), QStringLiteral("Please enter a number of blocks greater than 0"));
        QVERIFY(m_bench->Frames(0x91).empty());
        // One queued answer: the next click is declined and sends nothing, while the click after
        // it gets the default answer and sends the lock.
        m_bench->shell.messageBoxAnswers = {IDNO};
        Type(Page(), "blockCount", "2");
        Click(Page(), "blockLock");
        QVERIFY(m_bench->Frames(0x91).empty());
        Click(Page(), "blockLock");
        QCOMPARE(m_bench->Frames(0x91).size(), std::size_t(1));
    }

    void counterSendsTheStepItsWay_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("step");
        QTest::addColumn<int>("opcode");
        QTest::addColumn<int>("lastByte");
        QTest::newRow("inc 3") << "increment"
                               << "3" << 0xD0 << 3;
        QTest::newRow("dec 3") << "decrement"
                               << "3" << 0xD1 << 3;
        // A step of 0 goes out under 0xD0 even from the decrement button. A step of 2147483648,
        // one more than 31 bits hold, is sent too, and its lowest byte is 0.
        QTest::newRow("dec 0") << "decrement"
                               << "0" << 0xD0 << 0;
        QTest::newRow("inc beyond 31 bits") << "increment"
                                            << "2147483648" << 0xD0 << 0;
    }
    void counterSendsTheStepItsWay() {
        QFETCH(QString, button);
        QFETCH(QString, step);
        QFETCH(int, opcode);
        QFETCH(int, lastByte);
        QVERIFY(Connect());
        Inventory();
        ClickRow(0);
        Choose(Page(), "size", 2);
        Type(Page(), "step", step);
        Click(Page(), button);
        const auto frames = m_bench->Frames(u8(opcode));
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(int(DataOf(frames[0]).back()), lastByte);
        // Kept for the row before the command goes; the next refresh shows it.
        QCOMPARE(m_bench->Node().m_multitag.m_aWriteResult[0],
                 CString(button == "increment" ? "Increment" : "Decrement"));
    }

    void counterNeedsItsVersion() {
        QVERIFY(Connect(true, "2.2.C.9"));
        QVERIFY(!Find<QGroupBox>(Page(), "counterGroup")->isEnabled());
        m_bench->Node().m_strSoftwareVersion = "3.0.0.1";
        // Changing the node alone does not touch the group; activating the page checks the version
        // again.
        m_page->OnSetActive();
        QVERIFY(Find<QGroupBox>(Page(), "counterGroup")->isEnabled());
    }

    void longHexEntryIsShownInFull() {
        QVERIFY(Connect(true));
        Click(Page(), "hexNotation");
        QString text;
        // Three characters a byte, 900 in all. Values start again at 00 after FF, so entry 256 is
        // "00 ".
        for (int i = 0; i < 300; ++i)
            text += QStringLiteral("%1 ").arg(i & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        Type(Page(), "dataText", text.trimmed());
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("300"));
        // Typed without the final space but shown with it, because the page writes the entry back
        // in its own format.
        QCOMPARE(TextOf(Page(), "dataText"), text);
        QVERIFY(m_bench->shell.messageBoxes.empty());
    }

    // The node's count can claim more tags than its table holds; the list stops at the table.
    void listShowsAtMostTheTable() {
        QVERIFY(Connect(true));
        SetTable(100);
        m_bench->Node().m_multitag.m_nCount = 250;
        m_page->RefreshFromNode();
        QCOMPARE(List()->topLevelItemCount(), kMultitagEntries);
        QCOMPARE(List()->topLevelItem(99)->text(0), QStringLiteral("E0 00 00 00 00 00 00 63"));
    }

    // Offline no inventory ever ends: the Repeat loop waits, dispatching, until the page is left.
    void inventoryRepeatEndsWhenThePageIsLeft() {
        QVERIFY(Connect(true));
        Click(Page(), "repeat");
        const long start = m_bench->pumps;
        m_bench->onPump = [this, start] {
            // Equality makes the hook leave the page just once, on the 20th pump. The click below
            // returns only when the loop has ended, so leaving has to happen from inside it.
            if (m_bench->pumps - start == 20) m_bench->Leave();
        };
        Click(Page(), "inventory");
        m_bench->onPump = nullptr;
        // No pump follows the one that left the page, and the single command shows that no second
        // inventory was started.
        QCOMPARE(m_bench->pumps - start, 20L);
        QCOMPARE(m_bench->Commands().size(), std::size_t(1));
    }
};

QTEST_MAIN(ControllerMultitagRfidPageTest)
#include "controller_multitag_rfid_page_test.moc"
