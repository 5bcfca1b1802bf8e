// The Repeat loops of the pages: a command sent again and again while Repeat stays checked, ended
// by unchecking, by leaving the page, by another node, by a dropped connection, by the page's
// destruction, and never two at once.
#include "link/device.h"
#include "shell/page_base.h"
#include "shell/page_controls.h"
#include "tests/support/recording_shell.h"
#include "tests/support/test_loop.h"

#include <QCheckBox>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

class LoopPage : public CPropertyPage {
public:
    LoopPage() : CPropertyPage("Loop", "loopPage") {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(MakeCheck(this, "repeat", "Repeat"));
        Fields().Check(m_bRepeat, "repeat", FALSE);
    }
    // Counts its sends; onSend runs after each, inside the loop.
    bool Run(bool offlinePause = true) {
        return RepeatCommand(
            m_bRepeat,
            [this](CDeviceConnection& connection, u8 address) {
                ++sends;
                lastAddress = address;
                bool sent = connection.TagReadId(address, 1000);
                if (onSend) onSend(sends);
                return sent && sends != refuseAt;
            },
            offlinePause);
    }

    BOOL m_bRepeat = FALSE;
    int sends = 0;
    int refuseAt = 0; // the send that reports nothing was sent
    u8 lastAddress = 0;
    std::function<void(int)> onSend;
};

} // namespace

class PageLoopTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<TestLoop> m_loop;
    std::unique_ptr<LoopPage> m_page;

    CDevice& Device() { return m_loop->Slot(0); }

    static void CheckRepeat(LoopPage& page, bool on) {
        qobject_cast<QCheckBox*>(page.findChild<QWidget*>("repeat"))->setChecked(on);
    }
    void CheckRepeat(bool on) { CheckRepeat(*m_page, on); }

private slots:
    void init() {
        m_shell = std::make_unique<RecordingShell>();
        m_loop = std::make_unique<TestLoop>(*m_shell, true, 2);
        Device().SetKind(3);
        Device().m_connection.m_bOffline = 1;
        Device().m_connection.m_bConnected = 1;
        m_page = std::make_unique<LoopPage>();
        m_page->show();
        m_page->SetWindowCreated(true); // as the sheet marks a shown page
        m_page->UpdateData(FALSE);
        CheckRepeat(true);
        m_page->m_bRepeat = TRUE;
    }
    void cleanup() {
        m_page.reset();
        m_loop.reset();
        m_shell.reset();
    }

    void withoutRepeatOneCommand() {
        CheckRepeat(false);
        m_page->m_bRepeat = FALSE;
        m_page->Run();
        QCOMPARE(m_page->sends, 1);
    }

    // Offline commands return at once; the loop waits half a second between them.
    void offlineLoopPausesAndEndsWhenUnchecked() {
        const std::int64_t start = m_loop->Virtual()->NowMs();
        m_page->onSend = [this](int sends) {
            if (sends == 4) CheckRepeat(false);
        };
        QVERIFY(m_page->Run());
        QCOMPARE(m_page->sends, 4);
        QVERIFY(m_loop->Virtual()->NowMs() - start >= 3 * 500);
        QCOMPARE(m_page->lastAddress, u8(1));
    }

    void endConditions_data() {
        QTest::addColumn<int>("how");
        QTest::newRow("page removed from the sheet") << 0;
        QTest::newRow("another tab shown") << 5;
        QTest::newRow("another node selected") << 1;
        QTest::newRow("connection dropped") << 2;
        QTest::newRow("device removed") << 3;
        QTest::newRow("another device selected") << 4;
    }
    void endConditions() {
        QFETCH(int, how);
        m_page->onSend = [&](int sends) {
            if (sends != 2) return;
            switch (how) {
            case 0: m_page->SetWindowCreated(false); break;
            case 1: g_pCurrentNode = &Device().m_aNodes[2]; break;
            case 2: Device().m_connection.m_bConnected = 0; break;
            case 3: Device().m_nKind = kDeviceKindFree; break;
            case 4: g_pCurrentDevice = &m_loop->Slot(1); break;
            case 5: m_page->hide(); break;
            }
        };
        m_page->Run();
        QCOMPARE(m_page->sends, 2);
    }

    // A command that could not be sent is not tried again.
    void aRefusedCommandEndsTheLoop() {
        m_page->refuseAt = 3;
        QVERIFY(!m_page->Run());
        QCOMPARE(m_page->sends, 3);
    }

    // Closing the window destroys the page while its loop pumps; the loop ends without touching it.
    void pageDestroyedInsideTheLoop() {
        int sends = 0;
        m_page->onSend = [&](int count) {
            sends = count;
            if (count == 2) {
                m_shell->pump = [this] {
                    m_page.reset();
                    m_shell->pump = [this] { m_loop->PumpOne(); };
                };
            }
        };
        m_page->Run();
        QVERIFY(!m_page);
        QCOMPARE(sends, 2);
    }

    // A Repeat command pressed while another loop runs takes over; the first ends with it.
    void aNestedLoopTakesOver() {
        LoopPage other;
        other.show();
        other.SetWindowCreated(true);
        CheckRepeat(other, true);
        other.m_bRepeat = TRUE;
        other.onSend = [&](int sends) {
            if (sends == 3) CheckRepeat(other, false);
        };
        m_page->onSend = [&](int sends) {
            if (sends == 2) other.Run();
        };
        m_page->Run();
        QCOMPARE(other.sends, 3);
        QCOMPARE(m_page->sends, 2);
    }
};

QTEST_MAIN(PageLoopTest)
#include "page_loop_test.moc"
