// The controller firmware download procedures end to end: a real pseudo-terminal to the simulated
// controller, whose loader keeps what it was sent, on the virtual clock. Each procedure's result is
// compared with the firmware image byte for byte.
#include "shell/tools/firmware_download.h"
#include "tests/shell/tool_rig.h"

#include <QtTest>

#include <algorithm>

namespace {

// The dialog as the procedures see it: what it was told, and a cancel the test can pull.
class HostRecord : public IDownloadHost {
public:
    bool IsCancelled() override {
        if (cancelAfterBlocks >= 0 && blocksDone() >= cancelAfterBlocks) cancelled = true;
        return cancelled;
    }
    void ShowText(const CString& text) override { texts.push_back(text); }
    void WriteLog(const CString& text) override { log.push_back(text); }
    void Tell(const CString& text) override { boxes.push_back(text); }
    void Abandon() override { ++abandoned; }
    void BeginProgress(u32 size) override {
        range = size;
        progress = 0;
    }
    void ShowProgress(u32 done) override { progress = done; }
    void ShowElapsed() override { ++elapsed; }
    void Finished() override { ++finished; }

    bool Showed(const CString& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    std::function<int()> blocksDone = [] { return 0; };
    int cancelAfterBlocks = -1;
    bool cancelled = false;
    std::vector<CString> texts, log, boxes;
    int abandoned = 0;
    u32 range = 0;
    u32 progress = 0;
    int elapsed = 0;
    int finished = 0;
};

// Lengths of the payloads of the data-block frames the simulator received (the sum byte excluded).
std::vector<std::size_t> BlockLengths(const std::vector<Bytes>& frames) {
    std::vector<std::size_t> lengths;
    for (const Bytes& frame : frames)
        if (frame.size() > 7 && frame[4] == 0xA0 && !(frame[6] & 0x80)) lengths.push_back(frame.size() - 9);
    return lengths;
}

} // namespace

class FirmwareDownloadTest : public QObject {
    Q_OBJECT

    struct Run {
        DirectRig rig;
        HostRecord host;
        std::unique_ptr<CFirmwareDownload> download;

        bool Start(u8 type, const DownloadRules& rules, Bytes image, u32 checkValue,
                   const u8 (&version)[4] = {2, 2, 'D', 5}) {
            if (!rig.Open(type, version)) return false;
            download = std::make_unique<CFirmwareDownload>(host, rules);
            download->SetTarget(&rig.Connection(), &rig.Node(1));
            download->SetImage(std::move(image), checkValue);
            host.blocksDone = [this] { return int(rig.sim.FrameCount()) - 1; }; // the clear, then blocks
            return true;
        }
        SimDownload Loader() const { return rig.sim.State().download; }
    };

private slots:
    void initTestCase() { qputenv("QT_QPA_PLATFORM", "offscreen"); }

    void procedureChoice_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("module");
        QTest::addColumn<int>("procedure");
        QTest::newRow("type 1 loader") << 1 << "v2.2.D.5"
                                       << "" << int(DownloadProcedure::Loader);
        QTest::newRow("type 3 whole file") << 3 << "v1.0.0.0"
                                           << "" << int(DownloadProcedure::WholeFile);
        QTest::newRow("type 2 before 3.0.0 split") << 2 << "2.2.D.5"
                                                   << "" << int(DownloadProcedure::Split);
        QTest::newRow("type 2 at 3.0.0 whole file") << 2 << "3.0.0.1"
                                                    << "" << int(DownloadProcedure::WholeFile);
        QTest::newRow("type 12 compatible module") << 12 << "2.0.0.0"
                                                   << "Compatible3" << int(DownloadProcedure::WholeFile);
        QTest::newRow("type 5 none") << 5 << "3.0.0.0"
                                     << "" << int(DownloadProcedure::None);
        QTest::newRow("type 15 none") << 15 << "3.0.0.0"
                                      << "" << int(DownloadProcedure::None);
    }
    void procedureChoice() {
        QFETCH(int, type);
        QFETCH(QString, version);
        QFETCH(QString, module);
        QFETCH(int, procedure);
        CNode node;
        node.m_config.m_nControllerType = u8(type);
        node.m_config.m_aVersion[0] = 2;
        node.m_strSoftwareVersion = CString(version.toStdString());
        node.m_strEthernetModule = CString(module.toStdString());
        QCOMPARE(int(ChooseDownloadProcedure(node)), procedure);
        QCOMPARE(HasDownloadProcedure(u8(type)), procedure != int(DownloadProcedure::None));
        // A controller that runs only its loader takes the whole file.
        node.m_config.m_aVersion[0] = node.m_config.m_aVersion[1] = 0;
        if (type == 2) QCOMPARE(ChooseDownloadProcedure(node), DownloadProcedure::WholeFile);
    }

