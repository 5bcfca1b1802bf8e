/*
 * Turns direct replies to tag commands into log entries, node read and write records, and results
 * in the node's multi-tag list. HandleTagReply wraps the reply in a ZelTagReply, and
 * ApplyDirectTagReply uses FamilyOf to choose one branch by opcode. A branch that logs a response
 * sets the message and any tag text before LogResponse, and does its list work afterwards. A false
 * return means that the opcode belongs to no family here and that nothing was logged or stored.
 */
#include "link/zel_protocol.h"

#include "link/data_text.h"
#include "link/direct_replies.h"
#include "link/node.h"
#include "link/reply_records.h"

namespace {

// One value per way of handling a reply, not per command. Opcodes of one family can still differ
// inside its branch: 0x07 and 0x87 are both ReadId, but only 0x87 adds a list entry.
enum class TagReplyFamily {
    None,
    Write,
    ReadData,
    ReadId,
    Search,
    ContinuousRead,
    IdAndData,
    LockBlocks,
    BlockStatus
};

// An opcode without a case gives None, and ApplyDirectTagReply then returns false before it
// changes the reply or the node. A newly supported opcode therefore needs its case here first.
TagReplyFamily FamilyOf(u8 opcode) {
    switch (opcode) {
    case 0x04:
    case 0x06:
    case 0x91:
    case 0x94:
    case 0x96:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB8:
    case 0xB9:
    case 0xBE:
    case 0xBF: return TagReplyFamily::Write;
    case 0x05:
    case 0x85:
    case 0x95:
    case 0x97: return TagReplyFamily::ReadData;
    case 0x07:
    case 0x87: return TagReplyFamily::ReadId;
    case 0x08: return TagReplyFamily::Search;
    case 0x0D:
    case 0x8D: return TagReplyFamily::ContinuousRead;
    case 0x0E:
    case 0x0F:
    case 0x82:
    case 0x8E: return TagReplyFamily::IdAndData;
    case 0x27: return TagReplyFamily::LockBlocks;
    case 0x29:
    case 0x90: return TagReplyFamily::BlockStatus;
    default: return TagReplyFamily::None;
    }
}

// Opcodes that get extra work inside their family's branch. Each must also have a case in
// FamilyOf, or the test for it is never reached.
constexpr u8 kOpcodeTagInventory = 0x87;
constexpr u8 kOpcodeReadIdAndDataAll = 0x82;
constexpr u8 kOpcodeContinuousReadIdAndData = 0x0F;
constexpr u8 kOpcodeMultitagContinuousReadIdAndData = 0x8E;
constexpr u8 kOpcodeReadDataById = 0x95;
constexpr u8 kOpcodeReadTidByEpc = 0x97;
constexpr u8 kOpcodeBlockStatusById = 0x90;

} // namespace

