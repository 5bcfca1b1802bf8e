// A 64 KiB whole-file firmware download through a real pseudo-terminal to the simulated controller:
// the time from the first block sent to the last block acknowledged, as a ratio to one service
// tick per block (the program reads the port once per tick, so the ideal is 1.0), and the processor
// share of the program's thread and of the whole process during it. The fixed clear and burn pauses
// of the procedure lie outside the measure.
#include "shell/tools/firmware_download.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"
#include "tests/support/test_loop.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <sys/resource.h>

namespace {

constexpr u32 kImageSize = 0x10000;
constexpr u32 kBlocks = kImageSize / 128;

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Notes when the first block goes out and when the last one is acknowledged.
class TimingHost : public IDownloadHost {
public:
    using Clock = std::chrono::steady_clock;
    bool IsCancelled() override { return false; }
    void ShowText(const CString& text) override {
        if (!started && text.Find("Loading ") == 0) {
            started = true;
            first = Clock::now();
            threadCpu = CpuSeconds(RUSAGE_THREAD);
            processCpu = CpuSeconds(RUSAGE_SELF);
        }
    }
    void WriteLog(const CString&) override {}
    void Tell(const CString&) override {}
    void Abandon() override {}
    void BeginProgress(u32) override {}
    void ShowProgress(u32 done) override {
        if (done != kImageSize) return;
        last = Clock::now();
        threadCpu = CpuSeconds(RUSAGE_THREAD) - threadCpu;
        processCpu = CpuSeconds(RUSAGE_SELF) - processCpu;
    }
    void ShowElapsed() override {}
    void Finished() override {}

    bool started = false;
    Clock::time_point first, last;
    double threadCpu = 0;
    double processCpu = 0;
};

void WholeFileDownload(benchmark::State& state, const DownloadRules& rules) {
    SimController sim;
    SetSerialPortsEnv({CString(sim.SlavePath())});
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(2);
    device.m_strPort = "Com1";
    if (!device.m_connection.OpenCom(1, 115200)) {
        state.SkipWithError("cannot open the simulated controller's port");
        return;
    }
    CNode& node = device.m_aNodes[1];
    node.m_config.m_nControllerType = 3;
    std::mt19937 random(7);
    std::vector<u8> image(kImageSize);
    for (u8& byte : image)
        byte = u8(random());

    double ratio = 0, threadShare = 0, processShare = 0;
    int runs = 0;
    for (auto _ : state) {
        TimingHost host;
        CFirmwareDownload download(host, rules);
        download.SetTarget(&device.m_connection, &node);
        download.SetImage(image, 0x1A2B);
        if (!download.DownloadWholeFile() || sim.State().download.stream != image) {
            state.SkipWithError("the download did not complete");
            return;
        }
        const double seconds = std::chrono::duration<double>(host.last - host.first).count();
        ratio += seconds / (double(kBlocks) * double(TestLoop::kTickMs) / 1000.0);
        threadShare += host.threadCpu / seconds;
        processShare += host.processCpu / seconds;
        ++runs;
    }
    state.counters["ratio_to_ticks"] = runs ? ratio / runs : 0;
    state.counters["cpu_program_thread"] = runs ? threadShare / runs : 0;
    state.counters["cpu_process"] = runs ? processShare / runs : 0;
}
// The single dialog's pacing and the multiple update's.
BENCHMARK_CAPTURE(WholeFileDownload, single_update, kSingleUpdateRules)
    ->Iterations(3)
    ->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(WholeFileDownload, multiple_update, kMultipleUpdateRules)
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

} // namespace
