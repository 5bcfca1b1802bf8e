// Replies of the tag commands of a controller behind a gateway or of an industrial Ethernet
// controller: reads, writes, fills, searches, IDs, continuous reads, block status, EAS and AFI. The
// single-tag opcode and its multi-tag ("ALL") or by-ID forms share one handler.

#include "netproto/ruv_protocol.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/data_text.h"
#include "link/multitag_replies.h"
#include "link/node.h"
#include "link/reply_records.h"

namespace {

enum class TagDataFamily { None, BlockStatus, ReadData, ReadId, Search, ContinuousRead, IdAndData, Write };

TagDataFamily FamilyOf(u8 opcode) {
    switch (opcode) {
    case 0x03:
    case 0xA0: return TagDataFamily::BlockStatus;
    case 0x05:
    case 0x95:
    case 0xA5:
    case 0xA7: return TagDataFamily::ReadData;
    case 0x07:
    case 0x97: return TagDataFamily::ReadId;
    case 0x08: return TagDataFamily::Search;
    case 0x0D:
    case 0x9D: return TagDataFamily::ContinuousRead;
    case 0x0E:
    case 0x0F:
    case 0x92:
    case 0x9E: return TagDataFamily::IdAndData;
    case 0x04:
    case 0x06:
    case 0xA4:
    case 0xA6:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB8:
    case 0xB9: return TagDataFamily::Write;
    default: return TagDataFamily::None;
    }
}

constexpr u8 kOpcodeTagReadId = 0x07;
constexpr u8 kOpcodeInventory = 0x97;
constexpr u8 kOpcodeReadDataById = 0xA5;
constexpr u8 kOpcodeReadTidByEpc = 0xA7;
constexpr u8 kOpcodeContinuousReadIdAndData = 0x0F;
constexpr u8 kOpcodeReadIdAndDataAll = 0x92;
constexpr u8 kOpcodeMultitagContinuousReadIdAndData = 0x9E;

// The UHF reader's Tag Read ID reads the TID. Like the command's name, this follows the node the
// pages show.
bool CurrentNodeIsUhf() {
    return g_pCurrentNode && g_pCurrentNode->m_config.m_nControllerType == kControllerTypeUhf;
}

} // namespace

bool CRuvProtocol::HandleTagDataReply(RuvReply& reply) {
    CNode& node = reply.node;
    const PacketData& d = reply.data;
    const u32 c = d.Count();
    const u8 opcode = reply.opcode;

    switch (FamilyOf(opcode)) {
    case TagDataFamily::None: return false;

    case TagDataFamily::BlockStatus:
        m_strLogMessage.Format("Tag Read %d Status Bytes ", int(c));
        // Status bytes are hexadecimal whatever the display mode.
        if (c > 0) m_strLogTagData = FormatRawBytes(d.Raw(), c);
        LogResponse(reply);
        return true;

    case TagDataFamily::ReadData:
        m_strLogMessage.Format("Tag Read %d Bytes", int(c));
        if (c > 0) m_strLogTagData = RecordTagDataRead(node, d, reply.dequeueTime);
        LogResponse(reply);
        ++node.m_nReadCount;
        if (opcode == kOpcodeReadDataById || opcode == kOpcodeReadTidByEpc) {
            if (CString* result = ResultOfCurrentEntry(node, node.m_multitag.m_aReadResult))
                *result = m_strLogTagData;
        }
        return true;

    case TagDataFamily::ReadId:
        if (c == 0) return true; // nothing to report; the frame still ends the wait
        if (opcode == kOpcodeTagReadId && CurrentNodeIsUhf()) {
            m_strLogMessage.Format("Tag Read %d Bytes", int(c));
            PlayTagReadSound();
            m_strLogTagData = FormatRawBytes(d.Raw(), c);
            NoteLastRead(node, m_strLogTagData, reply.dequeueTime);
            LogResponse(reply);
            ++node.m_nReadCount;
            return true;
        }
        if (reply.tagIdText.IsEmpty()) { // fewer bytes than an ID: nothing to show as a tag
            LogDetail(reply, ShortTagIdText(false, c, reply.idLength));
            return true;
        }
        m_strLogMessage.Format("Tag ID:%s Found", reply.tagIdText.GetString());
        m_strLogTagData = reply.tagIdText;
        LogResponse(reply);
        RecordTagIdRead(node, m_strLogTagData, reply.dequeueTime);
        if (opcode == kOpcodeInventory) {
            // Each reply reports one more tag that the inventory found.
            RuvTagReply inventory(*this, reply);
            AppendMultitagEntry(inventory, kTagIdMaxLength);
        }
        return true;

    case TagDataFamily::Search:
        m_strLogMessage = "Tag Found";
        LogResponse(reply);
        PlayTagReadSound();
        return true;

    case TagDataFamily::ContinuousRead:
        if (c == 0) { // acknowledges starting or stopping the mode
            m_strLogMessage = "Start/Stop Continuous Read Mode Complete";
            LogResponse(reply);
            return true;
        }
        m_strLogMessage.Format("Tag Read %d Bytes", int(c));
        m_strLogTagData = RecordTagDataRead(node, d, reply.dequeueTime);
        LogResponse(reply);
        ++node.m_nReadCount;
        return true;

    case TagDataFamily::IdAndData: {
        const u32 idLength = reply.idLength;
        if (c > 0 && c < idLength) {
            // Too short to hold an ID: nothing to show as a tag, nothing for the list.
            LogDetail(reply, ShortTagIdText(true, c, idLength));
            return true;
        }
        if (c > 0) {
            m_strLogMessage.Format("Tag ID:%s", reply.tagIdText.GetString());
            if (c > idLength)
                m_strLogMessage.AppendFormat(" Read %d Bytes", int(c - idLength));
            else
                m_strLogMessage += " Found";
            const CString dataText = FormatTagData(d, idLength, c - idLength);
            m_strLogTagData = reply.tagIdText + " " + dataText;
            LogResponse(reply);
            NoteLastRead(node, m_strLogTagData, reply.dequeueTime);
            if (opcode == kOpcodeReadIdAndDataAll || opcode == kOpcodeMultitagContinuousReadIdAndData) {
                RuvTagReply tagReply(*this, reply);
                const u8 entry = AddMultitagEntry(tagReply, idLength);
                if (entry != CNode::kNoTagEntry) node.m_multitag.m_aReadResult[entry] = dataText;
            }
            ++node.m_nReadCount;
        } else if (opcode == kOpcodeContinuousReadIdAndData ||
                   opcode == kOpcodeMultitagContinuousReadIdAndData) {
            m_strLogMessage = "Start/Stop Continuous Read Complete";
            LogResponse(reply);
        }
        PlayTagReadSound();
        return true;
    }

    case TagDataFamily::Write:
        m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
        LogResponse(reply);
        RecordTagWrite(node, reply.dequeueTime);
        return true;
    }
    return false;
}
