// The RC632 Tuning page against the simulated controller: read at every activation, only the
// changed registers written, a field without a value refused by name, defaults restored and saved.
#include "pages/register_tuning_page.h"
#include "tests/pages/tool_page_support.h"

#include <QLabel>
#include <QtTest>

using namespace page_test;

namespace {

constexpr u8 kSerialController = 3;
constexpr u8 kControllerType = 3;
constexpr u8 kSetRegister = 0x20;
constexpr u8 kGetRegisters = 0x21;
constexpr u8 kSaveRegisters = 0xDC;

// The address and value of each Set Registers frame: address, count 1, value.
std::vector<std::pair<u8, u8>> Writes(const PageBench& bench) {
    std::vector<std::pair<u8, u8>> writes;
    for (const auto& frame : bench.Frames(kSetRegister))
        if (frame.size() >= 9) writes.push_back({frame[5], frame[7]});
    return writes;
}

// The simulator's default register values, as it restores them.
u8 Default(u8 address) {
    return u8(address ^ 0xA5);
}

} // namespace

class RegisterTuningPageTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;

    CRegisterTuningPage& ShowPage() { return m_bench->Show<CRegisterTuningPage>(PageId::RegisterTuning); }

private slots:
    void init() {
        m_bench = std::make_unique<PageBench>();
        QVERIFY(m_bench->ConnectSim(kSerialController, kControllerType));
        m_bench->Node().m_config.m_nTagType = 2;
        m_bench->sim->Update([](SimControllerState& s) {
            s.registers[0x11] = 0x5A;
            s.registers[0x3D] = 0x03;
        });
    }
    void cleanup() { m_bench.reset(); }

    void activationReadsTheRegisters() {
        CRegisterTuningPage& page = ShowPage();
        QCOMPARE(m_bench->Frames(kGetRegisters).size(), std::size_t(1));
        QCOMPARE(TextOf(&page, "register11"), QStringLiteral("5A"));
        QCOMPARE(TextOf(&page, "register3D"), QStringLiteral("03"));
        QCOMPARE(TextOf(&page, "register12"), QString::asprintf("%02X", Default(0x12)));
        QCOMPARE(Find<QLabel>(&page, "currentTagType")->text(), QStringLiteral("Tag-IT"));
        for (const auto& r : CRegisterTuningPage::kRegisters)
            QVERIFY(!page.IsChanged(r.address));

        // Typed and left: shown as two digits; Write sends that one register only.
        Type(&page, "register11", "7");
        QCOMPARE(TextOf(&page, "register11"), QStringLiteral("07"));
        Type(&page, "register25", "a 5");
        QCOMPARE(TextOf(&page, "register25"), QStringLiteral("0A"));
        Click(&page, "writeRegisters");
        QCOMPARE(Writes(*m_bench), (std::vector<std::pair<u8, u8>>{{0x11, 0x07}, {0x25, 0x0A}}));
        QCOMPARE(m_bench->sim->State().registers[0x11], u8(0x07));
        QCOMPARE(m_bench->Frames(kGetRegisters).size(), std::size_t(2));

        // Another tab and back: read again, nothing marked.
        m_bench->sheet->AddPage(PageId::Blank1);
        m_bench->sheet->SetActivePage(1);
        Type(&page, "register13", "44", false);
        m_bench->sheet->SetActivePage(0);
        QCOMPARE(m_bench->Frames(kGetRegisters).size(), std::size_t(3));
        QCOMPARE(TextOf(&page, "register13"), QString::asprintf("%02X", Default(0x13)));
        Click(&page, "writeRegisters");
        QCOMPARE(Writes(*m_bench).size(), std::size_t(2));
    }

    void aFieldWithoutAValueIsRefusedByName_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("not hexadecimal") << "zz";
        QTest::newRow("three digits") << "1ff";
    }
    void aFieldWithoutAValueIsRefusedByName() {
        QFETCH(QString, typed);
        CRegisterTuningPage& page = ShowPage();
        Type(&page, "register12", "33");
        Type(&page, "register22", typed);
        QCOMPARE(TextOf(&page, "register22"), typed); // left as typed, for the message to name
        m_bench->shell.messageBoxes.clear();
        Click(&page, "writeRegisters");
        QCOMPARE(int(m_bench->shell.messageBoxes.size()), 1);
        QVERIFY(m_bench->shell.messageBoxes[0].Find("22) ChannelRedundancy") >= 0);
        QVERIFY(Writes(*m_bench).empty());
        QCOMPARE(QApplication::focusWidget(), Find<QWidget>(&page, "register22"));
        QVERIFY(page.IsChanged(0x12) && page.IsChanged(0x22));
    }

    // After Restore Defaults the registers whose shown values changed in the read-back are marked,
    // and the next Write sends them too.
    void restoreDefaultsThenWrite() {
        CRegisterTuningPage& page = ShowPage();
        Click(&page, "restoreDefaults");
        QCOMPARE(m_bench->sim->State().registers[0x11], Default(0x11));
        QCOMPARE(TextOf(&page, "register11"), QString::asprintf("%02X", Default(0x11)));
        QVERIFY(page.IsChanged(0x11) && page.IsChanged(0x3D));
        QVERIFY(!page.IsChanged(0x12));
        Click(&page, "writeRegisters");
        QCOMPARE(Writes(*m_bench),
                 (std::vector<std::pair<u8, u8>>{{0x11, Default(0x11)}, {0x3D, Default(0x3D)}}));

        Click(&page, "saveRegisters");
        QCOMPARE(m_bench->Frames(kSaveRegisters).size(), std::size_t(1));
        QCOMPARE(m_bench->sim->State().registerSaves, 1);
    }

    // Without a reply the fields keep their texts.
    void noReplyLeavesTheFields() {
        CRegisterTuningPage& page = ShowPage();
        m_bench->sim->StaySilent(true);
        m_bench->Device().m_connection.m_dResponseTimeout = 0.2;
        m_bench->sim->Update([](SimControllerState& s) { s.registers[0x11] = 0x01; });
        Click(&page, "readRegisters");
        QCOMPARE(TextOf(&page, "register11"), QStringLiteral("5A"));
        QCOMPARE(TextOf(&page, "register14"), QString::asprintf("%02X", Default(0x14)));
        QVERIFY(m_bench->shell.HasRow(LOG_TIMEOUT, "Get Registers Response Timeout (Opcode=0x21)"));
    }
};

QTEST_MAIN(RegisterTuningPageTest)
#include "register_tuning_page_test.moc"
