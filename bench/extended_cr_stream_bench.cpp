// An extended continuous read stream through a real pseudo-terminal into the running application
// (its service timer, dispatcher, log view and status text), for a fixed count of records at paces
// from below to above what the dispatcher takes: one packet per 10 ms tick into a 256-packet queue.
// Reported: records processed / records sent, records lost with their overflow line, records lost
// without one (must be 0), the queue's peak, the sustained rate, the program's share of one core
// (the simulator's own threads left out) and the longest stretch the event loop spent busy between
// two waits for events, the bound of any stall of the user interface.
#include "bench/bench_application.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "shell/quillmark_app.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"

#include <benchmark/benchmark.h>

#include <QAbstractEventDispatcher>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kRecords = 800;
const CString kOverflowLine = "Internal Packet Queue Overflow Error";

// The application's shell services, passed through, with the queue-overflow lines counted.
class OverflowCountingShell final : public IShellServices {
public:
    explicit OverflowCountingShell(IShellServices& inner) : m_inner(inner) {}

    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        if (kind == LOG_DETAIL && detail == kOverflowLine) ++overflowLines;
        m_inner.AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw, rawLength);
    }
    void AddMiscInfo(u32 unused, const CString& text) override { m_inner.AddMiscInfo(unused, text); }
    void AddDeviceMiscInfo(const CString& deviceKindName, const CString& port, const CString& nodeLabel,
                           const CString& text) override {
        m_inner.AddDeviceMiscInfo(deviceKindName, port, nodeLabel, text);
    }
    void RefreshPages(CNode* node) override { m_inner.RefreshPages(node); }
    void UpdateStatusText(CNode* node, BOOL countMessage) override {
        m_inner.UpdateStatusText(node, countMessage);
    }
    void RebuildTree() override { m_inner.RebuildTree(); }
    void UpdateNodeItemText(CNode* node) override { m_inner.UpdateNodeItemText(node); }
    void UpdateNodeItemImage(CNode* node) override { m_inner.UpdateNodeItemImage(node); }
    void RemoveDevice(CDevice* device) override { m_inner.RemoveDevice(device); }
    void PumpOneMessage() override { m_inner.PumpOneMessage(); }
    CString GetGatewayErrorText(u8 code) override { return m_inner.GetGatewayErrorText(code); }
    void PlaySound(SoundId sound) override { m_inner.PlaySound(sound); }
    bool IsDemoWindowOpen() override { return m_inner.IsDemoWindowOpen(); }
    void AppendDemoText(const CString& text) override { m_inner.AppendDemoText(text); }
    void OpenPleaseWait(const CString& message) override { m_inner.OpenPleaseWait(message); }
    void ClosePleaseWait() override { m_inner.ClosePleaseWait(); }
    int MessageBox(const CString& text, MessageBoxType type) override {
        return m_inner.MessageBox(text, type);
    }
    int MessageBoxWithCaption(const CString& text, MessageBoxType type, const CString& caption) override {
        return m_inner.MessageBoxWithCaption(text, type, caption);
    }
    bool GetOpenFileName(const CString& filter, const CString& extension, CString& path) override {
        return m_inner.GetOpenFileName(filter, extension, path);
    }
    bool GetSaveFileName(const CString& filter, const CString& extension, CString& path) override {
        return m_inner.GetSaveFileName(filter, extension, path);
    }
    int RunTagPresenceDetectDlg() override { return m_inner.RunTagPresenceDetectDlg(); }
    CString GetProfileString(const CString& name, const CString& value) override {
        return m_inner.GetProfileString(name, value);
    }
    void WriteProfileString(const CString& name, const CString& value) override {
        m_inner.WriteProfileString(name, value);
    }

    std::size_t overflowLines = 0;

private:
    IShellServices& m_inner;
};

// The longest stretch between the event loop waking and its next wait for events.
class BusyWatch {
public:
    explicit BusyWatch(QAbstractEventDispatcher* dispatcher) {
        m_awake = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            if (!m_busy) m_since = Clock::now();
            m_busy = true;
        });
        m_block = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] {
            if (m_busy) longestMs = std::max(longestMs, Ms(Clock::now() - m_since));
            m_busy = false;
        });
    }
    ~BusyWatch() {
        QObject::disconnect(m_awake);
        QObject::disconnect(m_block);
    }
    BusyWatch(const BusyWatch&) = delete;
    BusyWatch& operator=(const BusyWatch&) = delete;

    static double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

    double longestMs = 0;

