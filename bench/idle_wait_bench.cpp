// Processor time that one command costs while it waits out its 5 s response timeout on a silent
// controller, with the program's own pump and service timer: as a share of one core, for the whole
// process (the serial reader thread and the silent simulator included) and for the user-interface
// thread alone. A pump that spins would show a share near 1.
#include "bench/bench_application.h"
#include "link/device.h"
#include "shell/connect_flow.h"
#include "shell/quillmark_app.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>

namespace {

constexpr double kWaitSeconds = 5.0;

void BM_IdleWaitProcessorShare(benchmark::State& state) {
    EnsureApplication();
    SimController sim;
    sim.StaySilent(true);
    SetSerialPortsEnv({sim.SlavePath()});
    CQuillmarkApp app;
    app.m_readLogicalDpi = [] { return LogicalDpi{96, 96}; };
    // No connect dialog at start-up: the measured command is sent on a slot set up below.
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
    device.m_connection.m_dResponseTimeout = kWaitSeconds;

    double wall = 0, processCpu = 0, threadCpu = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double process0 = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double thread0 = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        device.m_connection.GetControllerInputs(1);
        threadCpu += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - thread0;
        processCpu += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process0;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["process_share_of_core"] = wall > 0 ? processCpu / wall : 0;
    state.counters["ui_thread_share_of_core"] = wall > 0 ? threadCpu / wall : 0;
    state.counters["wait_s"] = state.iterations() ? wall / double(state.iterations()) : 0;
}
BENCHMARK(BM_IdleWaitProcessorShare)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace
