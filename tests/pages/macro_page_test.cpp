// The Macros page through its buttons against the simulated controller (direct protocol on a pty)
// and the simulated gateway (a controller behind it, over loopback TCP): macros read back and
// compared byte for byte with what the simulator holds, compiled files loaded and sent or refused,
// descriptions where they live, run, halt, delete, and the macro compiler tool started.
#include "pages/controller_macro_page2.h"
#include "tests/pages/tool_page_support.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using namespace page_test;

namespace {

// Drives the Macros page through its widgets and checks four places against each other: the frames
// sent, the simulator's macro slots, the node's own arrays and the text on the page. A test seeds
// the simulator or the node, queues file dialog answers in the bench's shell, shows the page,
// clicks, and then reads the results back. Showing the page already reads the macros, so seeding
// for that read has to come first. Slots count from 1 in the page and the node but from 0 in the
// simulator's arrays, so macro 3 is s.macros[2].
constexpr u8 kSerialController = 3;
constexpr u8 kControllerType = 3;
constexpr u8 kSetMacro = 0x70; // also Delete Macro and Delete All Macros
constexpr u8 kGetMacro = 0x71;
constexpr u8 kExecuteMacro = 0x72;

// Zero is replaced by 0x5A because the page finds a macro's length from its last non-zero byte,
// and a zero at the end would shorten it. Counting(255, 7) reaches 256 at i = 249, so that byte
// becomes 0x5A and the next one is 1.
QByteArray Counting(int count, int first = 1) {
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(char((first + i) % 256 ? (first + i) % 256 : 0x5A));
    return bytes;
}

std::vector<u8> BytesOf(const QByteArray& bytes) {
    return std::vector<u8>(bytes.begin(), bytes.end());
}

// The simulator's macro slot n, as many bytes as were given.
std::vector<u8> SimMacro(const SimControllerState& s, int macro, std::size_t count) {
    const auto& body = s.macros[std::size_t(macro - 1)];
    return std::vector<u8>(body.begin(), body.begin() + long(count));
}

bool AllZero(const std::array<u8, kSimMacroBodySize>& body) {
    for (u8 b : body)
        if (b) return false;
    return true;
}

// What the stand-in tool wrote once it has run; empty when it has not within the limit.
QString ToolRecord(const QString& path) {
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path) && waited.elapsed() < 30000)
        QTest::qWait(5);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromLatin1(file.readAll());
}

} // namespace

class MacroPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;
    // One folder serves all the tests of the run while the bench is rebuilt for each, so files
    // stay behind. A test that waits for a file to appear needs a name of its own, as with
    // tool-record and found-record.
    QTemporaryDir m_folder;

    // The ID has to be set before the page is shown, because it is the tail of the settings key
    // from which descriptions are read: slot 1 with 0A1B gives 1MACRO0A1B.
    CControllerMacroPage2& ShowOnSim() {
        m_bench->Node().m_strMfrId = "0A1B";
        return m_bench->Show<CControllerMacroPage2>(PageId::ControllerMacro2);
    }

