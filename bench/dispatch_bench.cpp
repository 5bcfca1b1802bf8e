// Replies applied through the direct engine's receive path and dispatcher, as a ratio to the
// receive path alone.
#include "bench/bench_ratio.h"
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <memory>

namespace {

// Feeds one prebuilt stream of replies, byte by byte, to the same CZelProtocol twice per
// iteration. The step then empties the queue through ProcessNextPacket, the reference through
// GetPacket, so the ratio shows what dispatching adds. Both must leave the queue empty, because
// each starts from the state the other left.
constexpr int kRepliesPerRound = 100;

std::vector<u8> InputsReplies() {
    std::vector<u8> stream;
    for (int i = 0; i < kRepliesPerRound; ++i) {
        auto frame = ZelFrameOf(0x11, {u8(i)});
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

void BM_ZelDispatchVsReceive(benchmark::State& state) {
    RecordingShell shell;
    auto device = std::make_unique<CDevice>();
    device->SetKind(2);
    CZelProtocol& zel = device->m_connection.m_zel;
    const std::vector<u8> stream = InputsReplies();
    RunRatio(
        state,
        [&] {
            for (u8 byte : stream)
                zel.ReceiveChar(byte);
            while (zel.m_nQueued)
                zel.ProcessNextPacket();
            // Cleared every round so that the recorded entries don't pile up over the iterations;
            // this cost counts towards the step.
            shell.rows.clear();
            shell.statusUpdates.clear();
            shell.refreshedPages.clear();
        },
        [&] {
            for (u8 byte : stream)
                zel.ReceiveChar(byte);
            while (zel.GetPacket()) {
            }
        });
    state.SetItemsProcessed(std::int64_t(state.iterations()) * kRepliesPerRound);
}
BENCHMARK(BM_ZelDispatchVsReceive);

} // namespace
