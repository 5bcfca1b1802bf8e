#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/node.h"
#include "link/reply_records.h"
#include "link/shell_services.h"

#include <algorithm>

namespace {

// Opcode 0xFF with exactly one data byte is an error reply; with any other count it is the
// inventory statistics that end a multi-tag command.
constexpr u32 kErrorReplySize = 1;

// Not treated as an error: the command that waits for its reply goes on waiting.
constexpr u8 kNotAnErrorCode = 0x27;

void ApplyErrorReply(CZelProtocol& engine, const ZelReply& reply) {
    CNode& node = reply.node;
    const u8 code = reply.data[0];

    // The waits end on the error flag whatever opcode they wait for.
    NoteErrorReply(node, reply.dequeueTime);

    if (code == kNotAnErrorCode) {
        node.m_bError = 0;
        --node.m_nErrorCount;
        return;
    }

    const CString message = ErrorCodeMessage(node, code, &CZelProtocol::GetErrorName);
    engine.m_strLogMessage = message;
    Shell().AddEntry(LOG_ERROR, engine.m_strLogDate, engine.m_strLogTime, engine.m_strLogDevice,
                     engine.m_strLogPort, engine.m_strLogNode, engine.m_strLogMessage, engine.m_strLogTagData,
                     reply.packet.m_aFrame,
                     u16(std::min<u32>(reply.packet.m_nFrameLength, kFrameBufferSize)));
    node.m_strLastError = message;
}

} // namespace

bool CZelProtocol::HandleErrorReply(ZelReply& reply) {
    if (reply.opcode != ZelFrame::kErrorOpcode) return false;
    if (reply.data.Count() == kErrorReplySize) {
        ApplyErrorReply(*this, reply);
    } else {
        ZelTagReply statistics(*this, reply);
        ApplyInventoryStatistics(statistics);
    }
    return true;
}
