// Replies to the commands that act on a gateway or hub and its subnet as a whole. Most only confirm
// the command; the Initialize acknowledgement reads the gateway again and asks for a power cycle.

#include "netproto/ruv_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"

namespace {

constexpr u8 kDefaultSubnetBaud = 0;
constexpr u8 kGetLastError = 0;

// The kind the texts name: the device that answered, which is the one that was reinitialized.
CString ShortKindName(const RuvReply& reply) {
    if (reply.device) return reply.device->m_strShortKindName;
    if (g_pCurrentDevice) return g_pCurrentDevice->m_strShortKindName;
    return reply.node.m_strShortKindName;
}

} // namespace

bool CRuvProtocol::HandleGatewayControlReply(RuvReply& reply) {
    const char* name = reply.commandName.GetString();
    switch (reply.opcode) {
    case 0x60: { // Initialize
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        // Taken now: the re-reads below pump, and nested dispatches rewrite the log columns.
        const CString kind = ShortKindName(reply);
        const u8 address = reply.nodeAddress;
        if (CDeviceConnection* connection = m_pConnection) {
            connection->SetSubnetBaudRate(kDefaultSubnetBaud);
            connection->GetSoftwareVersion();
            connection->GetName();
            connection->GetDipswitchSettings();
            connection->GetTime();
            connection->GetClearErrorInfo(kGetLastError);
            connection->GetSubnetBaudRate();
        }
        // The subnet records were set inactive when Initialize went out: the tree drops them, and
        // the pages show what was read again (the subnet speed's reply refreshes nothing).
        Shell().RebuildTree();
        Shell().RefreshPages(&reply.node);
        Shell().MessageBox(FormatText(
            "The %s and RFID controller configurations have been reinitialized. Please cycle power to the "
            "entire network, including RFID controllers, to ensure that the %s and all controllers are "
            "initialized correctly. \n\nThe first power-up may take a several minutes to complete all "
            "configurations.",
            kind.GetString(), kind.GetString()));
        LogMiscInfo(address,
                    FormatText("# %s and all controller configurations defaulted", kind.GetString()));
        return true;
    }

    case 0x61: // Reset
        m_strLogMessage = "Resetting...";
        LogResponse(reply);
        return true;

    case 0x78: // Set IP Address: the flags the dispatcher set are all it leaves
        return true;

    case 0x62: // Initialize All Controllers
    case 0x63: // Delete All Controller Macros
    case 0x70: // Start Subnet
    case 0x71: // Move Controller
    case 0x72: // Reinitialize Subnet
    case 0x79: // Clear Pending Responses
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        return true;

    default: return false;
    }
}
