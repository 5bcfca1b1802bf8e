#pragma once

// What the page tests share: a user's hand on a page's controls (mouse clicks where a user
// clicks, typing, leaving a field) and a bench that shows one page in the real property sheet
// against the simulated controller on a pseudo-terminal, or against an offline device.

#include "link/device.h"
#include "pages/property_sheet.h"
#include "platform/clock.h"
#include "shell/page_base.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_shell.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>

#include <chrono>
#include <functional>
#include <memory>

namespace page_test {

template <class T> T* Find(QWidget* root, const QString& name) {
    T* control = root->findChild<T*>(name);
    if (!control) qWarning("no control named %s", qPrintable(name));
    return control;
}

// A click where the user would click: on the indicator of a check box or radio button, in the
// middle of a push button.
inline void Click(QWidget* root, const QString& name) {
    auto* button = Find<QAbstractButton>(root, name);
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(name + " cannot be clicked"));
    QPoint where = button->rect().center();
    if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) {
        QStyleOptionButton option;
        option.initFrom(button);
        const auto element =
            qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxIndicator : QStyle::SE_RadioButtonIndicator;
        where = button->style()->subElementRect(element, &option, button).center();
    }
    QTest::mouseClick(button, Qt::LeftButton, {}, where);
}

// Clicks into the field, replaces its text by typing, and leaves it as the user would by moving
// the focus elsewhere (which runs the page's kill-focus handling).
inline void Type(QWidget* root, const QString& name, const QString& text, bool leave = true) {
    QWidget* control = Find<QWidget>(root, name);
    QVERIFY2(control, qPrintable(name));
    QTest::mouseClick(control, Qt::LeftButton, {}, QPoint(4, 4));
    control->setFocus(Qt::MouseFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
        edit->selectAll();
    QTest::keyClick(control, Qt::Key_Delete);
    QTest::keyClicks(control, text);
    if (leave) control->clearFocus();
}

// Steps through a drop-down list with the arrow keys, one selection at a time, as the user does.
inline void Choose(QWidget* root, const QString& name, int index) {
    auto* combo = Find<QComboBox>(root, name);
    QVERIFY2(combo, qPrintable(name));
    combo->setFocus(Qt::MouseFocusReason);
    for (int step = 0; step <= combo->count() && combo->currentIndex() != index; ++step)
        QTest::keyClick(combo, combo->currentIndex() < index ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(combo->currentIndex(), index);
}

inline QString TextOf(QWidget* root, const QString& name) {
    QWidget* control = Find<QWidget>(root, name);
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(control)) return edit->toPlainText();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    return {};
}

inline bool IsChecked(QWidget* root, const QString& name) {
    auto* button = Find<QAbstractButton>(root, name);
    return button && button->isChecked();
}

// The real clock, except that a pause which blocks the thread returns at once, moving this clock on
// by its length: the tests see how long a handler blocks without waiting through it.
class PauseRecordingClock final : public IClock {
public:
    std::int64_t NowMs() override { return m_real.NowMs() + pausedMs; }
    std::time_t WallNow() override { return m_real.WallNow(); }
    void Sleep(std::int64_t ms) override {
        pausedMs += ms;
        if (onPause) onPause(ms);
    }

    // Whether act blocked the thread for ms in all: the clock moved on by at least that, no more than
    // that of it in pauses (the rest being real time spent meanwhile).
    bool BlocksFor(std::int64_t ms, const std::function<void()>& act) {
        const std::int64_t start = NowMs();
        const std::int64_t pausedBefore = pausedMs;
        act();
        const std::int64_t paused = pausedMs - pausedBefore;
        return NowMs() - start >= ms && paused > 0 && paused <= ms;
    }

    std::int64_t pausedMs = 0;
    std::function<void(std::int64_t)> onPause; // runs where the thread would block
private:
    RealClock m_real;
};

// One page of the real property sheet on the test loop. The loop's slot 0 is the current device;
// the replies' page refresh reaches the sheet's pages; every pump also lets Qt deliver events,
// and runs onPump, a test's hand inside a running loop.
class PageBench {
public:
    explicit PageBench(bool virtualTime = false) {
        if (!virtualTime) SetClock(&clock);
        loop = std::make_unique<TestLoop>(shell, virtualTime, 1);
        shell.pump = [this] {
            loop->PumpOne();
            QCoreApplication::processEvents();
            ++pumps;
            if (onPump) onPump();
        };
        shell.onRefreshPages = [this](CNode* refreshed) {
            if (refreshed != g_pCurrentNode || !sheet) return;
            for (int i = 0; i < sheet->GetPageCount(); ++i)
                sheet->GetPage(i)->RefreshFromNode();
        };
        sheet = std::make_unique<CMyPropertySheet>();
        sheet->resize(760, 560);
    }
    ~PageBench() {
        shell.onRefreshPages = nullptr;
        shell.pump = nullptr;
        sheet.reset();
        loop.reset();
        if (&Clock() == &clock) SetClock(nullptr);
    }

    CDevice& Device() { return loop->Slot(0); }
    CNode& Node() { return Device().m_aNodes[kControllerNodeAddress]; }
    CAppState& App() { return loop->State(); }

    // The simulated controller, made at the first use so that a test can set it up before connecting.
    SimController& Sim() {
        if (!sim) sim = std::make_unique<SimController>();
        return *sim;
    }
    // A controller of this device kind and model code on the simulated controller's line.
    bool ConnectSim(u8 kind, u8 controllerType) {
        if (!Sim().IsOpen()) return false;
        SetSerialPortsEnv({sim->SlavePath()});
        Prepare(kind, controllerType);
        if (!Device().m_connection.OpenCom(1, 115200)) return false;
        Device().m_connection.m_dwBaud = 115200;
        Device().m_connection.m_bConnected = 1;
        return true;
    }
    // A TCP/IP gateway on loopback TCP, connected and settled; the page works on its subnet node.
    bool ConnectGateway(u8 node = 1) {
        gateway = std::make_unique<SimGateway>();
        if (!gateway->IsOpen()) return false;
        Device().SetKind(17);
        Device().m_strPort = "127.0.0.1";
        Device().m_connection.ConnectTcp("127.0.0.1", gateway->Port());
        if (!loop->RunUntil([this] { return Device().m_connection.m_bConnected == 1; }, 30.0)) return false;
        loop->RunUntilSettled([this] { return gateway->ReceivedFrames().size(); });
        gateway->ClearReceivedFrames();
        shell.Clear();
        g_pCurrentDevice = &Device();
        g_pCurrentNode = &Device().m_aNodes[node];
        return true;
    }
    // The same on an offline device: nothing written, nothing waited for.
    void ConnectOffline(u8 kind, u8 controllerType) {
        Prepare(kind, controllerType);
        Device().m_connection.m_bOffline = 1;
        Device().m_connection.m_bConnected = 1;
    }

    // A gateway, hub or industrial Ethernet controller of this kind on the simulated gateway's
    // loopback port, connected through its start-up reads (a gateway's re-reads of the nodes it
    // lists included). The device's own node is current.
    bool ConnectDeviceOfKind(u8 kind) {
        if (!gateway) gateway = std::make_unique<SimGateway>();
        if (!gateway->IsOpen()) return false;
        Device().SetKind(kind);
        Device().m_strPort = "127.0.0.1";
        g_pCurrentDevice = &Device();
        g_pCurrentNode = &Device().m_aNodes[Device().m_nNodeAddress];
        if (Device().m_connection.ConnectTcp("127.0.0.1", gateway->Port()) != 2) return false;
        if (!gateway->WaitForClient(std::chrono::seconds(5))) return false;
        if (!loop->RunUntil([this] { return Device().m_connection.m_bConnected == 1; }, 60.0)) return false;
        loop->RunUntilSettled([this] { return gateway->ReceivedFrames().size(); });
        return true;
    }
    // Makes a node of the device current, as selecting its row does.
    void Select(u8 address) {
        g_pCurrentDevice = &Device();
        g_pCurrentNode = &Device().m_aNodes[address];
    }

    // Shows the page as the sheet's one tab and brings the window up, so that the page's window
    // is created and the controls take the focus.
    template <class Page> Page& Show(PageId id) {
        sheet->RemoveAllPages();
        sheet->AddPage(id);
        sheet->show();
        sheet->SetActivePage(0);
        sheet->activateWindow();
        (void)QTest::qWaitForWindowActive(sheet.get());
        return static_cast<Page&>(*sheet->Page(id));
    }
    // Takes the page out of the sheet, as selecting a node of another page set does.
    void Leave() { sheet->RemoveAllPages(); }

    // The command frames the simulated controller received, by opcode (byte 4 of a direct frame).
    std::vector<std::vector<u8>> Frames(u8 opcode) const {
        std::vector<std::vector<u8>> found;
        if (!sim) return found;
        for (const auto& frame : sim->ReceivedFrames())
            if (frame.size() > 4 && frame[4] == opcode) found.push_back(frame);
        return found;
    }
    // The network command frames the simulated gateway received for a destination, by opcode.
    std::vector<std::vector<u8>> GatewayFrames(u8 destination, u8 opcode) const {
        std::vector<std::vector<u8>> found;
        if (!gateway) return found;
        for (const auto& frame : gateway->ReceivedFrames())
            if (frame.size() > 5 && frame[1] == destination && frame[5] == opcode) found.push_back(frame);
        return found;
    }
    std::vector<CString> Commands() const { return shell.Details(LOG_COMMAND); }

    PauseRecordingClock clock; // installed unless the bench runs on virtual time
    std::unique_ptr<SimController> sim;
    std::unique_ptr<SimGateway> gateway;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
    std::unique_ptr<CMyPropertySheet> sheet;
    long pumps = 0;
    std::function<void()> onPump;

private:
    void Prepare(u8 kind, u8 controllerType) {
        Device().SetKind(kind);
        Device().m_strPort = "Com1";
        Node().m_config.m_nControllerType = controllerType;
        g_pCurrentDevice = &Device();
        g_pCurrentNode = &Node();
    }
};

} // namespace page_test
