// The Load Key page against the simulated controller holding a Mifare 1K or 4K tag: keys loaded
// sector by sector with the installation's keys, a failing sector, the key test, Cancel, the
// progress texts and LEDs; the keys never reach the log, the settings or this test's output.
#include "pages/load_key_page.h"
#include "tests/pages/tool_page_support.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

using namespace page_test;

namespace {

constexpr u8 kSerialController = 3;
constexpr u8 kControllerType = 3;
constexpr u8 kLoadKey = 0xA4;
constexpr u8 kTestKey = 0xA5;

using Key = std::array<u8, 6>;
const Key kTransport{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const Key kKob1K{0x4B, 0x31, 0x9C, 0x02, 0xE7, 0x10};
const Key kKob4K{0x4B, 0x34, 0x5D, 0x61, 0x0A, 0xC3};
const Key kVard{0x56, 0x41, 0x52, 0x44, 0x8E, 0x21};

QByteArray KeyText(const Key& key) {
    QByteArray text;
    for (u8 b : key)
        text += QByteArray::number(b, 16).rightJustified(2, '0').toUpper() + ' ';
    return text.trimmed();
}

// The keys and key type bytes of one Load Mifare Key frame: sector, timeout, two types, two keys.
struct LoadFrame {
    u8 sector = 0;
    u16 timeout = 0;
    u8 currentType = 0, newType = 0;
    Key current{}, next{};
};
LoadFrame ParseLoad(const std::vector<u8>& frame) {
    LoadFrame f;
    if (frame.size() < 5 + 17 + 1) return f;
    const u8* d = frame.data() + 5;
    f.sector = d[0];
    f.timeout = u16(d[1] << 8 | d[2]);
    f.currentType = d[3];
    f.newType = d[4];
    std::copy(d + 5, d + 11, f.current.begin());
    std::copy(d + 11, d + 17, f.next.begin());
    return f;
}

bool Contains(const std::vector<u8>& bytes, const Key& key) {
    return std::search(bytes.begin(), bytes.end(), key.begin(), key.end()) != bytes.end();
}

QColor LedColour(QWidget* page, int sector) {
    auto* led = Find<QLabel>(page, QString("sectorLed%1").arg(sector));
    return led->pixmap().toImage().pixelColor(0, 0);
}

const QColor kGreen(0, 255, 0);
const QColor kRed(255, 0, 0);
const QColor kGrey(192, 192, 192);

} // namespace

class LoadKeyPageTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    std::unique_ptr<PageBench> m_bench;

    void WriteKeys(const QByteArray& contents) {
        const CString path = WriteTestFile(m_folder, "sector-keys.conf", contents);
        qputenv("QUILLMARK_SECTOR_KEYS", path.GetString());
    }
    CLoadKeyPage& ShowWithTag(int sectors, std::vector<u8> failing = {}) {
        m_bench->sim->Update([&](SimControllerState& s) {
            s.mifare = SimMifareTag::WithSectors(sectors);
            s.mifare.failingSectors = failing;
        });
        return m_bench->Show<CLoadKeyPage>(PageId::LoadKey);
    }
    std::vector<LoadFrame> Loads() const {
        std::vector<LoadFrame> loads;
        for (const auto& frame : m_bench->Frames(kLoadKey))
            loads.push_back(ParseLoad(frame));
        return loads;
    }
    // Nothing of any key reached the text of a log row (detail or tag data) or the settings. The
    // frame itself still travels to the log view as the raw bytes of its entry, which the view
    // replaces by its hidden-data text once the hide flag is set.
    bool KeysStayedOut() const {
        if (!m_bench->App().m_bHideRawBytes) return false;
        for (const LoggedRow& row : m_bench->shell.rows) {
            const std::vector<u8> text(row.detail.str().begin(), row.detail.str().end());
            const std::vector<u8> data(row.tagData.str().begin(), row.tagData.str().end());
            for (const Key* key : {&kKob1K, &kKob4K, &kVard, &kTransport})
                if (Contains(text, *key) || Contains(data, *key)) return false;
            for (const Key* key : {&kKob1K, &kKob4K, &kVard})
                if (row.detail.Find(KeyText(*key).constData()) >= 0 ||
                    row.tagData.Find(KeyText(*key).left(5).constData()) >= 0)
                    return false;
        }
        for (const auto& [name, value] : m_bench->shell.settings)
            for (const Key* key : {&kKob1K, &kKob4K, &kVard})
                if (value.Find(KeyText(*key).constData()) >= 0) return false;
        return true;
    }

private slots:
    void init() {
        QVERIFY(m_folder.isValid());
        WriteKeys("# sector keys of this installation\nKOB1K = " + KeyText(kKob1K) +
                  "\nKOB4K=" + KeyText(kKob4K) + "\n; the VARD key\n  VARD = " + KeyText(kVard) + "  \n");
        m_bench = std::make_unique<PageBench>();
        QVERIFY(m_bench->ConnectSim(kSerialController, kControllerType));
    }
    void cleanup() {
        m_bench.reset();
        qunsetenv("QUILLMARK_SECTOR_KEYS");
    }

