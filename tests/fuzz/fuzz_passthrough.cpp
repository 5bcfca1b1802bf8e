// Network responses of opcode 0x7A carrying arbitrary direct frames, through the network engine's
// receive state machine and dispatcher. The input is the node setup byte, then records:
//   flags, node, count, count bytes
// With flag bit 0 the bytes are an inner opcode and its data, framed here as a direct frame whose
// LEN fits them (bit 1 adds the end byte, bit 2 puts the LEN one off); without it they are the
// reply data as they stand. Framing here lets most inputs reach the inner reply handlers.
#include "link/app_state.h"
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint8_t kFramed = 0x01;
constexpr std::uint8_t kEndByte = 0x02;
constexpr std::uint8_t kLengthOff = 0x04;
constexpr std::size_t kMaxReplyData = 255; // the network reply's data count is one byte

std::vector<u8> InnerFrame(std::uint8_t flags, const std::uint8_t* bytes, std::size_t count) {
    if (!(flags & kFramed)) return std::vector<u8>(bytes, bytes + count);
    std::vector<u8> frame =
        ZelFrameOf(count ? bytes[0] : 0, std::vector<u8>(bytes + (count ? 1 : 0), bytes + count));
    if (flags & kLengthOff) frame[3] = u8(frame[3] + (flags & 0x08 ? 1 : -1));
    if (!(flags & kEndByte)) frame.pop_back();
    if (frame.size() > kMaxReplyData) frame.resize(kMaxReplyData);
    return frame;
}

} // namespace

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
    shell->demoText.clear();
    shell->demoText.shrink_to_fit();
    shell->sounds.clear();
    shell->sounds.shrink_to_fit();
    shell->demoWindowOpen = true;
    App().m_bSoundOn = 1;
    g_pCurrentDevice = device;
    if (size == 0) return 0;

    // The setup byte: the current node, the controller type (UHF or not), Reduced UIDs, the data
    // display mode and the list entry the pages work on.
    const std::uint8_t setup = data[0];
    g_pCurrentNode = &device->m_aNodes[setup % kNodesPerDevice];
    App().m_bHexDisplay = setup & 0x40 ? 0 : 1;
    for (CNode& node : device->m_aNodes) {
        node.m_config.m_nControllerType = setup & 0x20 ? kControllerTypeUhf : setup % 16;
        node.m_config.m_nOptions2 = setup & 0x80 ? kOption2ReducedUids : 0x00;
        node.m_nTagIndex = u8(setup * 7);
    }

    CRuvProtocol& ruv = device->m_connection.m_ruv;
    std::size_t at = 1;
    while (at + 3 <= size) {
        const std::uint8_t flags = data[at];
        const u8 node = u8(data[at + 1] % kNodesPerDevice);
        const std::size_t count = std::min<std::size_t>(data[at + 2], size - at - 3);
        const std::vector<u8> inner = InnerFrame(flags, data + at + 3, std::min(count, kMaxReplyData));
        at += 3 + count;
        for (u8 byte : RuvReplyOf(RUV_TYPE_RESPONSE, RuvFrame::kPassthroughOpcode, node, inner))
            ruv.ReceiveChar(byte);
        if (ruv.m_nQueued > 200) ruv.ProcessNextPacket();
    }
    while (ruv.m_nQueued)
        ruv.ProcessNextPacket();
    return 0;
}
