// The Read/Write page as a user works it: typing data in both notations, the buttons against the
// simulated controller (frames on the wire, what the tag holds afterwards, the node's texts), the
// refusals that send nothing, and a Repeat loop ended by leaving the page.
#include "pages/controller_rfid_page.h"
#include "shell/quillmark_app.h"
#include "tests/pages/page_test_support.h"

#include <QGroupBox>
#include <QPlainTextEdit>
#include <QtTest>

using namespace page_test;

namespace {

// The data bytes of a direct command frame.
std::vector<u8> DataOf(const std::vector<u8>& frame) {
    if (frame.size() < 6) return {};
    return std::vector<u8>(frame.begin() + 5, frame.end() - 1);
}

QString Box(const RecordingShell& shell, std::size_t index = 0) {
    return index < shell.messageBoxes.size() ? QString::fromLatin1(shell.messageBoxes[index].GetString())
                                             : QString();
}

} // namespace

class ControllerRfidPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;
    CControllerRFIDPage* m_page = nullptr;

    bool Connect(bool offline = false) {
        m_bench = std::make_unique<PageBench>(offline); // offline pauses run on the virtual clock
        if (offline)
            m_bench->ConnectOffline(3, 3);
        else if (!m_bench->ConnectSim(3, 3))
            return false;
        m_bench->Node().m_config.m_nTagType = 1;
        m_page = &m_bench->Show<CControllerRFIDPage>(PageId::ControllerRFID);
        return true;
    }
    QWidget* Page() { return m_page; }

