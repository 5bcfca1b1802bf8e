// Replies applied per second through the direct engine's receive path and dispatcher, against the
// receive path alone in the same run.
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

std::vector<u8> InputsReplies(int count) {
    std::vector<u8> stream;
    for (int i = 0; i < count; ++i) {
        auto frame = ZelFrameOf(0x11, {u8(i)});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

constexpr int kRepliesPerRound = 100;

void BM_ZelReceiveAndDispatch(benchmark::State& state) {
    RecordingShell shell;
    auto device = std::make_unique<CDevice>();
    device->SetKind(2);
    CZelProtocol& zel = device->m_connection.m_zel;
    const std::vector<u8> stream = InputsReplies(kRepliesPerRound);
    for (auto _ : state) {
        for (u8 byte : stream)
            zel.ReceiveChar(byte);
        while (zel.m_nQueued)
            zel.ProcessNextPacket();
        state.PauseTiming();
        shell.Clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kRepliesPerRound);
}
BENCHMARK(BM_ZelReceiveAndDispatch);

void BM_ZelReceiveOnly(benchmark::State& state) {
    auto device = std::make_unique<CDevice>();
    device->SetKind(2);
    CZelProtocol& zel = device->m_connection.m_zel;
    const std::vector<u8> stream = InputsReplies(kRepliesPerRound);
    for (auto _ : state) {
        for (u8 byte : stream)
            zel.ReceiveChar(byte);
        while (zel.GetPacket()) {
        }
    }
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kRepliesPerRound);
}
BENCHMARK(BM_ZelReceiveOnly);

} // namespace
