// Replies to the controller's service commands (software download, sector keys, flash, network
// address, Bluetooth, register image) and the text lines a controller sends on its own.

#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/direct_replies.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <algorithm>

namespace {

constexpr u32 kIpAddressReplySize = 8; // address, then mask, first octet first
constexpr u32 kBluetoothConfigurationSize = 3;
// A text line that starts with this character is for the maintenance level only.
constexpr u8 kMaintenanceLineMark = '*';

const char kIpAddressNotReady[] =
    "The IP address returned for this reader is 0.0.0.0 - this most likely means that the Ethernet "
    "module of the controller has not finished powering up. If the controller has just been turned on, "
    "please wait another 15 seconds and try again.";

// The update procedures wait while the begin flag is 1 and then read the block flag.
void AcknowledgeDownload(CNode& node) {
    node.m_bDownloadBeginAck = 0;
    node.m_bDownloadBlockAck = 1;
}

} // namespace

bool ApplyDirectServiceReply(TagReply& reply, const DirectReplyForm& form) {
    CNode& node = reply.node;
    CDeviceConnection* connection = reply.connection;
    const PacketData& d = reply.data;
    const char* name = reply.commandName.GetString();

    auto logComplete = [&] {
        reply.message.Format("%s Complete", name);
        reply.LogResponse();
    };
    // A reply without the bytes its handler stores is reported in place of its Response entry; the
    // node and the connection keep what they held, and the frame still ends the wait.
    auto tooShort = [&](u32 need) {
        if (d.Has(need)) return false;
        reply.LogDetail(
            FormatText("Invalid %s reply received (%d bytes, needs %d)", name, int(d.Count()), int(need)));
        return true;
    };

    switch (reply.opcode) {
    case 0xA0: // Download Software: one entry per block only when asked for
        if (App().m_bSlowDownload) logComplete();
        AcknowledgeDownload(node);
        return true;

    case 0xA2: // Finalize Update
        logComplete();
        AcknowledgeDownload(node);
        return true;

    case 0xA4:   // Load Mifare Key
    case 0xA5: { // Test Mifare Key
        // Whatever the reply echoes of the key stays out of the log: its entry has no raw bytes.
        reply.message.Format("%s Complete", name);
        reply.LogEntry(LOG_RESPONSE, false);
        return true;
    }

    case 0xF3: // Invalidate Software
    case 0xA6: // Read Flash
    case 0xA7: // Set IP Address
        logComplete();
        return true;

    case 0xA8: { // Get IP Address
        if (!form.storesIpAddress) {
            logComplete();
            return true;
        }
        if (tooShort(kIpAddressReplySize)) return true;
        reply.message.Format("%s Complete", name);
        if (connection) {
            d.CopyTo(0, connection->m_aIpAddress, sizeof connection->m_aIpAddress);
            d.CopyTo(4, connection->m_aSubnetMask, sizeof connection->m_aSubnetMask);
        }
        reply.LogResponse();
        // The box runs a modal loop: later replies are dispatched before this one ends.
        if (d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0) Shell().MessageBox(kIpAddressNotReady, MB_OK);
        return true;
    }

    case 0x78: // Get Bluetooth Configuration
        if (tooShort(kBluetoothConfigurationSize)) return true;
        node.m_wBluetoothPowerOffTimeout = d.Word(0);
        node.m_bBluetoothPacketProtocol = d[2] != 0 ? 1 : 0;
        reply.message.Format("%s Complete (Poweroff Timeout=%d Seconds,Packet Protocol=%s)", name,
                             node.m_wBluetoothPowerOffTimeout,
                             node.m_bBluetoothPacketProtocol ? "Yes" : "No");
        reply.LogResponse();
        return true;

    case 0xDC: // Save Register Value(s)
    case 0xDD: // Restore Default Register Values
        logComplete();
        App().m_bRegisterImageReceived = 1; // the register page shows the image again
        return true;

    case 0xEE: { // Custom String: a line of text the controller sends unasked; it answers no command
        reply.message = "String Received :";
        for (u32 i = 0; i < d.Count(); ++i)
            reply.message += d[i] >= 0x20 ? char(d[i]) : ' ';
        // Lines marked for the maintenance level reach only the log file at the normal level.
        if (!App().m_bMaintenance && d[0] == kMaintenanceLineMark) App().m_bSuppressLogRow = 1;
        reply.LogResponse();
        App().m_bSuppressLogRow = 0;
        return true;
    }

    default: return false;
    }
}

bool CZelProtocol::HandleServiceReply(ZelReply& reply) {
    ZelTagReply serviceReply(*this, reply);
    return ApplyDirectServiceReply(serviceReply, kDirectReplyForm);
}