private slots:
    void cleanup() {
        m_page = nullptr;
        m_bench.reset();
        g_nTagTimeoutMs = 1000;
    }

    void windowCreationShowsAsciiAndEveryGroup() {
        QVERIFY(Connect(true));
        QVERIFY(IsChecked(Page(), "asciiNotation"));
        QCOMPARE(TextOf(Page(), "duplicateDelay"), QStringLiteral("1"));
        QCOMPARE(TextOf(Page(), "timeout"), QStringLiteral("1000"));
        QCOMPARE(TextOf(Page(), "blockTimeout"), QStringLiteral("1000"));
        QCOMPARE(TextOf(Page(), "step"), QStringLiteral("1"));
        QCOMPARE(TextOf(Page(), "size"), QStringLiteral("1 Byte"));
        QVERIFY(Find<QWidget>(Page(), "includeTagIds")->isVisible());
        QVERIFY(Find<QGroupBox>(Page(), "easGroup")->isVisible()); // tag type 1
        QVERIFY(Find<QGroupBox>(Page(), "memoryLockGroup")->isVisible());
        QVERIFY(Find<QGroupBox>(Page(), "counterGroup")->isVisible());
    }

    void easButtonsOnlyForTheirTagType() {
        m_bench = std::make_unique<PageBench>();
        m_bench->ConnectOffline(3, 3);
        m_bench->Node().m_config.m_nTagType = 2;
        m_page = &m_bench->Show<CControllerRFIDPage>(PageId::ControllerRFID);
        QVERIFY(!Find<QGroupBox>(Page(), "easGroup")->isVisible());
        QVERIFY(Find<QWidget>(Page(), "includeTagIds")->isVisible());
    }

    // Tokens of one or two digits at blanks, commas and tabs give the bytes and the length.
    void hexTextIsParsedAndShownAgain() {
        QVERIFY(Connect(true));
        Click(Page(), "hexNotation");
        Type(Page(), "dataText", "", false);
        Find<QPlainTextEdit>(Page(), "dataText")->insertPlainText("01 2, A\tFF"); // pasted
        Find<QWidget>(Page(), "dataText")->clearFocus();
        QCOMPARE(TextOf(Page(), "dataText"), QStringLiteral("01 02 0A FF "));
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("4"));
        QCOMPARE(m_page->m_data.m_nCount, u16(4));

        // The other notation shows the same bytes; nothing is parsed again.
        Type(Page(), "dataText", "41 42");
        Click(Page(), "asciiNotation");
        QCOMPARE(TextOf(Page(), "dataText"), QStringLiteral("AB"));
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("2"));
        Type(Page(), "dataText", "xyz");
        QCOMPARE(m_page->m_data.Bytes()[2], u8('z'));
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("3"));

        // An empty text keeps the length and counts no bytes.
        Type(Page(), "dataText", "");
        QCOMPARE(TextOf(Page(), "length"), QStringLiteral("3"));
        QCOMPARE(m_page->m_data.m_nCount, u16(0));
        QVERIFY(m_bench->shell.messageBoxes.empty());
    }

    // Write end to end: the bytes reach the tag, and the node keeps the write's text in the
    // application's notation.
    void writeReachesTheTag() {
        QVERIFY(Connect());
        m_bench->App().m_bHexDisplay = 1;
        Click(Page(), "hexNotation");
        Type(Page(), "dataText", "DE AD BE EF");
        Type(Page(), "startAddress", "16");
        Click(Page(), "writeTagData");
        const auto frames = m_bench->Frames(0x06);
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(DataOf(frames[0]), (std::vector<u8>{0, 16, 0, 4, 0x03, 0xE8, 0xDE, 0xAD, 0xBE, 0xEF}));
        const auto memory = m_bench->sim->State().tags[0].memory;
        QCOMPARE(std::vector<u8>(memory.begin() + 16, memory.begin() + 20),
                 (std::vector<u8>{0xDE, 0xAD, 0xBE, 0xEF}));
        QCOMPARE(m_bench->Node().m_strLastWriteData, CString("DE AD BE EF "));
        QCOMPARE(m_bench->Node().m_bResponding, u8(1));

        // Read the bytes back.
        Click(Page(), "readTagData");
        QCOMPARE(m_bench->Frames(0x05).size(), std::size_t(1));
        QCOMPARE(m_bench->Node().m_strLastReadData, CString("DE AD BE EF "));
    }

    void fillWithLengthZeroSendsItUnchanged() {
        QVERIFY(Connect());
        m_bench->App().m_bHexDisplay = 1;
        Type(Page(), "fillByte", "7");
        Click(Page(), "fillTag");
        const auto frames = m_bench->Frames(0x04);
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(DataOf(frames[0]), (std::vector<u8>{0, 0, 0, 0, 0x03, 0xE8, 0x07}));
        QCOMPARE(m_bench->Node().m_strLastWriteData, CString("Tag Fill of 07"));
        // The fill's reply refreshes nothing, but any refresh puts "00" back.
        m_page->RefreshFromNode();
        QCOMPARE(TextOf(Page(), "fillByte"), QStringLiteral("00"));
    }

    void refusalsSendNothing_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("read of length 0") << "length"
                                          << "0"
                                          << "readTagData"
                                          << "Please enter a length greater than 0";
        QTest::newRow("write of length 0") << "length"
                                           << "0"
                                           << "writeTagData"
                                           << "Please enter a length greater than 0";
        QTest::newRow("write beyond the buffer") << "length"
                                                 << "2125"
                                                 << "writeTagData"
                                                 << "Please enter an integer between 1 and 2124.";
        QTest::newRow("timeout 0") << "timeout"
                                   << "0"
                                   << "readTagId"
                                   << "Please enter an integer between 1 and 65535.";
        QTest::newRow("duplicate delay") << "duplicateDelay"
                                         << "256"
                                         << "crStart"
                                         << "Please enter an integer between 0 and 255.";
        QTest::newRow("block count beyond one byte") << "blockCount"
                                                     << "256"
                                                     << "getBlockStatus"
                                                     << "Please enter an integer between 0 and 255.";
        QTest::newRow("block timeout") << "blockTimeout"
                                       << "65001"
                                       << "lockBlocks"
                                       << "Please enter an integer between 1 and 65000.";
        QTest::newRow("fill byte of three digits") << "fillByte"
                                                   << "1A3"
                                                   << "fillTag"
                                                   << "";
    }
    void refusalsSendNothing() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, button);
        QFETCH(QString, prompt);
        QVERIFY(Connect());
        Type(Page(), field, typed);
        Click(Page(), button);
        if (prompt.isEmpty()) { // the control itself keeps the text to two characters
            QCOMPARE(TextOf(Page(), field), typed.left(2));
            return;
        }
        QCOMPARE(Box(m_bench->shell), prompt);
        QCOMPARE(m_bench->shell.messageBoxes.size(), std::size_t(1));
        QVERIFY(m_bench->sim->ReceivedFrames().empty());
    }

    // A token that is no byte is refused when the field is left and again by Write.
    void badHexTokenIsRefused() {
        QVERIFY(Connect());
        Click(Page(), "hexNotation");
        Type(Page(), "dataText", "01 1A3");
        QCOMPARE(Box(m_bench->shell).left(22), QStringLiteral("\"1A3\" is not a hexadec"));
        QCOMPARE(TextOf(Page(), "dataText"), QStringLiteral("01 1A3")); // left for the user to mend
        Type(Page(), "length", "2");
        Click(Page(), "writeTagData");
        QCOMPARE(m_bench->shell.messageBoxes.size(), std::size_t(2));
        QVERIFY(m_bench->Frames(0x06).empty());
        Type(Page(), "dataText", "01 1A");
        Click(Page(), "writeTagData");
        QCOMPARE(m_bench->Frames(0x06).size(), std::size_t(1));
    }

    void lockAsksFirst() {
        QVERIFY(Connect());
        Type(Page(), "startBlock", "2");
        Type(Page(), "blockCount", "3");
        m_bench->shell.messageBoxAnswers = {IDNO};
        Click(Page(), "lockBlocks");
        QVERIFY(m_bench->sim->ReceivedFrames().empty());
        QVERIFY(Box(m_bench->shell).startsWith("Are you sure you want to LOCK memory blocks?"));
        Click(Page(), "lockBlocks");
        QCOMPARE(m_bench->Frames(0x27).size(), std::size_t(1));
        QCOMPARE(DataOf(m_bench->Frames(0x27)[0]), (std::vector<u8>{2, 3, 0x03, 0xE8}));
    }

    void continuousReadStartAndStop() {
        QVERIFY(Connect());
        Type(Page(), "crStartAddress", "4");
        Type(Page(), "crLength", "8");
        Click(Page(), "crStart");
        QVERIFY(m_bench->sim->State().continuousRead);
        Click(Page(), "crStop");
        QVERIFY(!m_bench->sim->State().continuousRead);
        QCOMPARE(m_bench->Frames(0x0D).size(), std::size_t(2));
    }

    void counterUsesTheChosenSize() {
        QVERIFY(Connect());
        Type(Page(), "counterAddress", "32");
        Choose(Page(), "size", 2);
        Type(Page(), "step", "5");
        Click(Page(), "decrement");
        const auto frames = m_bench->Frames(0xD1);
        QCOMPARE(frames.size(), std::size_t(1));
        // Address 32, 4 bytes, the timeout, no tag ID (the tag in the field), the step in 4 bytes.
        QCOMPARE(DataOf(frames[0]),
                 (std::vector<u8>{0, 0, 0, 32, 4, 0x03, 0xE8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}));
    }

    // The timeout typed here is the shared one the other tag pages show.
    void timeoutIsShared() {
        QVERIFY(Connect(true));
        Type(Page(), "timeout", "2500");
        QCOMPARE(g_nTagTimeoutMs, 2500);
        g_nTagTimeoutMs = 700;
        m_page->RefreshFromNode();
        QCOMPARE(TextOf(Page(), "timeout"), QStringLiteral("700"));
    }

    // Behind a gateway the same buttons go through the network protocol to the subnet controller.
    void writeThroughTheGateway() {
        m_bench = std::make_unique<PageBench>();
        QVERIFY(m_bench->ConnectGateway(1));
        m_page = &m_bench->Show<CControllerRFIDPage>(PageId::ControllerRFID);
        Click(Page(), "hexNotation");
        Type(Page(), "dataText", "5A A5");
        Type(Page(), "startAddress", "8");
        Click(Page(), "writeTagData");
        CNode& node = m_bench->Device().m_aNodes[1];
        QCOMPARE(node.m_bResponding, u8(1));
        const auto memory = m_bench->gateway->State().nodes[1].controller.state.tags[0].memory;
        QCOMPARE(memory[8], u8(0x5A));
        QCOMPARE(memory[9], u8(0xA5));
        node.m_bResponding = 0;
        Click(Page(), "readTagId");
        QCOMPARE(node.m_bResponding, u8(1)); // answered by the subnet controller
        QVERIFY(m_bench->shell.RowsOfKind(LOG_TIMEOUT).empty());
    }

    // Repeat on a live controller: every answer brings the next Read Tag ID, until the page is
    // left (another node's page set) with Repeat still checked.
    void repeatEndsWhenThePageIsLeft() {
        QVERIFY(Connect());
        Click(Page(), "repeat");
        m_bench->onPump = [this] {
            if (m_bench->Frames(0x07).size() >= 3) m_bench->Leave();
        };
        Click(Page(), "readTagId");
        m_bench->onPump = nullptr;
        QCOMPARE(m_bench->Frames(0x07).size(), std::size_t(3));
        QCOMPARE(m_bench->Node().m_strLastReadData.Left(2), CString("E0"));
    }

    // Offline, commands return at once; the loop goes on every half second until unchecked.
    void repeatOfflineEndsWhenUnchecked() {
        QVERIFY(Connect(true));
        Click(Page(), "repeat");
        m_bench->onPump = [this] {
            if (m_bench->Commands().size() >= 4 && IsChecked(Page(), "repeat")) Click(Page(), "repeat");
        };
        Click(Page(), "tagSearch");
        m_bench->onPump = nullptr;
        QCOMPARE(m_bench->Commands().size(), std::size_t(4));
    }
};

QTEST_MAIN(ControllerRfidPageTest)
#include "controller_rfid_page_test.moc"
