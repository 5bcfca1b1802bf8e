// Direct replies of the UHF reader: its radio configuration and the EPC of UHF tags, each EPC of an
// EPC inventory into the node's multi-tag list.

#include "link/zel_protocol.h"

#include "link/multitag_replies.h"

bool CZelProtocol::HandleUhfReply(ZelReply& reply) {
    ZelTagReply tagReply(*this, reply);
    switch (reply.opcode) {
    case 0xC0: // Set UHF Config: the node keeps its settings until they are read back
        m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
        LogResponse(reply);
        return true;
    case 0xC1: // Get UHF Config: logged before the settings change
        m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
        LogResponse(reply);
        ParseUhfConfiguration(reply.packet);
        return true;
    case 0xC2: ApplyEpcReply(tagReply, false); return true;
    case 0xC3: ApplyEpcWriteReply(tagReply); return true;
    case 0xC4: ApplyEpcReply(tagReply, true); return true;
    default: return false;
    }
}