private:
    QMetaObject::Connection m_awake;
    QMetaObject::Connection m_block;
    Clock::time_point m_since;
    bool m_busy = false;
};

void BM_ExtendedCrStream(benchmark::State& state) {
    const double perSecond = double(state.range(0));
    EnsureApplication();
    SimController sim;
    SetSerialPortsEnv({sim.SlavePath()});
    CQuillmarkApp app;
    app.m_readLogicalDpi = [] { return LogicalDpi{96, 96}; };
    app.m_runConnectDialog = [](QWidget*) { return std::optional<ConnectChoices>(); };
    char name[] = "quillmark";
    char* argv[] = {name, nullptr};
    if (!app.InitInstance(1, argv)) {
        state.SkipWithError("start-up failed");
        return;
    }
    CDevice& device = app.Devices()[0];
    device.SetKind(2);
    device.m_strPort = "Com1";
    if (!device.m_connection.OpenCom(1, 115200)) {
        state.SkipWithError("cannot open the simulated controller's port");
        return;
    }
    CZelProtocol& zel = device.m_connection.m_zel;
    CNode& node = device.m_aNodes[1];
    // Every field a record can carry: 45-byte frames.
    node.m_extCr.m_nReportOptions = 0x7F;
    node.m_extCr.m_wDataStart = 0;
    node.m_extCr.m_wDataLength = 16;
    node.m_extCr.m_wStatusStart = 0;
    node.m_extCr.m_wStatusBlocks = 4;
    sim.StreamExtendedCr(kRecords, perSecond);

    // The window's first layout and paint are start-up, not the stream's.
    for (const auto settled = Clock::now() + std::chrono::milliseconds(500); Clock::now() < settled;)
        app.PumpOneMessage();

    IShellServices& installed = Shell();
    OverflowCountingShell counting(installed);
    SetShellServices(&counting);
    BusyWatch busy(QAbstractEventDispatcher::instance());

    std::size_t sent = 0, processed = 0, peak = 0;
    double wall = 0, programCpu = 0, lastProcessedS = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double simulator0 = sim.ThreadCpuSeconds();
        const u32 read0 = node.m_nReadCount;
        const auto limit = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(kRecords / perSecond + 15.0));

        device.m_connection.ExtendedContinuousRead(1); // waits for the acknowledgement
        auto lastChange = Clock::now();
        std::size_t seen = 0;
        // Until every record sent is either processed or counted lost, or nothing has moved for 2 s
        // after the stream ended (a record lost without trace).
        for (;;) {
            app.PumpOneMessage();
            peak = std::max<std::size_t>(peak, zel.m_nQueued);
            const std::size_t done = node.m_nReadCount - read0;
            const std::size_t accounted = done + counting.overflowLines;
            if (done != processed)
                lastProcessedS = std::chrono::duration<double>(Clock::now() - start).count();
            processed = done;
            if (accounted != seen) {
                seen = accounted;
                lastChange = Clock::now();
            }
            const bool ended = sim.WaitForStreamEnd(std::chrono::milliseconds(0));
            if (ended && !sent) sent = sim.State().extendedCrSent; // read once: a copy costs time
            if (ended && accounted >= sent && zel.m_nQueued == 0) break;
            if ((ended && Clock::now() - lastChange > std::chrono::seconds(2)) || Clock::now() > limit) break;
        }
        wall = std::chrono::duration<double>(Clock::now() - start).count();
        programCpu = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0 - (sim.ThreadCpuSeconds() - simulator0);
    }
    SetShellServices(&installed);

    const double lost = double(counting.overflowLines);
    state.counters["records_sent"] = double(sent);
    state.counters["processed_per_sent"] = sent ? double(processed) / double(sent) : 0;
    state.counters["lost_with_overflow_line"] = lost;
    state.counters["lost_silently"] = double(sent) - double(processed) - lost;
    state.counters["queue_peak"] = double(peak);
    state.counters["sustained_per_s"] = lastProcessedS > 0 ? double(processed) / lastProcessedS : 0;
    state.counters["program_share_of_core"] = wall > 0 ? programCpu / wall : 0;
    state.counters["longest_busy_ms"] = busy.longestMs;
    state.counters["serial_ring_dropped_bytes"] = double(device.m_connection.m_hCom.DroppedBytes());
}
// Records per second: below, near and above the dispatcher's 100 packets per second.
BENCHMARK(BM_ExtendedCrStream)
    ->Arg(50)
    ->Arg(90)
    ->Arg(200)
    ->Arg(500)
    ->Arg(2000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
