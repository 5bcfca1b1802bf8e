// Replies of one controller's inputs and outputs; the outputs command also carries a UHF reader's
// radio power, whose acknowledgement is logged under its own text.

#include "netproto/ruv_protocol.h"

#include "link/data_text.h"
#include "link/node.h"
#include "link/reply_records.h"

bool CRuvProtocol::HandleControllerIoReply(RuvReply& reply) {
    CNode& node = reply.node;
    const char* name = reply.commandName.GetString();

    switch (reply.opcode) {
    case 0x3B:   // Get Controller Inputs
    case 0x3C: { // Get Controller Outputs
        // A reply without its byte leaves the field as it was; the frame still ends the wait.
        if (!reply.data.Has(1)) {
            LogDetail(reply.nodeAddress, FormatText("Invalid %s reply received (0 bytes, needs 1)", name));
            return true;
        }
        u16& field = reply.opcode == 0x3B ? node.m_nInputs : node.m_nOutputs;
        field = reply.data[0];
        m_strLogMessage.Format("%s Complete (Data=%02X)", name, unsigned(field));
        LogResponse(reply);
        return true;
    }

    case 0x4C: // Set Controller Outputs
        m_strLogMessage = OutputsAcknowledgement(reply.commandName);
        LogResponse(reply);
        return true;

    default: return false;
    }
}
