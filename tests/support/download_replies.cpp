#include "tests/support/download_replies.h"

#include "link/app_state.h"

#include <algorithm>
#include <cstring>

namespace {

// A network reply frame: LEN(2) TYPE OPCODE INSTANCE NODE MONTH DAY HOUR MIN SEC DATABYTES DATA.
constexpr std::size_t kRuvType = 2;
constexpr std::size_t kRuvOpcode = 3;
constexpr std::size_t kRuvDataCount = 11;
constexpr std::size_t kRuvData = 12;
constexpr u8 kRuvResponse = 0xAA;
// A direct reply frame: 02 02 LEN(2) OPCODE DATA 03.
constexpr std::size_t kZelOpcode = 4;

} // namespace

void InstallDownloadReplyFlags(RecordingShell& shell, CDevice& device) {
    shell.onRow = [&device](const LoggedRow& row) {
        if (row.kind != LOG_RESPONSE) return;
        CDeviceConnection& connection = device.m_connection;
        const std::vector<u8>& frame = row.raw;
        if (connection.m_nProtocol == PROTOCOL_DIRECT) {
            if (frame.size() <= kZelOpcode) return;
            const u8 opcode = frame[kZelOpcode];
            if (opcode != 0xA0 && opcode != 0xA2) return; // Download Software, Finalize Download
            CNode& node = device.m_aNodes[kControllerNodeAddress];
            node.m_bDownloadBeginAck = 0;
            node.m_bDownloadBlockAck = 1;
            return;
        }
        if (frame.size() <= kRuvDataCount || frame[kRuvType] != kRuvResponse) return;
        CNode& gateway = device.m_aNodes[kGatewayNodeAddress];
        switch (frame[kRuvOpcode]) {
        case 0x73: gateway.m_bDownloadBeginAck = 1; break; // Start Download
        case 0x74: gateway.m_bDownloadBlockAck = 1; break; // Download Software Segment
        case 0x76: connection.m_bDownloadMode = 1; break;  // Begin Download Mode
        case 0x77: connection.m_bDownloadMode = 0; break;  // End Download Mode
        case 0x83: {                                       // Get Configuration Segment
            const std::size_t count = std::min<std::size_t>(frame[kRuvDataCount], frame.size() - kRuvData);
            std::memset(App().m_ConfigBlock, 0, sizeof App().m_ConfigBlock);
            std::memcpy(App().m_ConfigBlock, frame.data() + kRuvData,
                        std::min(count, sizeof App().m_ConfigBlock));
            break;
        }
        default: break;
        }
    };
}
