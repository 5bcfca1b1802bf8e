// Network replies of the multi-tag commands (one reply per tag into the node's multi-tag list),
// the single-tag EPC, EAS, information and counter replies, and the inventory statistics that end
// a multi-tag command.

#include "netproto/ruv_protocol.h"

#include "link/multitag_replies.h"
#include "link/node.h"

namespace {

constexpr u8 kOpcodeBlockStatusAll = 0x90;
constexpr u8 kOpcodeTagLeft = 0x9F;
constexpr u8 kOpcodeLockBlocksById = 0xA1;
constexpr u8 kOpcodeEasAlarm = 0xB3;
constexpr u8 kOpcodeEasAlarmAll = 0xB7;
constexpr u8 kOpcodeGetInfoById = 0xBC;
constexpr u8 kOpcodeGetInfoAll = 0xBD;
constexpr u8 kOpcodeReadEpc = 0xC2;
constexpr u8 kOpcodeWriteEpc = 0xC3;
constexpr u8 kOpcodeReadEpcAll = 0xC4;
constexpr u8 kOpcodeIncrementMemory = 0xD0;
constexpr u8 kOpcodeDecrementMemory = 0xD1;
constexpr u8 kOpcodeInventoryStatistics = 0xFF;

// The operation a per-tag write reply reports; null for an opcode of no such reply.
const char* WriteOperationOf(u8 opcode) {
    switch (opcode) {
    case 0x91: return "Lock Blocks";
    case 0x94: return "Fill";
    case 0x96: return "Write";
    case 0xB4: return "Set EAS";
    case 0xB5: return "Clear EAS";
    case 0xB6: return "Lock EAS";
    case 0xBA: return "Write AFI";
    case 0xBB: return "Lock AFI";
    default: return nullptr;
    }
}

// The network replies of tag information are only logged.
void LogTagInfoReply(TagReply& reply) {
    CString fields;
    if (!reply.data.Has(reply.idLength) || !FormatTagInfoFields(reply.data, fields)) {
        reply.LogDetail(FormatText("Incomplete %s reply (%d bytes)", reply.commandName.GetString(),
                                   int(reply.data.Count())));
        return;
    }
    reply.message.Format("Tag ID:%s Info", reply.tagIdText.GetString());
    reply.message += fields;
    reply.LogResponse();
}

} // namespace

bool CRuvProtocol::HandleMultitagReply(RuvReply& reply) {
    RuvTagReply tagReply(*this, reply);
    if (const char* operation = WriteOperationOf(reply.opcode)) {
        ApplyMultitagWriteReply(tagReply, operation);
        return true;
    }
    switch (reply.opcode) {
    case kOpcodeBlockStatusAll: ApplyBlockStatusAllReply(tagReply); return true;
    case kOpcodeTagLeft: ApplyTagLeftReply(tagReply); return true;
    case kOpcodeLockBlocksById:
        m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
        LogResponse(reply);
        return true;
    case kOpcodeEasAlarm: ApplyEasAlarmReply(tagReply); return true;
    case kOpcodeEasAlarmAll: ApplyEasAlarmAllReply(tagReply); return true;
    case kOpcodeGetInfoById:
    case kOpcodeGetInfoAll: LogTagInfoReply(tagReply); return true;
    case kOpcodeReadEpc: ApplyEpcReply(tagReply, false); return true;
    case kOpcodeWriteEpc: ApplyEpcWriteReply(tagReply); return true;
    case kOpcodeReadEpcAll: ApplyEpcReply(tagReply, true); return true;
    case kOpcodeIncrementMemory:
    case kOpcodeDecrementMemory: ApplyTagCounterReply(tagReply); return true;
    case kOpcodeInventoryStatistics: ApplyInventoryStatistics(tagReply); return true;
    default: return false;
    }
}
