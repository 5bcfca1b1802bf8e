// Arbitrary bytes into the network engine's receive state machine, dispatcher and record parsers.
#include "link/app_state.h"
#include "link/device.h"
#include "tests/fuzz/fuzz_seeds.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <cstdint>
#include <initializer_list>

namespace {

// Dispatches the oldest packet, then runs the record parsers over it as the reply handlers would.
void DispatchOne(CRuvProtocol& ruv) {
    CProtocolPacket* packet = ruv.m_apPackets[ruv.m_nReadPos];
    ruv.ProcessNextPacket();
    ruv.ParseControllerConfiguration(*packet);
    ruv.ParseControllerInfo(*packet);
    ruv.ParseTriggers(*packet);
    ruv.ParseTrigger(*packet);
    ruv.ParseUhfConfiguration(*packet);
}

using Bytes = std::vector<std::uint8_t>;

Bytes Reply(u8 type, u8 opcode, u8 node, const Bytes& data = {}, const Bytes& stamp = {0, 0, 0, 0, 0}) {
    return RuvReplyOf(type, opcode, node, data, stamp);
}

// A setup byte, then frames: the reply families whose handlers store into the node records,
// notifications of every code, error replies and frames the receiver must refuse.
std::vector<Bytes> Seeds() {
    const Bytes id = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
    const Bytes info = {11, 3, 0, 0, 1, 0,    0xBE, 0xEF, 0x12, 0x34, 0, 0, 0,
                        0,  0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0,    0, 0};
    std::vector<Bytes> seeds;
    auto seed = [&](std::uint8_t setup, std::initializer_list<Bytes> frames) {
        Bytes input{setup};
        for (const Bytes& frame : frames)
            input.insert(input.end(), frame.begin(), frame.end());
        seeds.push_back(input);
    };
    // Tag data: reads, IDs, IDs with data, the list of an inventory, by-ID results, block status.
    seed(0x02, {Reply(0xAA, 0x05, 3, {0x41, 0x42, 0x00}), Reply(0xAA, 0x07, 3, id),
                Reply(0xAA, 0x0E, 3, Concat({id, {0x01, 0x02}})), Reply(0xAA, 0x97, 3, id),
                Reply(0xAA, 0x97, 3, Bytes(14, 0xA0)), Reply(0xAA, 0x92, 3, Concat({id, {0x03}})),
                Reply(0xAA, 0xA5, 3, {0x04}), Reply(0xAA, 0xA6, 3), Reply(0xAA, 0x03, 3, {0x00, 0x01}),
                Reply(0xAA, 0x0D, 3), Reply(0xAA, 0x9E, 3, Concat({id, {0x05}})), Reply(0xAA, 0x08, 3)});
    seed(0x8B, {Reply(0xAA, 0x07, 3, Bytes(12, 0x30)), Reply(0xAA, 0x0E, 3, {0x01, 0x02, 0x03})});
    // Settings, macros, triggers and I/O; the information of a UHF reader being identified.
    seed(0x63,
         {Reply(0xAA, 0x38, 4, info), Reply(0xAA, 0x39, 4, Bytes(128, 0x01)),
          Reply(0xAA, 0x3A, 4, Bytes(16, 0x02), {3, 0, 0, 0, 0}),
          Reply(0xAA, 0x3A, 4, Bytes(16, 0x02), {9, 0, 0, 0, 0}),
          Reply(0xAA, 0x3D, 4, {'A', 0, 'B'}, {3, 0, 0, 0, 0}), Reply(0xAA, 0x3D, 4, {'C'}, {0, 0, 0, 0, 0}),
          Reply(0xAA, 0x3D, 4, {'D'}, {0xFF, 0, 0, 0, 0}), Reply(0xAA, 0x40, 4), Reply(0xAA, 0x46, 4),
          Reply(0xAA, 0x54, 4), Reply(0xAA, 0x3B, 4, {0x0A}), Reply(0xAA, 0x3C, 4), Reply(0xAA, 0x4C, 4)});
    // Notifications of every code, from subnet nodes, the loader address, the hub and no node.
    for (u8 node : {0, 1, 5, 16, 17, 31, 32}) {
        Bytes input{0x45};
        for (u8 code = 0; code <= 14; ++code) {
            const Bytes frame = Reply(0xFE, code, node, code >= 10 ? Bytes{u8(code - 9)} : Bytes{});
            input.insert(input.end(), frame.begin(), frame.end());
        }
        seeds.push_back(input);
    }
    seed(0x45, {Reply(0xFE, 4, 6), Reply(0xFE, 1, 6), Reply(0xFE, 4, 6), Reply(0xFE, 1, 6),
                Reply(0xFE, 10, 32, {0x00}), Reply(0xFE, 12, 32, {0x11}), Reply(0xFE, 13, 32)});
    // Error replies: tag failures, named and unnamed codes, none at all.
    seed(0x02, {Reply(0xFF, 0x05, 2, {0x05}), Reply(0xFF, 0x07, 2, {0x07}), Reply(0xFF, 0x07, 2, {0x08}),
                Reply(0xFF, 0x3B, 2, {0x21}), Reply(0xFF, 0x3B, 2, {0x99}), Reply(0xFF, 0x3B, 2)});
    // Frames to refuse: a type of no reply, a node past the records, a length past the buffer, a
    // prefix flood; then a frame that must still be understood.
    seed(0x00, {Reply(0x55, 0x3B, 2, {0x01}),
                Reply(0xAA, 0x3B, 40, {0x01}),
                {0x04, 0x80, 0xAA, 0x05},
                {0xFF, 0x05, 0xFF, 0x05, 0xFF, 0x21},
                Reply(0xFE, 5, 2)});
    return seeds;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    WriteFuzzSeeds("fuzz_ruv_engine", Seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RecordingShell* shell = new RecordingShell();
    static CDevice* device = [] {
        auto* d = new CDevice();
        d->SetKind(17);
        d->m_connection.m_nTransport = 0; // nothing written, nothing waited for
        return d;
    }();
    shell->Clear();
    shell->rows.shrink_to_fit();
    g_pCurrentDevice = device;
    // The first byte picks the node setup the replies are judged by, and whether the connection
    // is up (a healthy node is then read again) and the nodes are being identified.
    if (size) {
        g_pCurrentNode = &device->m_aNodes[data[0] % kNodesPerDevice];
        device->m_connection.m_bConnected = data[0] & 0x40 ? 1 : 0;
        for (CNode& node : device->m_aNodes) {
            node.m_config.m_nControllerType = data[0] % 16;
            node.m_config.m_nOptions2 = data[0] & 0x80 ? 0x01 : 0x00;
            node.m_bIdentifying = data[0] & 0x20 ? 1 : 0;
            node.m_nTagIndex = data[0];
            node.m_nMacroInProgress = data[0] % 10;
            node.m_nTriggerInProgress = (data[0] >> 4) % 10;
        }
    }
    CRuvProtocol& ruv = device->m_connection.m_ruv;
    for (std::size_t i = 1; i < size; ++i) {
        ruv.ReceiveChar(data[i]);
        if (ruv.m_nQueued > 200) DispatchOne(ruv);
    }
    while (ruv.m_nQueued)
        DispatchOne(ruv);
    return 0;
}
