// Error replies of gateways, hubs and network controllers, and packets of a type the protocol does
// not have.

#include "netproto/ruv_protocol.h"

#include "link/node.h"
#include "link/reply_records.h"
#include "link/shell_services.h"

void CRuvProtocol::HandleErrorReply(RuvReply& reply) {
    CNode& node = reply.node;
    // The waits end on the error flag whatever opcode they wait for; the last opcode stays.
    NoteErrorReply(node, reply.dequeueTime);
    // A reply without its code reads as code 0, which has no name.
    const u8 code = reply.data[0];
    m_strLogMessage = ErrorCodeMessage(node, code, &CRuvProtocol::GetErrorName);
    LogReplyEntry(LOG_ERROR, reply);
    node.m_strLastError = m_strLogMessage;
    if (!reply.data.Has(1)) LogDetail(reply.nodeAddress, "Error reply without an error code");
}

void CRuvProtocol::HandleMalformedPacket(RuvReply& reply) {
    m_strLogMessage = "Badly formed RUV Response!";
    LogResponse(reply);
}
