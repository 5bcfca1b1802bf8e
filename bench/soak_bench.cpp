// A soak run of all 16 device slots at once: 8 simulated gateways on loopback TCP with 31 nodes each,
// sending tag notifications, and 8 simulated controllers on pseudo-terminals, each slot answering
// one command after another for a bounded time (QUILLMARK_SOAK_SECONDS, default 600). Reports the
// replies lost, resident memory at the start, after the first minute and at the end, the longest
// gap between two turns of the event loop, and the commands completed per second.
//   scripts/bench --benchmark_filter=Soak
#include "link/device.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr int kGateways = 8;
constexpr int kControllers = 8;
constexpr u8 kTagPresent = 8;
constexpr u8 kTagNotPresent = 9;

double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double SoakSeconds() {
    const char* text = std::getenv("QUILLMARK_SOAK_SECONDS");
    const double seconds = text ? std::atof(text) : 600.0;
    return seconds > 0 ? seconds : 600.0;
}

void BM_Soak(benchmark::State& state) {
    std::vector<std::unique_ptr<SimGateway>> gateways;
    std::vector<std::unique_ptr<SimController>> controllers;
    std::vector<CString> ports;
    for (int i = 0; i < kGateways; ++i) {
        gateways.push_back(std::make_unique<SimGateway>());
        gateways.back()->Update([](SimGatewayState& s) {
            for (u8 address = 1; address <= kSimSubnetNodes; ++address)
                s.nodes[address].present = true;
        });
    }
    for (int i = 0; i < kControllers; ++i) {
        controllers.push_back(std::make_unique<SimController>());
        ports.emplace_back(controllers.back()->SlavePath().c_str());
    }
    SetSerialPortsEnv(ports);

    RecordingShell shell;
    TestLoop loop(shell, false, kDeviceSlots);
    for (int i = 0; i < kGateways; ++i) {
        CDevice& device = loop.Slot(i);
        device.SetKind(17);
        device.m_strPort = "127.0.0.1";
        device.m_connection.ConnectTcp("127.0.0.1", gateways[std::size_t(i)]->Port());
    }
    for (int i = 0; i < kControllers; ++i) {
        CDevice& device = loop.Slot(kGateways + i);
        device.SetKind(2);
        device.m_strPort = FormatText("Com%d", i + 1);
        if (!device.m_connection.OpenCom(u8(i + 1), 115200)) {
            state.SkipWithError("cannot open a simulated controller's port");
            return;
        }
        device.m_connection.m_bConnected = 1;
    }
    if (!loop.RunUntil(
            [&] {
                for (int i = 0; i < kGateways; ++i)
                    if (loop.Slot(i).m_connection.m_bConnected != 1) return false;
                return true;
            },
            60.0)) {
        state.SkipWithError("cannot connect to the simulated gateways");
        return;
    }

    // The longest gap between two turns of the loop, and the shell's recording kept from growing
    // without end.
    std::int64_t longestGapMs = 0;
    auto lastTurn = SteadyClock::now();
    auto tick = shell.pump;
    shell.pump = [&] {
        const auto now = SteadyClock::now();
        longestGapMs = std::max<std::int64_t>(
            longestGapMs, std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTurn).count());
        lastTurn = now;
        if (shell.rows.size() > 1000) shell.Clear(); // the recording of the shell, not the program's
        tick();
    };

    std::atomic<bool> stop{false};
    std::vector<std::thread> notifiers;
    for (auto& gateway : gateways)
        notifiers.emplace_back([&stop, sim = gateway.get()] {
            for (u8 n = 0; !stop; ++n) {
                sim->SendNotification(u8(n % kSimSubnetNodes + 1), n & 1 ? kTagNotPresent : kTagPresent);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });

    const double seconds = SoakSeconds();
    long completed = 0, lost = 0, notifications = 0;
    double startMiB = ResidentMiB(), firstMinuteMiB = 0;
    for (auto _ : state) {
        const auto start = SteadyClock::now();
        auto elapsed = [&] { return std::chrono::duration<double>(SteadyClock::now() - start).count(); };
        for (long round = 0; elapsed() < seconds; ++round) {
            for (int slot = 0; slot < kDeviceSlots; ++slot) {
                CDevice& device = loop.Slot(slot);
                const u8 node = slot < kGateways ? u8(round % kSimSubnetNodes + 1) : kControllerNodeAddress;
                device.m_connection.GetControllerInputs(node);
                if (device.m_aNodes[node].m_bResponding)
                    ++completed;
                else
                    ++lost;
            }
            // The simulators record every frame for tests; here that record is not the program's.
            if (round % 100 == 0) {
                for (auto& gateway : gateways)
                    gateway->ForgetTraffic();
                for (auto& controller : controllers)
                    controller->ForgetTraffic();
            }
            if (firstMinuteMiB == 0 && elapsed() >= std::min(60.0, seconds / 2))
                firstMinuteMiB = ResidentMiB();
        }
        state.SetIterationTime(elapsed());
    }
    stop = true;
    for (auto& thread : notifiers)
        thread.join();
    for (int i = 0; i < kGateways; ++i)
        for (const CNode& node : loop.Slot(i).m_aNodes)
            notifications += node.m_nNotificationCount;

    const double endMiB = ResidentMiB();
    state.counters["replies_lost"] = double(lost);
    state.counters["commands_per_s"] = double(completed) / seconds;
    state.counters["notifications"] = double(notifications);
    state.counters["rss_start_MiB"] = startMiB;
    state.counters["rss_first_minute_MiB"] = firstMinuteMiB;
    state.counters["rss_end_MiB"] = endMiB;
    state.counters["rss_growth_after_first_minute_MiB"] = endMiB - firstMinuteMiB;
    state.counters["longest_stall_ms"] = double(longestGapMs);
}
BENCHMARK(BM_Soak)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
