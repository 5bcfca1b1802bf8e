// Direct replies of the multi-tag commands: one reply per tag, each carrying the tag's ID, that
// fill the node's multi-tag list; the single-tag replies of the multi-tag pages; Tag Left.

#include "link/zel_protocol.h"

#include "link/data_text.h"
#include "link/direct_replies.h"
#include "link/multitag_replies.h"
#include "link/node.h"

#include <algorithm>

namespace {

constexpr u8 kOpcodeBlockStatusAll = 0x80;
constexpr u8 kOpcodeTagLeft = 0x8F;
constexpr u8 kOpcodeEasAlarm = 0xB3;
constexpr u8 kOpcodeEasAlarmAll = 0xB7;
constexpr u8 kOpcodeGetInfoById = 0xBC;
constexpr u8 kOpcodeGetInfoAll = 0xBD;

// The operation a per-tag write reply reports; null for an opcode of no such reply.
const char* WriteOperationOf(u8 opcode) {
    switch (opcode) {
    case 0x81: return "Lock Blocks";
    case 0x84: return "Fill";
    case 0x86: return "Write";
    case 0xB4: return "Set EAS";
    case 0xB5: return "Clear EAS";
    case 0xB6: return "Lock EAS";
    case 0xBA: return "Write AFI";
    case 0xBB: return "Lock AFI";
    default: return nullptr;
    }
}

// Tag Get Info By ID changes only the page's entry; Tag Get Info ALL adds an entry per tag.
void ApplyTagInfoReply(TagReply& reply, bool all) {
    CNode& node = reply.node;
    CString fields;
    if (!reply.data.Has(reply.idLength) || !FormatTagInfoFields(reply.data, fields)) {
        reply.LogDetail(FormatText("Incomplete %s reply (%d bytes): nothing stored",
                                   reply.commandName.GetString(), int(reply.data.Count())));
        return;
    }
    reply.message.Format("Tag ID:%s Info: ", reply.tagIdText.GetString());
    PlayTagReadSound();
    reply.message += fields;
    const CString dataText = FormatTagData(reply.data, reply.idLength, reply.data.Count() - reply.idLength);
    reply.tagData = reply.tagIdText;
    reply.LogResponse();
    if (!all) {
        if (CString* result = ResultOfCurrentEntry(node, node.m_multitag.m_aReadResult)) *result = dataText;
        return;
    }
    const u8 entry = AppendMultitagEntry(reply, reply.idLength);
    if (entry != CNode::kNoTagEntry) node.m_multitag.m_aReadResult[entry] = dataText;
    RecordTagRead(node, dataText, reply.dequeueTime);
}

} // namespace

bool ApplyDirectMultitagReply(TagReply& reply, const DirectReplyForm& form) {
    if (const char* operation = WriteOperationOf(reply.opcode)) {
        ApplyMultitagWriteReply(reply, operation);
        return true;
    }
    switch (reply.opcode) {
    case kOpcodeBlockStatusAll: ApplyBlockStatusAllReply(reply); return true;
    case kOpcodeTagLeft:
        ApplyTagLeftReply(reply);
        if (form.tagLeftRemovesEntry && reply.data.Has(reply.idLength)) {
            u8 id[kTagIdMaxLength] = {};
            reply.data.CopyTo(0, id, std::min<u32>(reply.idLength, kTagIdMaxLength));
            reply.node.RemoveTagId(reply.idLength, id);
        }
        return true;
    case kOpcodeEasAlarm: ApplyEasAlarmReply(reply); return true;
    case kOpcodeEasAlarmAll: ApplyEasAlarmAllReply(reply); return true;
    case kOpcodeGetInfoById: ApplyTagInfoReply(reply, false); return true;
    case kOpcodeGetInfoAll: ApplyTagInfoReply(reply, true); return true;
    default: return false;
    }
}

bool CZelProtocol::HandleMultitagReply(ZelReply& reply) {
    ZelTagReply tagReply(*this, reply);
    return ApplyDirectMultitagReply(tagReply, kDirectReplyForm);
}
