// The network engine: receive path as a ratio to a plain copy, and replies applied through the
// receive path and dispatcher as a ratio to the receive path alone.
#include "bench/bench_ratio.h"
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <cstring>
#include <memory>

namespace {

constexpr int kRepliesPerRound = 100;

std::vector<u8> ControllerReplies() {
    std::vector<u8> stream;
    for (int i = 0; i < kRepliesPerRound; ++i) {
        // Get Controller Inputs replies from subnet nodes 1..16, stamped with the gateway's time.
        auto frame = RuvReplyOf(0xAA, 0x3B, u8(1 + i % 16), {u8(i), 0x00}, {12, 18, 23, 59, 1});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

std::unique_ptr<CDevice> Gateway() {
    auto device = std::make_unique<CDevice>();
    device->SetKind(17);
    return device;
}

void BM_RuvReceiveAndQueueVsCopy(benchmark::State& state) {
    auto device = Gateway();
    CRuvProtocol& ruv = device->m_connection.m_ruv;
    const std::vector<u8> stream = ControllerReplies();
    std::vector<u8> target(stream.size());
    RunRatio(
        state,
        [&] {
            for (u8 byte : stream)
                ruv.ReceiveChar(byte);
            while (ruv.GetPacket()) {
            }
        },
        [&] {
            std::memcpy(target.data(), stream.data(), stream.size());
            benchmark::ClobberMemory();
        });
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_RuvReceiveAndQueueVsCopy);

void BM_RuvDispatchVsReceive(benchmark::State& state) {
    RecordingShell shell;
    auto device = Gateway();
    CRuvProtocol& ruv = device->m_connection.m_ruv;
    const std::vector<u8> stream = ControllerReplies();
    RunRatio(
        state,
        [&] {
            for (u8 byte : stream)
                ruv.ReceiveChar(byte);
            while (ruv.m_nQueued)
                ruv.ProcessNextPacket();
            shell.Clear();
        },
        [&] {
            for (u8 byte : stream)
                ruv.ReceiveChar(byte);
            while (ruv.GetPacket()) {
            }
        });
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kRepliesPerRound);
}
BENCHMARK(BM_RuvDispatchVsReceive);

} // namespace
