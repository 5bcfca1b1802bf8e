// The Extended CR page: every option the user checks is packed into the node's settings and the
// frame carries exactly the values their bits ask for; Stop ends the mode whatever the controls
// show; the network protocol has no such command.
#include "pages/extended_cr_page.h"
#include "tests/pages/page_test_support.h"

#include <QtTest>

using namespace page_test;

namespace {

// Strips the five bytes in front of the data and the one behind it, so a 13-byte frame yields 7
// data bytes. A six-byte frame yields none. Anything shorter returns empty before the iterators
// are formed, since begin + 5 would otherwise pass end - 1.
std::vector<u8> DataOf(const std::vector<u8>& frame) {
    if (frame.size() < 6) return {};
    return std::vector<u8>(frame.begin() + 5, frame.end() - 1);
}

// What the user does: boxes to tick, fields to type, lists to choose.
struct Entry {
    // Object name of the widget, handed unchanged to Click, Choose or Type.
    const char* control;
    const char* value; // nullptr: a box to tick; "ON"/"OFF" choose a list entry
};

} // namespace

// QTest::addColumn and QFETCH carry their values through QVariant, so both vector types must be
// registered. The macro specialises a Qt template and therefore has to stand outside the unnamed
// namespace and before the first use.
Q_DECLARE_METATYPE(std::vector<Entry>)
Q_DECLARE_METATYPE(std::vector<u8>)

class ExtendedCrPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;
    // Borrowed from what the bench's Show returns and never deleted here; null until a test has
    // shown the page.
    CExtendedCRPage* m_page = nullptr;

    // On failure m_page stays null, so a test has to wrap the call in QVERIFY, which leaves the
    // test before the page is touched.
    bool Connect() {
        m_bench = std::make_unique<PageBench>();
        if (!m_bench->ConnectSim(3, 3)) return false;
        m_page = &m_bench->Show<CExtendedCRPage>(PageId::ExtendedCR);
        return true;
    }
    QWidget* Page() { return m_page; }
    // Applies the entries in the order given. A list entry goes by index: "ON" and "Multi-Slot"
    // choose 1, "OFF" chooses 0. Every other text is typed, so a text field can't be given one of
    // those three words through this helper.
    void Enter(const std::vector<Entry>& entries) {
        for (const Entry& entry : entries) {
            const QString value = QString::fromLatin1(entry.value ? entry.value : "");
            // Tests the pointer and not the converted string: nullptr clicks a box, while an empty
            // string would still be typed into a field.
            if (!entry.value)
                Click(Page(), entry.control);
            else if (value == "ON" || value == "OFF")
                Choose(Page(), entry.control, value == "ON" ? 1 : 0);
            else if (value == "Multi-Slot")
                Choose(Page(), entry.control, 1);
            else
                Type(Page(), entry.control, value);
        }
    }

