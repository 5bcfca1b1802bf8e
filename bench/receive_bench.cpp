// The direct engine's receive path with queueing, as a ratio to a plain copy of the same bytes.
#include "bench/bench_ratio.h"
#include "link/device.h"
#include "tests/support/frames.h"

#include <cstring>
#include <memory>

namespace {

// Builds 64 frames whose payloads grow from 16 bytes (i = 0) to 79 (i = 63), then times receiving
// and dequeuing them against a memcpy of the same stream. Both sides reuse buffers made before the
// loop.
std::vector<u8> ReplyStream() {
    std::vector<u8> stream;
    for (int i = 0; i < 64; ++i) {
        auto frame = ZelFrameOf(0x05, std::vector<u8>(std::size_t(16 + i), u8(i)));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    return stream;
}

void BM_ZelReceiveAndQueueVsCopy(benchmark::State& state) {
    auto device = std::make_unique<CDevice>();
    device->SetKind(2);
    CZelProtocol& zel = device->m_connection.m_zel;
    const std::vector<u8> stream = ReplyStream();
    std::vector<u8> target(stream.size());
    RunRatio(
        state,
        [&] {
            for (u8 byte : stream)
                zel.ReceiveChar(byte);
            // Drained within the step, so that the next iteration starts with an empty queue.
            while (zel.GetPacket()) {
            }
        },
        [&] {
            // ClobberMemory makes the compiler treat the copied bytes as used, so it can't drop
            // the memcpy.
            std::memcpy(target.data(), stream.data(), stream.size());
            benchmark::ClobberMemory();
        });
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(stream.size()));
}
BENCHMARK(BM_ZelReceiveAndQueueVsCopy);

} // namespace
