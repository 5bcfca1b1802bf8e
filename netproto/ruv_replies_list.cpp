#include "netproto/ruv_protocol.h"

#include <algorithm>

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"

namespace {

constexpr u8 kOpcodeGetControllerList = 0x13;
constexpr u8 kListedNodes = 16; // one status byte per subnet address 1..16

// A record that was never set up gets the owner, address and label a subnet controller needs before
// its re-reads are logged and the tree shows it.
void PrepareListedNode(CNode& node, CDevice* device, u8 address) {
    if (node.m_nKind != kNodeKindAbsent) return;
    node.Init(device, address, kNodeKindBehindGateway, "RFID Controller", "RFID Controller",
              FormatText("Node %d", address), LINK_SUBNET, PROTOCOL_NETWORK);
}

} // namespace

bool CRuvProtocol::HandleControllerListReply(RuvReply& reply) {
    if (reply.opcode != kOpcodeGetControllerList) return false;

    // The entry goes first: the re-reads below overwrite the log columns.
    m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
    LogResponse(reply);

    CDeviceConnection* connection = m_pConnection;
    if (CDevice* device = reply.device) {
        // Kinds that need it keep the list command's own wait mode, so each re-read waits.
        if (connection && !device->NeedsRereadWait()) connection->m_nWaitMode = WAIT_NONE;
        // A shorter list changes only the nodes it covers.
        const u8 listed = u8(std::min<u32>(kListedNodes, reply.data.Count()));
        for (u8 address = 1; address <= listed; ++address) {
            const u8 status = reply.data[address - 1u];
            CNode& node = device->m_aNodes[address];
            if (status != 0) PrepareListedNode(node, device, address);
            node.m_nStatus = status;
            if (status == 0) continue;
            node.m_nKind = kNodeKindBehindGateway;
            node.m_bIdentifying = 1;
            GetControllerName(address);
            GetControllerConfiguration(address);
            GetControllerInfo(address);
            GetTriggers(address);
            GetMacroList(address);
        }
    }
    if (connection) connection->m_nWaitMode = WAIT_RESPONSE;

    Shell().RebuildTree();
    if (App().m_bSoundOn) Shell().PlaySound(SoundId::Wave242);
    Shell().RefreshPages(&reply.node);
    return true;
}