    void checkValueFromFileName_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        QTest::addColumn<uint>("value");
        QTest::newRow("digits before the dot") << "/fw/41-9386_1A2B.BIN" << true << 0x1A2Bu;
        QTest::newRow("eight hex digits") << "/fw/ABCD.BIN" << true << 0xABCDu;
        QTest::newRow("blank and 0x skipped") << "/fw/ 0x7f.BIN" << true << 0x7Fu;
        QTest::newRow("no digit") << "/fw/x_Z12.BIN" << false << 0u;
        QTest::newRow("shorter than eight") << "A.BIN" << false << 0u;
    }
    void checkValueFromFileName() {
        QFETCH(QString, path);
        QFETCH(bool, found);
        QFETCH(uint, value);
        u32 scanned = 0xDEAD;
        QCOMPARE(ScanCheckValue(CString(path.toStdString()), scanned), found);
        QCOMPARE(scanned, found ? u32(value) : 0xDEADu);
    }

    void imageLengths() {
        QVERIFY(!ImageLengthProblem(DownloadProcedure::WholeFile, 0).IsEmpty());
        QVERIFY(!ImageLengthProblem(DownloadProcedure::Split, 0xFFF).IsEmpty());
        QVERIFY(ImageLengthProblem(DownloadProcedure::Split, 0x1000).IsEmpty());
        QVERIFY(ImageLengthProblem(DownloadProcedure::Loader, 0x10000).IsEmpty());
        QVERIFY(!ImageLengthProblem(DownloadProcedure::Loader, 0x10001).IsEmpty());
        QCOMPARE(DownloadSize(DownloadProcedure::Split, 0x7050), 0x1050u);
        QCOMPARE(DownloadSize(DownloadProcedure::Loader, 0x10000), 57344u);
        QCOMPARE(DownloadSize(DownloadProcedure::WholeFile, 1000), 1000u);
        // A split image whose second range is empty still counts only what goes out.
        QCOMPARE(DownloadSize(DownloadProcedure::Split, 0x2000), 0x1000u);
    }

    void loaderChecksum() {
        const u8 record[] = {0x20, 0x1F, 0xE0, 0x00, 0x55};
        const u8 sum = CFirmwareDownload::LoaderChecksum(record, 5);
        QCOMPARE(u8(0x20 + 0x1F + 0xE0 + 0x55 + sum), u8(0));
    }

    // A random 64 KiB image by the whole-file procedure: the controller holds it whole; the check
    // value reaches Finalize Download; ten seconds of burn follow.
    void wholeFileFlashesTheImage() {
        Run run;
        const Bytes image = RandomImage(0x10000, 1);
        QVERIFY(run.Start(3, kSingleUpdateRules, image, 0x51A2B));
        QVERIFY(run.download->DownloadWholeFile());
        const SimDownload loader = run.Loader();
        QCOMPARE(loader.clearCodes, std::vector<int>{127});
        QVERIFY(loader.stream == image);
        QCOMPARE(loader.finalizeValue, 0x1A2Bu);
        QCOMPARE(loader.burns, std::vector<int>{512});
        QCOMPARE(run.host.range, 0x10000u);
        QCOMPARE(run.host.progress, 0x10000u);
        QVERIFY(run.host.Showed("Final Burn: 10 secs remaining"));
        QVERIFY(run.host.Showed("Final Burn: 1 secs remaining"));
        QVERIFY(run.host.boxes.empty());
        QCOMPARE(run.host.abandoned, 0);
    }

    // 1,000 bytes: seven blocks of 128 and one of 104, each with its own sum (the simulator refuses
    // a wrong one); no block carries a byte of another.
    void wholeFileShortLastBlock() {
        Run run;
        Bytes image(1000, 0xFF);
        QVERIFY(run.Start(9, kSingleUpdateRules, image, 0));
        QVERIFY(run.download->DownloadWholeFile());
        QCOMPARE(BlockLengths(run.rig.sim.ReceivedFrames()),
                 (std::vector<std::size_t>{128, 128, 128, 128, 128, 128, 128, 104}));
        const Bytes first = run.rig.sim.ReceivedFrames()[1];
        QCOMPARE(first[first.size() - 2], u8(0x80)); // the sum of 128 bytes 0xFF
        QVERIFY(run.Loader().stream == image);
    }

    void splitSkipsTheMiddle() {
        Run run;
        const Bytes image = RandomImage(0x7050, 2);
        QVERIFY(run.Start(2, kSingleUpdateRules, image, 0x77));
        QVERIFY(run.download->DownloadSplit());
        QVERIFY(run.Loader().stream == SplitStream(image));
        const std::vector<std::size_t> lengths = BlockLengths(run.rig.sim.ReceivedFrames());
        QCOMPARE(lengths.size(), std::size_t(33));
        QCOMPARE(lengths.back(), std::size_t(0x50));
        QCOMPARE(run.host.range, 0x1050u);
        QCOMPARE(run.host.progress, 0x1050u);
    }

    // A 64 KiB loader image: banks 0, 2, 3 and 4 erased in that order, 360 records, nothing written
    // to 0x2000-0x3FFF or the last two bytes, and the reset with its countdown.
    void loaderWritesBankByBank() {
        Run run;
        const Bytes image = RandomImage(0x10000, 3);
        QVERIFY(run.Start(1, kSingleUpdateRules, image, 0xBEEF));
        QVERIFY(run.download->DownloadViaLoader());
        const SimDownload loader = run.Loader();
        QCOMPARE(loader.clearCodes, (std::vector<int>{7, 0, 2, 3, 4}));
        QCOMPARE(loader.recordAddresses.size(), std::size_t(360));
        QCOMPARE(loader.recordAddresses[51], 0x1FE0u);
        QCOMPARE(loader.recordAddresses[52], 0x4000u);
        QCOMPARE(loader.recordBanks[52], u8(2));
        QCOMPARE(loader.recordAddresses.back(), 0xFFE0u);
        for (u32 address = 0; address < 0x10000; ++address) {
            const bool sent = address < 0x2000 || (address >= 0x4000 && address < 0xFFFE);
            QCOMPARE(bool(loader.written[address]), sent);
            if (sent && loader.flash[address] != image[address])
                QFAIL(qPrintable(QString::number(address, 16)));
        }
        QCOMPARE(loader.finalizeValue, 0xBEEFu);
        QCOMPARE(run.rig.sim.State().resetCount, 1);
        QCOMPARE(run.host.range, 57344u);
        QCOMPARE(run.host.progress, 57342u);
        QVERIFY(run.host.Showed("Resetting Vexa R-14"));
        QVERIFY(run.host.Showed("Resetting: 1 secs remaining"));
        // The 32-byte record before the gap, as it went out.
        for (const Bytes& frame : run.rig.sim.ReceivedFrames()) {
            if (frame.size() < 11 || frame[4] != 0xA0 || frame[6] != 0 || frame[7] != 0x20) continue;
            QCOMPARE(frame[8], u8(0x1F));
            QCOMPARE(frame[9], u8(0xE0));
            QCOMPARE(frame[10], u8(0));
            u8 sum = 0;
            for (std::size_t i = 7; i + 1 < frame.size(); ++i)
                sum = u8(sum + frame[i]);
            QCOMPARE(sum, u8(0));
        }
    }

    // A block that every try is refused: ten tries, the block failure, the dialog told and ended,
    // nothing finalized.
    void refusedBlockFailsAfterTenTries_data() {
        QTest::addColumn<bool>("wholeFile");
        QTest::addColumn<QString>("box");
        QTest::newRow("whole file") << true << "Download Failure at    280.";
        QTest::newRow("split") << false << "Download Failure at Address    280.";
    }
    void refusedBlockFailsAfterTenTries() {
        QFETCH(bool, wholeFile);
        QFETCH(QString, box);
        Run run;
        QVERIFY(run.Start(wholeFile ? 3 : 2, kSingleUpdateRules, RandomImage(0x8000, 4), 1));
        run.rig.sim.Update([](SimControllerState& s) { s.download.refuseBlock = 5; });
        QVERIFY(!(wholeFile ? run.download->DownloadWholeFile() : run.download->DownloadSplit()));
        const SimDownload loader = run.Loader();
        QCOMPARE(loader.blockFrames, 5 + 10);
        QCOMPARE(loader.finalizeCount, 0);
        QCOMPARE(run.host.boxes, std::vector<CString>{CString(box.toStdString())});
        QCOMPARE(run.host.abandoned, 1);
    }

    // An unanswered block costs each try its send's response timeout; the multiple update's copy
    // writes each retry to its log and its failure to the row.
    void unansweredBlockInTheMultipleUpdate() {
        Run run;
        QVERIFY(run.Start(3, kMultipleUpdateRules, RandomImage(0x800, 5), 1));
        run.rig.sim.Update([](SimControllerState& s) { s.download.ignoreBlock = 2; });
        QVERIFY(!run.download->DownloadWholeFile());
        QCOMPARE(run.Loader().blockFrames, 2 + 10);
        QVERIFY(run.host.boxes.empty());
        QCOMPARE(run.host.abandoned, 0);
        QCOMPARE(run.host.log.front(), CString("Initializing Download, Attempt:1"));
        QVERIFY(std::count(run.host.log.begin(), run.host.log.end(),
                           CString("Loading Address 000100 [retry 10]")) == 1);
        QCOMPARE(run.host.log.back(), CString("Download Failure at Address 000100."));
        QCOMPARE(run.host.texts.back(), CString("Download Failure at Address 000100."));
    }

    // A finalize that is never acknowledged: "Update Failed", then clear code 43.
    void unacknowledgedFinalize() {
        Run run;
        QVERIFY(run.Start(2, kSingleUpdateRules, RandomImage(0x7000, 6), 1));
        run.rig.sim.Update([](SimControllerState& s) { s.download.ignoreFinalize = true; });
        QVERIFY(!run.download->DownloadSplit());
        QCOMPARE(run.Loader().clearCodes, (std::vector<int>{127, 43}));
        QCOMPARE(run.host.boxes, std::vector<CString>{"Update Failed"});
        QVERIFY(run.host.Showed("Update Failed"));
        QCOMPARE(run.host.abandoned, 1);
    }

    // The multiple update burns three seconds after a whole file and ends on "Retrieving Info".
    void multipleUpdateWholeFile() {
        Run run;
        const Bytes image = RandomImage(0x3000, 7);
        QVERIFY(run.Start(3, kMultipleUpdateRules, image, 0x42));
        QVERIFY(run.download->DownloadWholeFile());
        QVERIFY(run.Loader().stream == image);
        QVERIFY(run.host.Showed("Final Burn: 3 secs remaining"));
        QVERIFY(!run.host.Showed("Final Burn: 4 secs remaining"));
        const std::vector<CString> expectedTail = {"Software Download Complete", "Final Burn"};
        QVERIFY(std::search(run.host.log.begin(), run.host.log.end(), expectedTail.begin(),
                            expectedTail.end()) != run.host.log.end());
        QCOMPARE(run.host.finished, 1);
    }

    // A cancel between blocks ends the procedure with nothing more sent; a cancel that cuts a
    // block short reports it as that block's failure.
    void cancelMidDownload() {
        Run run;
        QVERIFY(run.Start(3, kSingleUpdateRules, RandomImage(0x4000, 8), 1));
        run.host.cancelAfterBlocks = 20;
        QVERIFY(!run.download->DownloadWholeFile());
        const SimDownload loader = run.Loader();
        QCOMPARE(loader.acceptedBlocks, 20);
        QCOMPARE(loader.finalizeCount, 0);
        QVERIFY(run.host.boxes.size() <= 1);
    }

    // A clear command that gets no acknowledgement: one try in the single dialog, three in the
    // multiple update, and nothing else is sent.
    void unansweredInitialization() {
        for (const DownloadRules* rules : {&kSingleUpdateRules, &kMultipleUpdateRules}) {
            Run run;
            QVERIFY(run.Start(1, *rules, RandomImage(0x1000, 9), 1));
            run.rig.sim.Update([](SimControllerState& s) { s.download.ignoreClearCode = 7; });
            QVERIFY(!run.download->DownloadViaLoader());
            QCOMPARE(run.Loader().clearCodes.size(), std::size_t(rules->clearAttempts));
            QCOMPARE(run.Loader().blockFrames, 0);
            if (rules->multiple)
                QCOMPARE(run.host.log.back(), CString("Failure Initializing Loader"));
            else
                QCOMPARE(run.host.boxes, std::vector<CString>{"Failure Initializing Loader"});
        }
    }
};

QTEST_GUILESS_MAIN(FirmwareDownloadTest)
#include "firmware_download_test.moc"
