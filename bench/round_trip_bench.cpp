// Median round trips against the simulators, as a ratio to the 10 ms service tick that paces the
// program's reads: Get Controller Inputs through a real pseudo-terminal, and a gateway command over
// loopback TCP.
#include "link/device.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// Takes one wall-clock sample per command, from the call to its return, and reports the median,
// which a few slow trips hardly move. Both benchmarks first bring up a simulator, a recording
// shell and a one-device loop, and measure only once the link is open.
template <typename Command>
void MeasureRoundTrips(benchmark::State& state, RecordingShell& shell, Command command) {
    std::vector<double> milliseconds;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        command();
        milliseconds.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // The sample is already taken; pausing keeps the clearing out of the library's own time as
        // well.
        state.PauseTiming();
        shell.Clear();
        state.ResumeTiming();
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // With an even count this is the upper of the two middle samples: index 100 of 200. A median
    // of 20 ms at a 10 ms tick gives 2 per tick.
    double median = milliseconds.empty() ? 0 : milliseconds[milliseconds.size() / 2];
    state.counters["median_ms"] = median;
    state.counters["median_per_tick"] = median / double(TestLoop::kTickMs);
}

void BM_GetControllerInputsRoundTrip(benchmark::State& state) {
    SimController sim;
    // Set before OpenCom, which has to find the simulator's pseudo-terminal.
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
    MeasureRoundTrips(state, shell, [&] { device.m_connection.GetControllerInputs(1); });
}
BENCHMARK(BM_GetControllerInputsRoundTrip)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_GatewayCommandRoundTrip(benchmark::State& state) {
    SimGateway gateway;
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(17);
    device.m_strPort = "127.0.0.1";
    device.m_connection.ConnectTcp("127.0.0.1", gateway.Port());
    // The connection is complete only when m_bConnected becomes 1, so the loop runs until then or
    // until the limit ends the wait.
    if (!loop.RunUntil([&] { return device.m_connection.m_bConnected == 1; }, 30.0)) {
        state.SkipWithError("cannot connect to the simulated gateway");
        return;
    }
    MeasureRoundTrips(state, shell, [&] { device.m_connection.GetSoftwareVersion(); });
}
BENCHMARK(BM_GatewayCommandRoundTrip)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace
