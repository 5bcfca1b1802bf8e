// A gateway with 31 subnet nodes that sends notifications at a fixed rate, below and above what the
// dispatcher takes (one packet per 10 ms tick, 100 a second), while the program polls one node with
// Get Controller Inputs. Reported per rate: notifications processed as a share of those sent, by
// the end of the sending and once the line has drained; frames the queue refused; the polled
// command's round trip in ticks; and the longest stall of the event loop (the longest time between
// two service ticks beyond the tick itself).
#include "link/device.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr auto kSending = std::chrono::seconds(2);
constexpr u8 kPolledNode = 1;
// Codes that change a node's record but send nothing: missed poll, tag in and out, has problem and
// healthy again (from a node that was not inactive). Node 31 is where a controller that runs only
// its loader answers, whose healthy notification is answered with a command: it only misses polls.
constexpr u8 kCodes[] = {5, 8, 9, 2, 1};
constexpr u8 kLoaderNode = 31;

// Notes the time of every service tick that the pumps run, inside waits or not.
struct TickWatch {
    SteadyClock::time_point last{};
    double longestGapMs = 0;
    void Tick() {
        const auto now = SteadyClock::now();
        if (last != SteadyClock::time_point{})
            longestGapMs =
                std::max(longestGapMs, std::chrono::duration<double, std::milli>(now - last).count());
        last = now;
    }
};

std::size_t Count(const RecordingShell& shell, u8 kind, const char* detail = nullptr) {
    return std::size_t(std::count_if(shell.rows.begin(), shell.rows.end(), [&](const LoggedRow& row) {
        return row.kind == kind && (!detail || row.detail == detail);
    }));
}

void BM_NotificationFloodWhilePolling(benchmark::State& state) {
    const int rate = int(state.range(0)); // notifications a second
    SimGateway gateway;
    gateway.Update([](SimGatewayState& s) {
        for (u8 n = 1; n <= kSimSubnetNodes; ++n) {
            s.nodes[n].present = true;
            s.nodes[n].status = 4;
        }
    });
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(17);
    device.m_strPort = "127.0.0.1";
    device.m_connection.ConnectTcp("127.0.0.1", gateway.Port());
    if (!loop.RunUntil([&] { return device.m_connection.m_bConnected == 1; }, 30.0)) {
        state.SkipWithError("cannot connect to the simulated gateway");
        return;
    }
    loop.RunUntilSettled([&] { return gateway.ReceivedFrames().size(); });
    // The list covers nodes 1 to 16; the others count as read before, so that a healthy
    // notification from one of them starts no re-read.
    for (u8 n = 1; n <= kSimSubnetNodes; ++n)
        device.m_aNodes[n].m_nStatus = 4;

    TickWatch ticks;
    std::atomic<bool> sending{false};
    std::size_t rowsWhenSendingEnded = 0;
    auto pump = shell.pump;
    shell.pump = [&] {
        const long before = loop.Ticks();
        pump();
        if (loop.Ticks() != before) ticks.Tick();
        if (!sending && rowsWhenSendingEnded == 0) rowsWhenSendingEnded = shell.rows.size();
    };

    for (auto _ : state) {
        shell.Clear();
        ticks = TickWatch{};
        rowsWhenSendingEnded = 0;
        sending = true;
        std::atomic<int> sent{0};
        std::thread sender([&] {
            const auto start = SteadyClock::now();
            const auto period = std::chrono::nanoseconds(1'000'000'000 / rate);
            for (int i = 0; SteadyClock::now() - start < kSending; ++i) {
                std::this_thread::sleep_until(start + period * i);
                const u8 node = u8(1 + i % kSimSubnetNodes);
                if (gateway.SendNotification(node, node == kLoaderNode ? 5 : kCodes[i % std::size(kCodes)]))
                    ++sent;
            }
            sending = false;
        });

        std::vector<long> roundTrips;
        double longestPollMs = 0;
        while (sending) {
            const long before = loop.Ticks();
            const auto pollStart = SteadyClock::now();
            device.m_connection.GetControllerInputs(kPolledNode);
            roundTrips.push_back(loop.Ticks() - before);
            longestPollMs =
                std::max(longestPollMs,
                         std::chrono::duration<double, std::milli>(SteadyClock::now() - pollStart).count());
        }
        sender.join();
        // Drains what the line still holds, through the program's own pump.
        const auto drainStart = SteadyClock::now();
        const char* const refused = "Internal Packet Queue Overflow Error";
        while (Count(shell, LOG_NOTIFICATION) + Count(shell, LOG_DETAIL, refused) <
                   std::size_t(sent.load()) &&
               SteadyClock::now() - drainStart < std::chrono::seconds(60))
            Shell().PumpOneMessage();
        const double drainSeconds = std::chrono::duration<double>(SteadyClock::now() - drainStart).count();

        std::sort(roundTrips.begin(), roundTrips.end());
        const double total = double(std::max(sent.load(), 1));
        if (rowsWhenSendingEnded == 0) rowsWhenSendingEnded = shell.rows.size();
        const auto processedWhileSending =
            std::count_if(shell.rows.begin(), shell.rows.begin() + long(rowsWhenSendingEnded),
                          [](const LoggedRow& row) { return row.kind == LOG_NOTIFICATION; });
        state.counters["sent"] = sent.load();
        state.counters["processed_by_end_of_sending"] = double(processedWhileSending) / total;
        state.counters["processed_after_drain"] = double(Count(shell, LOG_NOTIFICATION)) / total;
        state.counters["refused_and_logged"] =
            double(Count(shell, LOG_DETAIL, "Internal Packet Queue Overflow Error"));
        state.counters["drain_s"] = drainSeconds;
        state.counters["polls"] = double(roundTrips.size());
        state.counters["poll_timeouts"] = double(Count(shell, LOG_TIMEOUT));
        state.counters["poll_ticks_median"] =
            roundTrips.empty() ? 0 : double(roundTrips[roundTrips.size() / 2]);
        state.counters["poll_ticks_max"] = roundTrips.empty() ? 0 : double(roundTrips.back());
        state.counters["poll_ms_max"] = longestPollMs;
        state.counters["longest_stall_ms"] = std::max(0.0, ticks.longestGapMs - double(TestLoop::kTickMs));
    }
}
BENCHMARK(BM_NotificationFloodWhilePolling)
    ->Arg(20)
    ->Arg(50)
    ->Arg(90)
    ->Arg(150)
    ->Arg(300)
    ->Arg(1000)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
