// Replies of a gateway or hub software update and of the download mode that a controller update
// behind a gateway runs in: they set the flags the update procedures wait on.

#include "netproto/ruv_protocol.h"

#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"

bool CRuvProtocol::HandleGatewayDownloadReply(RuvReply& reply) {
    CNode& node = reply.node;
    switch (reply.opcode) {
    case 0x73: // Start Download
    case 0x74: // Download Software: logged even without the slow-download switch
    case 0x75: // Finalize Update
        m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
        LogResponse(reply);
        if (reply.opcode == 0x73) node.m_bDownloadBeginAck = 1;
        if (reply.opcode == 0x74) node.m_bDownloadBlockAck = 1;
        return true;

    case 0x76: // Begin Download Mode: marks the whole connection
        if (m_pConnection) m_pConnection->m_bDownloadMode = 1;
        m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
        LogResponse(reply);
        return true;

    case 0x77: // End Download Mode
        if (m_pConnection) m_pConnection->m_bDownloadMode = 0;
        m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
        LogResponse(reply);
        if (CDevice* device = reply.device)
            for (int address = 1; address <= kGatewayNodeAddress; ++address)
                device->m_aNodes[address].m_bDownloadBeginAck = 0;
        return true;

    default: return false;
    }
}
