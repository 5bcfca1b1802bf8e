// Replies to the maintenance commands of gateways, hubs and network controllers: inactive-ID
// scanning, the reader chip's register image, the configuration image in 128-byte segments, the
// test opcode, Start Host Bus, the UHF settings, and the text a controller sends on its own.

#include "netproto/ruv_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <cstring>

namespace {

constexpr u32 kConfigSegmentSize = sizeof(CAppState::m_ConfigBlock);
constexpr u8 kFirstPrintable = 0x20;

// The segment replies carry their block number, big-endian, in the header's month and day bytes.
u16 SegmentNumber(const CProtocolPacket& packet) {
    return u16(packet.m_aTimestamp[0] << 8 | packet.m_aTimestamp[1]);
}

bool IsOpen(const CDeviceConnection& connection) {
    return connection.m_bConnected || connection.m_bComOpen || connection.m_socket.IsOpen();
}

} // namespace

bool CRuvProtocol::HandleMaintenanceReply(RuvReply& reply) {
    const PacketData& d = reply.data;
    const char* name = reply.commandName.GetString();
    auto logComplete = [&] {
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
    };

    switch (reply.opcode) {
    case 0x7B: // Set Inactive ID Scanning Mode
    case 0x80: // Start Configuration Download
    case 0x82: // Finalize Configuration
    case 0x84: // Test Opcode
    case 0xC0: // Set UHF Configuration
        logComplete();
        return true;

    case 0x7C: // Get Registers
        if (!d.Has(kRegisterWindowSize)) {
            // Registers the reply does not carry would be taken from nothing: keep the image whole.
            LogDetail(reply, FormatText("Invalid %s reply received (%d bytes, needs %d)", name,
                                        int(d.Count()), int(kRegisterWindowSize)));
            return true;
        }
        logComplete();
        reply.node.StoreRegisterWindow(d);
        App().m_bRegisterImageReceived = 1;
        return true;

    case 0x7D: // Set Registers
    case 0x7E: // Save Register Value(s)
    case 0x7F: // Restore Default Registers Values
        logComplete();
        App().m_bRegisterImageReceived = 1;
        return true;

    case 0x81: // Download Configuration Segment
        m_strLogMessage.Format("%s Complete (Block=%d)", name, int(SegmentNumber(reply.packet)));
        LogResponse(reply);
        return true;

    case 0x83: { // Get Configuration Segment
        const u16 block = SegmentNumber(reply.packet);
        if (!m_bConfigBlockPending || block != m_nConfigBlockRequested) {
            // A late answer to an earlier request, or one nobody asked for: storing it would put
            // another segment's bytes in the image, and it must not end the wait of the one asked for.
            LogDetail(reply, m_bConfigBlockPending
                                 ? FormatText("%s reply for block %d ignored (block %d requested)", name,
                                              int(block), int(m_nConfigBlockRequested))
                                 : FormatText("%s reply for block %d ignored (no block requested)", name,
                                              int(block)));
            reply.node.m_bResponse = 0;
            reply.endCall = true;
            return true;
        }
        m_strLogMessage.Format("%s Complete (Block=%d)", name, int(block));
        LogResponse(reply);
        if (!d.Has(kConfigSegmentSize))
            LogDetail(reply, FormatText("%s reply carries %d of %d bytes; the rest of block %d is zero", name,
                                        int(d.Count()), int(kConfigSegmentSize), int(block)));
        d.CopyTo(0, App().m_ConfigBlock, kConfigSegmentSize);
        App().m_bConfigBlockReceived = 1;
        m_bConfigBlockPending = 0;
        return true;
    }

    case 0x85: // Start Host Bus: the gateway leaves the line to the host bus
        logComplete();
        // Only the connection that answered is closed, and only once: a repeated reply, or one
        // still queued after the close, finds it closed already.
        if (m_pConnection && IsOpen(*m_pConnection)) {
            LogMiscInfo(reply.nodeAddress, "Serial Com Discontinued");
            m_pConnection->Disconnect();
        }
        return true;

    case 0xC1: // Get UHF Configuration
        logComplete();
        ParseUhfConfiguration(reply.packet);
        return true;

    case 0xEE: { // Custom String: a text the controller sent on its own
        CString text = "String Received :";
        for (u32 i = 0; i < d.Count(); ++i)
            text += d[i] < kFirstPrintable ? ' ' : char(d[i]);
        m_strLogMessage = text;
        LogResponse(reply);
        if (App().m_bSoundOn) Shell().PlaySound(SoundId::TagRead);
        return true;
    }

    default: return false;
    }
}