private slots:
    // Qt Test runs this after each test function and after each data row, also when one failed, so
    // every row starts with a fresh bench. The borrowed page pointer is dropped before the bench
    // goes.
    void cleanup() {
        m_page = nullptr;
        m_bench.reset();
    }

    // The row with nothing checked types 9 into a field whose box stays unticked, so no 9 may
    // appear: four zero bit bytes, mode 0 and the timeout remain.
    void startPacksEveryOption_data() {
        QTest::addColumn<std::vector<Entry>>("entries");
        QTest::addColumn<std::vector<u8>>("data");
        // Bits, then only the values their bits ask for, then mode and timeout (500 = 01 F4).
        QTest::newRow("nothing checked")
            << std::vector<Entry>{{"reportAfi", "9"}} << std::vector<u8>{0, 0, 0, 0, 0, 0x01, 0xF4};
        // The second bit byte is 0x01 for the tag ID plus 0x02 for the tag data. Start and count
        // each take two bytes, high byte first, although the page accepts a count of 255 at most.
        QTest::newRow("tag ID and data") << std::vector<Entry>{{"reportTagId", nullptr},
                                                               {"reportTagData", nullptr},
                                                               {"tagDataStart", "16"},
                                                               {"tagDataBytes", "8"}}
                                         << std::vector<u8>{0, 0x03, 0, 0, 0, 16, 0, 8, 0, 0x01, 0xF4};
        QTest::newRow("set EAS") << std::vector<Entry>{{"setClearEas", nullptr}, {"setClearEasValue", "ON"}}
                                 << std::vector<u8>{0, 0, 0, 0x01, 0, 0x01, 0xF4};
        // Clearing has a bit of its own, 0x02, rather than just lacking the set bit 0x01.
        QTest::newRow("clear EAS") << std::vector<Entry>{{"setClearEas", nullptr},
                                                         {"setClearEasValue", "OFF"}}
                                   << std::vector<u8>{0, 0, 0, 0x02, 0, 0x01, 0xF4};
        // 0x01 to set EAS plus 0x08 to lock gives 0x09; the lock's start and count follow as two
        // bytes each.
        QTest::newRow("set EAS and lock") << std::vector<Entry>{{"setClearEas", nullptr},
                                                                {"setClearEasValue", "ON"},
                                                                {"lockMemory", nullptr},
                                                                {"lockStart", "2"},
                                                                {"lockBlocks", "3"}}
                                          << std::vector<u8>{0, 0, 0, 0x09, 0, 2, 0, 3, 0, 0x01, 0xF4};
        // No list entry is chosen and no number typed, so this also pins the page's initial
        // values: the list stands at clear (0x02 + 0x08 = 0x0A), and the lock's start and count go
        // out as zeros.
        QTest::newRow("clear EAS and lock")
            << std::vector<Entry>{{"setClearEas", nullptr}, {"lockMemory", nullptr}}
            << std::vector<u8>{0, 0, 0, 0x0A, 0, 0, 0, 0, 0, 0x01, 0xF4};
        // Fixes the order of all values. 258 is sent as 01 02, which shows the high byte leading.
        // The operation DSFID 324 is 0x144, is accepted without a prompt and is sent as 0x44. The
        // last bit byte is 0x01 + 0x04 + 0x08 = 0x0D: set EAS, write AFI, lock.
        QTest::newRow("every option")
            << std::vector<Entry>{{"duplicateDelayOn", nullptr},
                                  {"duplicateDelay", "200"},
                                  {"reportAfiOn", nullptr},
                                  {"reportAfi", "17"},
                                  {"reportEasOn", nullptr},
                                  {"reportEas", "ON"},
                                  {"reportDsfidOn", nullptr},
                                  {"reportDsfid", "34"},
                                  {"reportAllData", nullptr},
                                  {"reportTagId", nullptr},
                                  {"reportTagData", nullptr},
                                  {"tagDataStart", "258"},
                                  {"tagDataBytes", "255"},
                                  {"reportMemoryStatus", nullptr},
                                  {"statusStart", "4"},
                                  {"statusBlocks", "65535"},
                                  {"reportOptionAfi", nullptr},
                                  {"reportOptionEas", nullptr},
                                  {"reportOptionDsfid", nullptr},
                                  {"reportTagSize", nullptr},
                                  {"reportTagLeft", nullptr},
                                  {"operationAfiOn", nullptr},
                                  {"operationAfi", "51"},
                                  {"operationEasOn", nullptr},
                                  {"operationEas", "ON"},
                                  {"operationDsfidOn", nullptr},
                                  {"operationDsfid", "324"},
                                  {"operationAllData", nullptr},
                                  {"setClearEas", nullptr},
                                  {"setClearEasValue", "ON"},
                                  {"writeAfi", nullptr},
                                  {"newAfi", "68"},
                                  {"lockMemory", nullptr},
                                  {"lockStart", "5"},
                                  {"lockBlocks", "6"},
                                  {"anticollisionMode", "Multi-Slot"},
                                  {"timeout", "65535"}}
            << std::vector<u8>{0x8F, 0xFF, 0x8E, 0x0D,     // the four bit bytes
                               0x00, 200,  17,   1,    34, // report filter values
                               0x01, 0x02, 0x00, 0xFF, 0x00,
                               4,    0xFF, 0xFF,          // data start, count; status start, count
                               51,   1,    0x44,          // operation filters; DSFID's low 8 bits
                               68,   0,    5,    0,    6, // new AFI; lock start, count
                               1,    0xFF, 0xFF};
    }
    void startPacksEveryOption() {
        QFETCH(std::vector<Entry>, entries);
        QFETCH(std::vector<u8>, data);
        QVERIFY(Connect());
        Enter(entries);
        Click(Page(), "start");
        QCOMPARE(m_bench->shell.messageBoxes.size(), std::size_t(0));
        const auto frames = m_bench->Frames(0x9F);
        // Must come before frames[0]: a failed QCOMPARE returns from the test, so an empty list is
        // never indexed.
        QCOMPARE(frames.size(), std::size_t(1));
        QCOMPARE(DataOf(frames[0]), data);
        // Compares what the simulated controller took in, not only what went over the wire.
        QCOMPARE(m_bench->sim->State().extendedCrCommand, data);
        QCOMPARE(m_bench->Node().m_strLastWriteData, CString("Start Extended Continuous Read Mode"));
    }

    // The values are kept in the node even when their option is off.
    void valuesAreStoredWithTheirOptionsOff() {
        // No box is ticked here, and the timeout isn't typed either: the 500 checked below is the
        // page's initial value.
        QVERIFY(Connect());
        Enter({{"reportAfi", "12"}, {"lockStart", "7"}, {"newAfi", "3"}});
        Click(Page(), "start");
        const ExtendedCrSettings& cr = m_bench->Node().m_extCr;
        QCOMPARE(cr.m_nReportAfi, u8(12));
        QCOMPARE(cr.m_wLockStart, u16(7));
        QCOMPARE(cr.m_nWriteAfi, u8(3));
        QCOMPARE(cr.m_wTimeout, u16(500));
    }

    void stopEndsTheModeWhateverIsChecked() {
        QVERIFY(Connect());
        Enter({{"reportTagId", nullptr}, {"lockMemory", nullptr}, {"lockStart", "9"}, {"timeout", "700"}});
        // Planted directly in the node, so that a Stop which wiped the filter patterns would show.
        m_bench->Node().m_extCr.m_aReportFilter[0][0] = 0x42;
        Click(Page(), "stop");
        const auto frames = m_bench->Frames(0x9F);
        QCOMPARE(frames.size(), std::size_t(1));
        // Four bit bytes, mode and timeout, all zero: neither the typed 700 nor the lock start 9
        // leaves a trace.
        QCOMPARE(DataOf(frames[0]), (std::vector<u8>{0, 0, 0, 0, 0, 0, 0}));
        QCOMPARE(m_bench->Node().m_strLastWriteData, CString("Stop Extended Continuous Read Mode"));
        QCOMPARE(m_bench->Node().m_extCr.m_aReportFilter[0][0], u8(0x42)); // the patterns stay
        QVERIFY(IsChecked(Page(), "reportTagId"));                         // the controls keep their values
        QCOMPARE(TextOf(Page(), "lockStart"), QStringLiteral("9"));
    }

    // 256 and 65536 are the first values past their limits. The rows tick no box, so a field is
    // checked even while its option is off.
    void rangesAreCheckedBeforePacking_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("prompt");
        QTest::newRow("AFI") << "reportAfi"
                             << "256"
                             << "Please enter an integer between 0 and 255.";
        QTest::newRow("byte count") << "tagDataBytes"
                                    << "256"
                                    << "Please enter an integer between 0 and 255.";
        QTest::newRow("lock start") << "lockStart"
                                    << "65536"
                                    << "Please enter an integer between 0 and 65535.";
        QTest::newRow("timeout") << "timeout"
                                 << "70000"
                                 << "Please enter an integer between 0 and 65535.";
    }
    void rangesAreCheckedBeforePacking() {
        QFETCH(QString, control);
        QFETCH(QString, value);
        QFETCH(QString, prompt);
        QVERIFY(Connect());
        // Differs from the page's initial 500, so packing any part of the timeout would change it.
        m_bench->Node().m_extCr.m_wTimeout = 1234;
        Type(Page(), control, value);
        Click(Page(), "start");
        QCOMPARE(m_bench->shell.messageBoxes.size(), std::size_t(1));
        QCOMPARE(QString::fromLatin1(m_bench->shell.messageBoxes[0].GetString()), prompt);
        QVERIFY(m_bench->Frames(0x9F).empty());
        QCOMPARE(m_bench->Node().m_extCr.m_wTimeout, u16(1234)); // nothing packed
    }

    // Behind a gateway the network protocol carries no such command: nothing goes, the node's
    // settings are updated all the same.
    void networkProtocolSendsNothing() {
        // Built by hand because Connect always attaches the simulated controller, while this test
        // needs an offline node.
        m_bench = std::make_unique<PageBench>();
        m_bench->ConnectOffline(17, 3);
        m_page = &m_bench->Show<CExtendedCRPage>(PageId::ExtendedCR);
        Click(Page(), "reportTagId");
        Click(Page(), "start");
        QVERIFY(m_bench->Commands().empty());
        // 0x01 is the tag ID's bit, so Start packs the settings even when no command follows.
        QCOMPARE(m_bench->Node().m_extCr.m_nReportOptions, u8(0x01));
    }
};

// Supplies main with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(ExtendedCrPageTest)
#include "extended_cr_page_test.moc"
