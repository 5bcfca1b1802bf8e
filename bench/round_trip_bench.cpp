// Median round trip of Get Controller Inputs through a real pseudo-terminal against the simulated
// controller, as a ratio to the 10 ms service tick that paces the program's reads.
#include "link/device.h"
#include "tests/support/sim_controller.h"
#include "tests/support/test_loop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void BM_GetControllerInputsRoundTrip(benchmark::State& state) {
    SimController sim;
    SetSerialPortsEnv({sim.SlavePath()});
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(2);
    device.m_strPort = "Com1";
    if (!device.m_connection.OpenCom(1, 115200)) {
        state.SkipWithError("cannot open the simulated controller's port");
        return;
    }
    std::vector<double> milliseconds;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        device.m_connection.m_zel.GetControllerInputs(1);
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        shell.Clear();
        state.ResumeTiming();
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    double median = milliseconds.empty() ? 0 : milliseconds[milliseconds.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["median_per_tick"] = median / double(TestLoop::kTickMs);
}
BENCHMARK(BM_GetControllerInputsRoundTrip)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