    // Transport to KOB on a 1K tag: every sector takes the KOB key of 1K tags, the percentage
    // steps through the sectors and every LED turns green.
    void loadANewKeyIntoEveryOneKSector() {
        CLoadKeyPage& page = ShowWithTag(16);
        QStringList shown;
        m_bench->onPump = [&] {
            const QString text = Find<QLabel>(&page, "loadPercent")->text();
            if (shown.isEmpty() || shown.back() != text) shown << text;
        };
        Click(&page, "loadNewKey");
        m_bench->onPump = nullptr;

        QCOMPARE(shown, QStringList({"6%", "12%", "18%", "25%", "31%", "37%", "43%", "50%", "56%", "62%",
                                     "68%", "75%", "81%", "87%", "93%", "100%"}));
        const auto loads = Loads();
        QCOMPARE(loads.size(), std::size_t(16));
        for (std::size_t s = 0; s < loads.size(); ++s) {
            QCOMPARE(loads[s].sector, u8(s));
            QCOMPARE(loads[s].timeout, u16(5000));
            QCOMPARE(loads[s].currentType, u8(0));
            QCOMPARE(loads[s].newType, u8(1));
            QVERIFY2(loads[s].current == kTransport && loads[s].next == kKob1K,
                     "the keys sent are not the chosen ones");
            QCOMPARE(page.SectorState(int(s)), u8(CLoadKeyPage::SECTOR_DONE));
            QCOMPARE(LedColour(&page, int(s)), kGreen);
        }
        const SimControllerState s = m_bench->sim->State();
        for (const Key& key : s.mifare.keys)
            QVERIFY2(key == kKob1K, "a sector does not hold the new key");
        QCOMPARE(Find<QProgressBar>(&page, "loadProgress")->value(), 100);
        QVERIFY(!Find<QLabel>(&page, "sectorLed16")->isEnabled());
        QVERIFY(m_bench->App().m_bHideRawBytes);
        QVERIFY(KeysStayedOut());

        // The test with the new key passes in every sector.
        Click(&page, "testNewKey");
        QCOMPARE(m_bench->Frames(kTestKey).size(), std::size_t(16));
        QCOMPARE(Find<QLabel>(&page, "testPercent")->text(), QStringLiteral("100%"));
        for (int sector = 0; sector < 16; ++sector)
            QCOMPARE(page.SectorState(sector), u8(CLoadKeyPage::SECTOR_DONE));
        QVERIFY(KeysStayedOut());
    }

    // KOB to VARD on a 4K tag whose sector 7 refuses every key command: ten tries there, red,
    // and the other 39 sectors go on.
    void aFailingSectorOfAFourKTag() {
        CLoadKeyPage& page = ShowWithTag(40, {7});
        m_bench->sim->Update([](SimControllerState& s) {
            for (auto& key : s.mifare.keys)
                key = kKob4K;
        });
        Choose(&page, "tagType", 1);
        for (int sector = 16; sector < 40; ++sector)
            QVERIFY(Find<QLabel>(&page, QString("sectorLed%1").arg(sector))->isEnabled());
        Choose(&page, "currentKey", 1);
        Choose(&page, "newKey", 2);
        QStringList shown;
        m_bench->onPump = [&] {
            const QString text = Find<QLabel>(&page, "loadPercent")->text();
            if (shown.isEmpty() || shown.back() != text) shown << text;
        };
        Click(&page, "loadNewKey");
        m_bench->onPump = nullptr;

        QCOMPARE(shown.first(), QStringLiteral("2%"));
        QCOMPARE(shown.last(), QStringLiteral("100%"));
        const auto loads = Loads();
        QCOMPARE(loads.size(), std::size_t(39 + 10));
        int triesOfSeven = 0;
        for (const LoadFrame& f : loads) {
            if (f.sector == 7) ++triesOfSeven;
            QVERIFY2(f.current == kKob4K && f.currentType == 1 && f.next == kVard && f.newType == 0,
                     "the keys sent are not the chosen ones");
        }
        QCOMPARE(triesOfSeven, 10);
        for (int sector = 0; sector < 40; ++sector) {
            const bool failed = sector == 7;
            QCOMPARE(page.SectorState(sector),
                     u8(failed ? CLoadKeyPage::SECTOR_FAILED : CLoadKeyPage::SECTOR_DONE));
            QCOMPARE(LedColour(&page, sector), failed ? kRed : kGreen);
        }

        // Back to 1K: sectors 16 to 39 grey and disabled, 0 to 15 keep their colours.
        Choose(&page, "tagType", 0);
        QCOMPARE(LedColour(&page, 7), kRed);
        QCOMPARE(LedColour(&page, 3), kGreen);
        for (int sector = 16; sector < 40; ++sector) {
            QCOMPARE(LedColour(&page, sector), kGrey);
            QVERIFY(!Find<QLabel>(&page, QString("sectorLed%1").arg(sector))->isEnabled());
            QVERIFY(!Find<QLabel>(&page, QString("sectorNumber%1").arg(sector))->isEnabled());
        }
        QVERIFY(KeysStayedOut());
    }