// True means the opcode was handled, not that the reply was well formed: a reply too short for a
// tag ID is logged as a detail and still returns true.
bool ApplyDirectTagReply(TagReply& reply, const DirectReplyForm& form) {
    CNode& node = reply.node;
    const u32 c = reply.data.Count();

    switch (FamilyOf(reply.opcode)) {
    case TagReplyFamily::None: return false;

    case TagReplyFamily::Write:
        reply.message.Format("%s Complete", reply.commandName.GetString());
        reply.LogResponse();
        RecordTagWrite(node, reply.dequeueTime);
        return true;

    case TagReplyFamily::ReadData:
        reply.message.Format("Tag Read %d Bytes", int(c));
        // An empty reply leaves the node's last data alone, but it is still logged as "Tag Read 0
        // Bytes" and counted as a read.
        if (c > 0) reply.tagData = RecordTagDataRead(node, reply.data, reply.dequeueTime);
        reply.LogResponse();
        ++node.m_nReadCount;
        // These two reads answer for the list entry currently chosen, so the data also becomes
        // that entry's result. Without such an entry the pointer is null and only the log shows
        // the data.
        if (reply.opcode == kOpcodeReadDataById || reply.opcode == kOpcodeReadTidByEpc) {
            if (CString* result = ResultOfCurrentEntry(node, node.m_multitag.m_aReadResult))
                *result = reply.tagData;
        }
        return true;

    case TagReplyFamily::ReadId:
        if (c == 0) return true;         // nothing to report; the frame still ends the wait
        if (reply.tagIdText.IsEmpty()) { // fewer bytes than an ID: nothing to show as a tag
            reply.LogDetail(
                FormatText("Invalid tag ID received (%d bytes, tag ID has %d)", int(c), int(reply.idLength)));
            return true;
        }
        reply.message.Format("Tag ID:%s Found", reply.tagIdText.GetString());
        reply.tagData = reply.tagIdText;
        reply.LogResponse();
        AppendToDemoWindow(reply.tagData);
        node.m_strLastReadData = reply.tagData;
        node.m_timeLastRead = reply.dequeueTime;
        ++node.m_nReadCount;
        PlayTagReadSound();
        // Each inventory reply reports one more tag; the entry is appended as it came.
        if (reply.opcode == kOpcodeTagInventory)
            AppendMultitagEntry(reply, form.inventoryIdOnly ? reply.idLength : kTagIdMaxLength);
        return true;

    case TagReplyFamily::Search:
        // No tag-ID text is built for this opcode, so the ID reads empty.
        reply.message.Format("Tag ID:%s Found", reply.tagIdText.GetString());
        // A search is only logged and sounded; unlike ReadId it changes neither the read count nor
        // the last read.
        reply.LogResponse();
        PlayTagReadSound();
        return true;

    case TagReplyFamily::ContinuousRead:
        if (c == 0) { // acknowledges starting or stopping the mode
            reply.message = "Start/Stop Continuous Read Complete";
            reply.LogResponse();
            return true;
        }
        reply.message.Format("Tag Read %d Bytes", int(c));
        reply.tagData = RecordTagDataRead(node, reply.data, reply.dequeueTime);
        reply.LogResponse();
        ++node.m_nReadCount;
        return true;

    case TagReplyFamily::IdAndData: {
        const u32 idLength = reply.idLength;
        // Only these two opcodes add tags to the multi-tag list; 0x0E and 0x0F just log, note and
        // count the read.
        const bool all =
            reply.opcode == kOpcodeReadIdAndDataAll || reply.opcode == kOpcodeMultitagContinuousReadIdAndData;
        // Past this check c is either 0 or at least idLength, which the unsigned subtractions
        // below rely on. With 5 bytes and an 8-byte ID, c - idLength would wrap to 4294967293.
        if (c > 0 && c < idLength) {
            // Too short to hold an ID: nothing to show as a tag, nothing for the list.
            reply.LogDetail(FormatText("Invalid tag ID and data received (%d bytes, tag ID has %d)", int(c),
                                       int(idLength)));
            return true;
        }
        if (c > 0) {
            const CString dataText = FormatTagData(reply.data, idLength, c - idLength);
            // The form decides only the wording and how ID and data are joined. For 12 bytes with
            // an 8-byte ID the message ends in " Read 4 Bytes" or "(Read 4 Bytes)"; for 8 bytes it
            // ends in " Found" or "(Read 0 Bytes)".
            if (form.idAndDataApart) {
                reply.message.Format("Tag ID:%s", reply.tagIdText.GetString());
                if (c > idLength)
                    reply.message.AppendFormat(" Read %d Bytes", int(c - idLength));
                else
                    reply.message += " Found";
                reply.tagData = reply.tagIdText + " " + dataText;
            } else {
                reply.message.Format("Tag ID:%s (Read %d Bytes)", reply.tagIdText.GetString(),
                                     int(c - idLength));
                reply.tagData = reply.tagIdText;
                if (c == idLength) reply.tagData += ' ';
                reply.tagData += dataText;
            }
            reply.LogResponse();
            NoteLastRead(node, reply.tagData, reply.dequeueTime);
            if (all) {
                // The entry is an index into m_aReadResult, so kNoTagEntry has to be ruled out
                // before the result is stored.
                u8 entry = AddMultitagEntry(reply, idLength);
                if (entry != CNode::kNoTagEntry) node.m_multitag.m_aReadResult[entry] = dataText;
            }
            ++node.m_nReadCount;
        } else if (reply.opcode == kOpcodeContinuousReadIdAndData ||
                   reply.opcode == kOpcodeMultitagContinuousReadIdAndData) {
            // For these continuous modes an empty reply acknowledges a start or stop. An empty
            // reply to 0x0E or 0x82 gets no log entry.
            reply.message = "Start/Stop Continuous Read Complete";
            reply.LogResponse();
        }
        PlayTagReadSound();
        return true;
    }

    case TagReplyFamily::LockBlocks:
        // Logged like the Write family, but without RecordTagWrite, so the node's write record
        // stays as it was.
        reply.message.Format("%s Complete", reply.commandName.GetString());
        reply.LogResponse();
        return true;

    case TagReplyFamily::BlockStatus: {
        reply.message.Format("Tag Read %d Status Bytes ", int(c));
        // Status bytes are hexadecimal whatever the display mode.
        const CString statusText = FormatRawBytes(reply.data.Raw(), c);
        reply.tagData = statusText;
        reply.LogResponse();
        // Only the by-ID form belongs to a list entry; the status from 0x29 stays in the log
        // entry.
        if (reply.opcode == kOpcodeBlockStatusById) {
            if (CString* result = ResultOfCurrentEntry(node, node.m_multitag.m_aReadResult))
                *result = statusText;
        }
        return true;
    }
    }
    // Every family returns inside the switch; this covers a value outside the enumeration.
    return false;
}

bool CZelProtocol::HandleTagReply(ZelReply& reply) {
    ZelTagReply tagReply(*this, reply);
    return ApplyDirectTagReply(tagReply, kDirectReplyForm);
}