private slots:
    void init() {
        m_bench = std::make_unique<PageBench>();
        QVERIFY(m_bench->ConnectSim(kSerialController, kControllerType));
    }
    void cleanup() { m_bench.reset(); }

    // Showing the page reads all eight slots; each shows its size and its stored description.
    void showingThePageReadsEveryMacro() {
        const QByteArray first = Counting(40);
        const QByteArray third = Counting(255, 7);
        m_bench->sim->Update([&](SimControllerState& s) {
            std::copy(first.begin(), first.end(), s.macros[0].begin());
            std::copy(third.begin(), third.end(), s.macros[2].begin());
        });
        m_bench->shell.settings["1MACRO0A1B"] = "Door opener";
        // Slot 2 stays empty in the simulator, so this stored text has to be passed over: the page
        // shows a blank description for an empty macro.
        m_bench->shell.settings["2MACRO0A1B"] = "left from a deleted macro";
        CControllerMacroPage2& page = ShowOnSim();

        QCOMPARE(int(m_bench->Frames(kGetMacro).size()), kMacroSlots);
        const CNode& node = m_bench->Node();
        // The node's arrays are one-based, so the simulator's macros[0] arrives in
        // m_aMacroBody[1].
        QCOMPARE(std::vector<u8>(node.m_aMacroBody[1], node.m_aMacroBody[1] + first.size()), BytesOf(first));
        QCOMPARE(std::vector<u8>(node.m_aMacroBody[3], node.m_aMacroBody[3] + third.size()), BytesOf(third));
        // The length is the last non-zero byte's index plus 3, at most 255.
        QCOMPARE(TextOf(&page, "macroDescription1"), QStringLiteral("Door opener"));
        // Forty bytes end at index 39, and 39 + 3 = 42. The 255-byte macro ends at index 254,
        // which would give 257 and is capped at 255.
        QCOMPARE(Find<QLabel>(&page, "macroSize1")->text(), QStringLiteral("42 Bytes"));
        QCOMPARE(Find<QLabel>(&page, "macroSize3")->text(), QStringLiteral("255 Bytes"));
        QCOMPARE(Find<QLabel>(&page, "macroSize2")->text(), QStringLiteral("Empty"));
        QCOMPARE(TextOf(&page, "macroDescription2"), QString());

        // Get All Macros again after the controller changed.
        m_bench->sim->Update([](SimControllerState& s) { s.macros[0].fill(0); });
        Click(&page, "getAllMacros");
        // Frames counts from the start of the connection, so the eight reads made on showing the
        // page are still included.
        QCOMPARE(int(m_bench->Frames(kGetMacro).size()), 2 * kMacroSlots);
        QCOMPARE(Find<QLabel>(&page, "macroSize1")->text(), QStringLiteral("Empty"));
        QCOMPARE(TextOf(&page, "macroDescription1"), QString());
    }

    void loadSendsTheFileAndNamesTheSlot_data() {
        QTest::addColumn<int>("length");
        QTest::newRow("one byte") << 1;
        QTest::newRow("a middling macro") << 60;
        QTest::newRow("the longest") << 255;
    }
    void loadSendsTheFileAndNamesTheSlot() {
        QFETCH(int, length);
        CControllerMacroPage2& page = ShowOnSim();
        // The slot starts full of 0xEE so that the zeros checked after the body can only come from
        // the load, not from an untouched simulator.
        m_bench->sim->Update([](SimControllerState& s) { s.macros[1].fill(0xEE); });
        const QByteArray bytes = Counting(length, 3);
        const CString path = WriteTestFile(m_folder, "demo.MACRO", bytes);
        m_bench->shell.fileDialogAnswers.push_back(path);
        // Cleared after the page is shown, so that what is checked below belongs to the load
        // alone.
        m_bench->shell.messageBoxes.clear();
        Click(&page, "loadMacro2");

        QVERIFY(m_bench->shell.messageBoxes.empty());
        QCOMPARE(m_bench->Frames(kSetMacro).size(), std::size_t(1));
        const SimControllerState s = m_bench->sim->State();
        // The direct Set Macro frame holds 254 body bytes: the 255th of the longest file stays behind.
        const std::size_t sent = std::min<std::size_t>(std::size_t(length), 254);
        QCOMPARE(SimMacro(s, 2, sent), BytesOf(bytes.left(int(sent))));
        for (std::size_t i = sent; i < kSimMacroBodySize; ++i)
            QCOMPARE(s.macros[1][i], u8(0));
        // After a load the length is the file's own, without the 3 added when a macro is read
        // back: a 60-byte file shows 60 Bytes.
        QCOMPARE(m_bench->Node().m_aMacroLength[2], u8(length));
        QCOMPARE(Find<QLabel>(&page, "macroSize2")->text(), QStringLiteral("%1 Bytes").arg(length));
        // The folder goes, the extension stays.
        QCOMPARE(TextOf(&page, "macroDescription2"), QStringLiteral("demo.MACRO"));
        QCOMPARE(m_bench->shell.settings["2MACRO0A1B"], CString("demo.MACRO"));
        QCOMPARE(m_bench->shell.pleaseWaitMessage, CString("Loading Controller Macro... Please Wait..."));
        QVERIFY(!m_bench->shell.pleaseWaitOpen); // the reply closed it
    }

    void badFilesAreRefusedAndNothingIsSent_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        const QString length = "Valid Macro files are be between 1 and 255 bytes";
        const QString opened = "This file could not be opened.";
        QTest::newRow("empty") << "empty" << length;
        // One byte past the longest file that the load test accepts, so the two tests together pin
        // the upper limit.
        QTest::newRow("256 bytes") << "256" << length;
        QTest::newRow("missing") << "missing" << opened;
        QTest::newRow("a folder") << "folder" << opened;
        QTest::newRow("a FIFO") << "fifo" << opened;
        QTest::newRow("trigger 3 enabled") << "trigger"
                                           << "Please, disable trigger before Load Macro.";
    }
    void badFilesAreRefusedAndNothingIsSent() {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        CControllerMacroPage2& page = ShowOnSim();
        CNode& node = m_bench->Node();
        // Marks slot 3 with a length and a first byte that no file here would leave, so the checks
        // at the end show that a refusal keeps the node as it was.
        node.m_aMacroLength[3] = 9;
        node.UpdateMacroSizeText(3);
        node.m_aMacroBody[3][0] = 0x42;
        CString path;
        if (kind == "empty") path = WriteTestFile(m_folder, "empty.MACRO", {});
        if (kind == "256") path = WriteTestFile(m_folder, "long.MACRO", Counting(256));
        if (kind == "missing")
            path = CString(QFile::encodeName(m_folder.filePath("none.MACRO")).toStdString());
        if (kind == "folder") path = CString(QFile::encodeName(m_folder.path()).toStdString());
        if (kind == "fifo") {
            const QByteArray fifo = QFile::encodeName(m_folder.filePath("pipe.MACRO"));
            // An ordinary blocking open of a FIFO for reading waits for a writer, and none comes
            // here, so a page that simply opened the path would hang instead of refusing.
            QCOMPARE(mkfifo(fifo.constData(), 0600), 0);
            path = CString(fifo.toStdString());
        }
        if (kind == "trigger") {
            // The file itself is acceptable at 10 bytes, which leaves the trigger as the one
            // reason for the refusal.
            path = WriteTestFile(m_folder, "fine.MACRO", Counting(10));
            node.m_aTrigger[3].m_nCondition = 4;
            // Only the trigger of the slot's own number blocks the load.
            node.m_aTrigger[5].m_nCondition = 0;
        }
        // The answer must be queued before the click, because the file dialog is asked for while
        // the click is being handled.
        m_bench->shell.fileDialogAnswers.push_back(path);
        m_bench->shell.messageBoxes.clear();
        Click(&page, "loadMacro3");

        QCOMPARE(int(m_bench->shell.messageBoxes.size()), 1);
        QCOMPARE(QString::fromLatin1(m_bench->shell.messageBoxes[0].GetString()), message);
        QVERIFY(m_bench->Frames(kSetMacro).empty());
        QCOMPARE(node.m_aMacroLength[3], u8(9));
        QCOMPARE(node.m_aMacroBody[3][0], u8(0x42));
        QVERIFY(!m_bench->shell.pleaseWaitOpen);
    }

    // A trigger that runs macro 3 from another slot does not block loading slot 3.
    void anotherTriggersMacroDoesNotBlockTheLoad() {
        CControllerMacroPage2& page = ShowOnSim();
        CNode& node = m_bench->Node();
        node.m_aTrigger[1].m_nCondition = 4;
        // The trigger sits in slot 1 and names macro 3 as its action, so a check made by action
        // instead of by slot number would refuse this load.
        node.m_aTrigger[1].m_wActionParam = 3;
        m_bench->shell.fileDialogAnswers.push_back(WriteTestFile(m_folder, "three.MACRO", Counting(5)));
        Click(&page, "loadMacro3");
        QCOMPARE(m_bench->Frames(kSetMacro).size(), std::size_t(1));
    }

    void setDescription() {
        CControllerMacroPage2& page = ShowOnSim();
        // The simulator holds no macros here, so slot 4 has length 0: the text is refused, wiped
        // from the edit and not stored.
        Type(&page, "macroDescription4", "Not here");
        m_bench->shell.messageBoxes.clear();
        Click(&page, "setMacroDescription4");
        QCOMPARE(int(m_bench->shell.messageBoxes.size()), 1);
        QCOMPARE(m_bench->shell.messageBoxes[0], CString("You cannot set a description for an empty macro"));
        QCOMPARE(TextOf(&page, "macroDescription4"), QString());
        QVERIFY(m_bench->shell.settings.count("4MACRO0A1B") == 0);

        // Setting the node's length is enough to allow a description, since the test for an empty
        // macro goes by this field; the simulator's slot 4 is still empty.
        m_bench->Node().m_aMacroLength[4] = 12;
        Type(&page, "macroDescription4", "Conveyor stop");
        Click(&page, "setMacroDescription4");
        QCOMPARE(m_bench->shell.settings["4MACRO0A1B"], CString("Conveyor stop"));
        QCOMPARE(m_bench->Node().m_aMacroName[4], CString("Conveyor stop"));
        // The edit takes no more than 32 characters.
        QCOMPARE(Find<QLineEdit>(&page, "macroDescription4")->maxLength(), 32);
    }

    void runHaltAndDelete() {
        const QByteArray body = Counting(20);
        m_bench->sim->Update([&](SimControllerState& s) {
            // All eight slots get the same body, so a delete that hits the wrong slot shows up in
            // a neighbour.
            for (auto& macro : s.macros)
                std::copy(body.begin(), body.end(), macro.begin());
        });
        CControllerMacroPage2& page = ShowOnSim();
        Click(&page, "runMacro5");
        QCOMPARE(m_bench->sim->State().lastExecutedMacro, 5);
        Click(&page, "haltMacro");
        // Halt is sent as Execute Macro with number 0. The simulator's 0 alone could also mean
        // that nothing has run, so the frame count and byte 5, which carries the macro number, are
        // checked as well.
        QCOMPARE(m_bench->sim->State().lastExecutedMacro, 0);
        const auto executes = m_bench->Frames(kExecuteMacro);
        QCOMPARE(executes.size(), std::size_t(2));
        QCOMPARE(executes.back()[5], u8(0));
        QVERIFY(!m_bench->shell.pleaseWaitOpen);

        Click(&page, "deleteMacro6");
        // State gives a snapshot, which is why it is fetched again after the next click.
        SimControllerState s = m_bench->sim->State();
        QVERIFY(AllZero(s.macros[5]));
        // Slot 7 is the neighbour of the deleted slot 6 and must keep its body.
        QCOMPARE(SimMacro(s, 7, 20), BytesOf(body));
        QCOMPARE(Find<QLabel>(&page, "macroSize6")->text(), QStringLiteral("Empty"));
        QCOMPARE(m_bench->shell.pleaseWaitMessage, CString("Deleting Controller Macros.. Please Wait..."));

        Click(&page, "deleteAllMacros");
        s = m_bench->sim->State();
        for (const auto& macro : s.macros)
            QVERIFY(AllZero(macro));
        for (u8 n = 1; n <= kMacroSlots; ++n) {
            QCOMPARE(m_bench->Node().m_aMacroLength[n], u8(0));
            QCOMPARE(Find<QLabel>(&page, QStringLiteral("macroSize%1").arg(n))->text(),
                     QStringLiteral("Empty"));
        }
        QCOMPARE(m_bench->shell.pleaseWaitMessage,
                 CString("Deleting All Controller Macros... Please Wait..."));
        QVERIFY(!m_bench->shell.pleaseWaitOpen);
    }

    // A simulated device changes the node at once and opens no Please Wait window.
    void offlineChangesTheNodeWithoutPleaseWait() {
        m_bench.reset(); // the old bench uninstalls its shell and loop as it goes
        // The reset above has to be a separate step: a plain assignment would build the new bench
        // first and destroy the old one afterwards, uninstalling the shell and loop after the new
        // ones were put in.
        m_bench = std::make_unique<PageBench>();
        m_bench->ConnectOffline(kSerialController, kControllerType);
        CControllerMacroPage2& page = m_bench->Show<CControllerMacroPage2>(PageId::ControllerMacro2);
        m_bench->shell.fileDialogAnswers.push_back(WriteTestFile(m_folder, "off.MACRO", Counting(30)));
        Click(&page, "loadMacro1");
        QCOMPARE(m_bench->Node().m_aMacroLength[1], u8(30));
        Click(&page, "deleteMacro1");
        QCOMPARE(m_bench->Node().m_aMacroLength[1], u8(0));
        Click(&page, "deleteAllMacros");
        // An empty message means that no Please Wait window was opened at any time since this
        // bench was made, not just that none is open now.
        QCOMPARE(m_bench->shell.pleaseWaitMessage, CString());
        QVERIFY(!m_bench->shell.pleaseWaitOpen);
    }

    // A button pressed while the page's reading waits for a reply does nothing: the reply of each
    // Get Macro still lands in its own slot.
    void aButtonPressedInsideAWaitDoesNothing() {
        const QByteArray body = Counting(10, 0x30);
        m_bench->sim->Update(
            [&](SimControllerState& s) { std::copy(body.begin(), body.end(), s.macros[2].begin()); });
        bool pressed = false;
        // The hook runs while the page waits for replies. It acts once, when the third Get Macro
        // has gone out and its reply is still due, so the press falls into the reading of slot 3.
        m_bench->onPump = [&] {
            if (pressed || m_bench->Frames(kGetMacro).size() != 3) return;
            // Set before the press, so that a wait started by RunMacro could not enter this branch
            // again.
            pressed = true;
            // ShowOnSim has not returned yet at this point, so the page is taken from the sheet.
            auto* page = static_cast<CControllerMacroPage2*>(m_bench->sheet->Page(PageId::ControllerMacro2));
            page->RunMacro(5);
        };
        ShowOnSim();
        // Without this check the ones below would also pass if the hook had never pressed
        // anything.
        QVERIFY(pressed);
        QVERIFY(m_bench->Frames(kExecuteMacro).empty());
        QCOMPARE(
            std::vector<u8>(m_bench->Node().m_aMacroBody[3], m_bench->Node().m_aMacroBody[3] + body.size()),
            BytesOf(body));
        QCOMPARE(m_bench->Node().m_aMacroLength[5], u8(0));
    }

    void theMacroToolIsStartedWithNewMsf() {
        CControllerMacroPage2& page = ShowOnSim();
        const QString record = m_folder.filePath("tool-record");
        // Set before the click because the started tool inherits the environment and learns from
        // it where to write.
        qputenv("QUILLMARK_STUB_RECORD", QFile::encodeName(record));
        m_bench->shell.settings["CuesmithPath"] = QUILLMARK_TOOL_STUB;
        Click(&page, "launchCuesmith");
        QVERIFY(m_bench->shell.messageBoxes.empty());
        // The stub lists its arguments from argv[0], so argc=1 means that New.MSF is itself
        // argv[0] and nothing follows it. inherited=0 means that no descriptor above standard
        // error reached the tool.
        QCOMPARE(ToolRecord(record), QStringLiteral("argc=1\nNew.MSF\ninherited=0\n"));
        qunsetenv("QUILLMARK_STUB_RECORD");
    }

    void aMissingToolIsLookedFor() {
        CControllerMacroPage2& page = ShowOnSim();
        const QString record = m_folder.filePath("found-record");
        qputenv("QUILLMARK_STUB_RECORD", QFile::encodeName(record));
        m_bench->shell.settings["CuesmithPath"] =
            CString(QFile::encodeName(m_folder.filePath("gone")).toStdString());

        // Cancelled: nothing starts, the setting stays.
        m_bench->shell.fileDialogAnswers.push_back(CString());
        Click(&page, "launchCuesmith");
        QCOMPARE(m_bench->shell.messageBoxes.back(),
                 CString("Cannot Find Cuesmith.EXE - Please locate it manually"));
        QCOMPARE(m_bench->shell.settings["CuesmithPath"],
                 CString(QFile::encodeName(m_folder.filePath("gone")).toStdString()));
        QVERIFY(!QFile::exists(record));

        // The setting still names the missing file, so the second click asks again; this time the
        // chosen path is stored and the tool starts from it.
        m_bench->shell.fileDialogAnswers.push_back(QUILLMARK_TOOL_STUB);
        Click(&page, "launchCuesmith");
        QCOMPARE(m_bench->shell.settings["CuesmithPath"], CString(QUILLMARK_TOOL_STUB));
        QCOMPARE(ToolRecord(record), QStringLiteral("argc=1\nNew.MSF\ninherited=0\n"));
        qunsetenv("QUILLMARK_STUB_RECORD");
    }

    // Behind a gateway the descriptions live in the device, and the macro list comes in one reply.
    // (Showing the description the device reports waits for the network engine's Get Macro Name
    // reply.)
    void aControllerBehindAGateway() {
        m_bench.reset(); // the old bench uninstalls its shell and loop as it goes
        m_bench = std::make_unique<PageBench>();
        SimGateway gateway;
        gateway.Update([](SimGatewayState& s) {
            SimSubnetNode& node = s.nodes[1];
            // The simulator's lists are zero-based, so index 1 is macro 2, the number expected in
            // the request and in the widget names below.
            node.macroLengths[1] = 3;
            node.macroNames[1] = "Gate";
            node.controller.state.macros[1][0] = 0x11;
        });
        QVERIFY(ConnectGateway(*m_bench, gateway, 17));
        Select(*m_bench, 1);
        QCOMPARE(m_bench->Device().m_aNodes[1].m_nLink, u8(LINK_SUBNET));
        CControllerMacroPage2& page = m_bench->Show<CControllerMacroPage2>(PageId::ControllerMacro2);
        // Replies may still be on their way after the page is shown; this runs the loop until the
        // number of frames received by the gateway stops changing.
        m_bench->loop->RunUntilSettled([&] { return gateway.ReceivedFrames().size(); });
        QCOMPARE(GatewayFrames(gateway, 1, 0x35).size(), std::size_t(1)); // Get Macro List
        // The list's reply asks for the description of each macro it reports.
        const auto names = GatewayFrames(gateway, 1, 0x3D);
        QCOMPARE(names.size(), std::size_t(1));
        // Byte 8 of the request carries the one-based macro number. Only macro 2 has a length, so
        // a single request is expected.
        QCOMPARE(names[0][8], u8(2));
        QCOMPARE(Find<QLabel>(&page, "macroSize2")->text(), QStringLiteral("3 Bytes"));

        Type(&page, "macroDescription2", "Gate closer");
        Click(&page, "setMacroDescription2");
        QCOMPARE(gateway.State().nodes[1].macroNames[1], std::string("Gate closer"));
        // Behind a gateway nothing goes to the local settings, unlike the direct connection with
        // its keys by slot and ID.
        QVERIFY(m_bench->shell.settings.empty());

        const QByteArray bytes = Counting(33, 9);
        m_bench->shell.fileDialogAnswers.push_back(WriteTestFile(m_folder, "remote.MACRO", bytes));
        Click(&page, "loadMacro7");
        const SimGatewayState s = gateway.State();
        QCOMPARE(s.nodes[1].macroLengths[6], u8(33));
        QCOMPARE(SimMacro(s.nodes[1].controller.state, 7, 33), BytesOf(bytes));
        // Loading also sends the file's name to the device as the description, extension included.
        QCOMPARE(s.nodes[1].macroNames[6], std::string("remote.MACRO"));
        QCOMPARE(TextOf(&page, "macroDescription7"), QStringLiteral("remote.MACRO"));
        // The gateway is a local and would be destroyed on return, before cleanup gets to the
        // bench that is still connected to it.
        m_bench.reset(); // before the gateway goes
    }
};

QTEST_MAIN(MacroPageTest)
#include "macro_page_test.moc"
