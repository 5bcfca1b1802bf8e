#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/direct_replies.h"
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

void ApplyErrorReply(TagReply& reply) {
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
    reply.message = message;
    reply.LogEntry(LOG_ERROR, true);
    node.m_strLastError = message;
}

} // namespace

bool ApplyDirectErrorReply(TagReply& reply) {
    if (reply.opcode != ZelFrame::kErrorOpcode) return false;
    if (reply.data.Count() == kErrorReplySize)
        ApplyErrorReply(reply);
    else
        ApplyInventoryStatistics(reply);
    return true;
}

bool CZelProtocol::HandleErrorReply(ZelReply& reply) {
    ZelTagReply errorReply(*this, reply);
    return ApplyDirectErrorReply(errorReply);
}
