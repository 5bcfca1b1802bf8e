#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/direct_replies.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <algorithm>

namespace {

// Opcode 0xFF with exactly one data byte is an error reply; with any other count it is the
// inventory statistics that end a multi-tag command.
constexpr u32 kErrorReplySize = 1;

constexpr u8 kFirstTagErrorCode = 0x04;
constexpr u8 kLastTagErrorCode = 0x08;
constexpr u8 kTagNotFoundCode = 0x07;
constexpr u8 kNoTagCode = 0x08;
// Not treated as an error: the command that waits for its reply goes on waiting.
constexpr u8 kNotAnErrorCode = 0x27;

void ApplyErrorReply(TagReply& reply) {
    CNode& node = reply.node;
    const u8 code = reply.data[0];

    // The waits end on the error flag whatever opcode they wait for.
    node.m_bResponse = 1;
    node.m_bError = 1;
    ++node.m_nErrorCount;
    node.m_timeLastError = reply.dequeueTime;

    if (code == kNotAnErrorCode) {
        node.m_bError = 0;
        --node.m_nErrorCount;
        return;
    }

    if (code >= kFirstTagErrorCode && code <= kLastTagErrorCode && App().m_bSoundOn)
        Shell().PlaySound(SoundId::ReadWriteError);

    CString message;
    if (code == kTagNotFoundCode || code == kNoTagCode) {
        message = "Tag Not Found";
        node.m_bTagNotFound = 1; // ends the multi-tag command as the statistics would
    } else {
        CString name;
        if (CZelProtocol::GetErrorName(code, name))
            message.Format("%s Error", name.GetString());
        else
            message.Format("Error Code %02X", code);
    }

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