    // Cancel while sector 5 is being loaded: sectors 0 to 5 coloured, the rest untouched; a second
    // press of Load meanwhile starts nothing.
    void cancelStopsAfterTheCurrentTry() {
        CLoadKeyPage& page = ShowWithTag(16);
        bool cancelled = false;
        m_bench->onPump = [&] {
            if (cancelled || Loads().size() != 6) return;
            cancelled = true;
            Click(&page, "loadNewKey");
            Click(&page, "cancelLoadKey");
        };
        Click(&page, "loadNewKey");
        m_bench->onPump = nullptr;
        QVERIFY(cancelled);
        QCOMPARE(Loads().size(), std::size_t(6));
        for (int sector = 0; sector < 16; ++sector)
            QCOMPARE(page.SectorState(sector),
                     u8(sector <= 5 ? CLoadKeyPage::SECTOR_DONE : CLoadKeyPage::SECTOR_UNTOUCHED));
        QCOMPARE(LedColour(&page, 6), kGrey);
    }

    // An offline device answers nothing: ten tries per sector, every sector red.
    void offlineEverySectorFails() {
        m_bench.reset();
        m_bench = std::make_unique<PageBench>(true);
        m_bench->ConnectOffline(kSerialController, kControllerType);
        CLoadKeyPage& page = m_bench->Show<CLoadKeyPage>(PageId::LoadKey);
        Click(&page, "loadNewKey");
        for (int sector = 0; sector < 16; ++sector)
            QCOMPARE(page.SectorState(sector), u8(CLoadKeyPage::SECTOR_FAILED));
        QCOMPARE(int(m_bench->Commands().size()), 16 * 10);
        QVERIFY(KeysStayedOut());
    }

    void keysOfTheInstallationAreCheckedBeforeAnythingIsSent_data() {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<QString>("says");
        QTest::newRow("no key file") << QByteArray() << "could not be read";
        QTest::newRow("no KOB1K line") << QByteArray("VARD = 01 02 03 04 05 06\n") << "is not set in";
        QTest::newRow("five bytes") << QByteArray("KOB1K = 01 02 03 04 05\n")
                                    << "is not six hexadecimal bytes";
        QTest::newRow("seven bytes") << QByteArray("KOB1K = 01 02 03 04 05 06 07\n")
                                     << "is not six hexadecimal bytes";
        QTest::newRow("not hexadecimal")
            << QByteArray("KOB1K = 01 02 03 04 05 0G\n") << "is not six hexadecimal bytes";
    }
    void keysOfTheInstallationAreCheckedBeforeAnythingIsSent() {
        QFETCH(QByteArray, contents);
        QFETCH(QString, says);
        if (contents.isEmpty())
            qputenv("QUILLMARK_SECTOR_KEYS", QFile::encodeName(m_folder.filePath("absent.conf")));
        else
            WriteKeys(contents);
        CLoadKeyPage& page = ShowWithTag(16);
        m_bench->shell.messageBoxes.clear();
        Click(&page, "loadNewKey");
        QCOMPARE(int(m_bench->shell.messageBoxes.size()), 1);
        const CString message = m_bench->shell.messageBoxes[0];
        QVERIFY2(message.Find(says.toLatin1().constData()) >= 0, message.GetString());
        QVERIFY(message.Find("KOB key of Mifare 1K tags") >= 0);
        QVERIFY(message.Find("01 02") < 0);
        QVERIFY(Loads().empty());
        for (int sector = 0; sector < 16; ++sector)
            QCOMPARE(page.SectorState(sector), u8(CLoadKeyPage::SECTOR_UNTOUCHED));

        // The transport key needs no file.
        Choose(&page, "newKey", 0);
        Click(&page, "loadNewKey");
        QCOMPARE(Loads().size(), std::size_t(16));
    }
};

QTEST_MAIN(LoadKeyPageTest)
#include "load_key_page_test.moc"
