// The response to a passthrough: the direct reply frame of a controller behind the gateway, taken
// out of the network reply and applied to that controller's node record by the direct engine's own
// reply handlers, in their passthrough form.

#include "netproto/ruv_protocol.h"

#include "link/data_text.h"
#include "link/direct_replies.h"
#include "link/zel_protocol.h"

#include <algorithm>
#include <iterator>

namespace {

// Inner replies whose data starts with the tag ID.
constexpr u8 kInnerTagIdOpcodes[] = {0x07, 0x0E, 0x0F, 0x82, 0x84, 0x86, 0x87, 0x8E,
                                     0x8F, 0xB4, 0xB5, 0xB6, 0xB7, 0xBA, 0xBB};

enum class InnerHandling { Logged, Tag, Multitag, Io, Service, Error };

// The inner replies that are applied as the direct engine applies them; the others are logged only.
InnerHandling HandlingOf(u8 opcode) {
    switch (opcode) {
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07:
    case 0x0E:
    case 0x0F:
    case 0x82:
    case 0x85:
    case 0x87:
    case 0x8E:
    case 0x94:
    case 0x95:
    case 0x96:
    case 0xB0:
    case 0xB1:
    case 0xB2:
    case 0xB8:
    case 0xB9:
    case 0xBE:
    case 0xBF: return InnerHandling::Tag;
    case 0x84:
    case 0x86:
    case 0x8F:
    case 0xB3:
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7:
    case 0xBA:
    case 0xBB: return InnerHandling::Multitag;
    case 0x55: return InnerHandling::Io;
    case 0xA4:
    case 0xA5:
    case 0xA6:
    case 0xA8: return InnerHandling::Service;
    // Error replies and inventory statistics: a failure must not read as a success, and the
    // multi-tag pages end their loops on the statistics.
    case ZelFrame::kErrorOpcode: return InnerHandling::Error;
    default: return InnerHandling::Logged;
    }
}

constexpr u32 kLengthByte = 2;
constexpr u32 kOpcodeByte = 4; // LEN counts from here

// The data count of the direct frame that the reply data hold: 02 02 LENhi LENlo OPCODE DATA, with
// or without the end byte 03 (gateways differ in passing it on). LEN counts the opcode and the data,
// and must account for every byte of the reply; -1 when it does not.
int InnerDataCount(const PacketData& data) {
    if (!data.Has(ZelFrame::kHeaderSize)) return -1;
    const u32 len = data.Word(kLengthByte);
    if (len == 0) return -1;
    const u32 count = data.Count();
    const u32 withoutEnd = kOpcodeByte + len;
    if (count == withoutEnd) return int(len - 1);
    if (count == withoutEnd + 1 && data[count - 1] == ZelFrame::kEnd) return int(len - 1);
    return -1;
}

} // namespace

bool CRuvProtocol::HandlePassthroughReply(RuvReply& reply) {
    if (reply.opcode != RuvFrame::kPassthroughOpcode) return false;
    const int dataCount = InnerDataCount(reply.data);
    if (dataCount < 0) {
        LogDetail(reply,
                  FormatText("Invalid passthrough reply received (%d bytes hold no whole direct frame): "
                             "nothing applied",
                             int(reply.data.Count())));
        return true;
    }

    const u8 opcode = reply.data[kOpcodeByte];
    const PacketData innerData(reply.data.Raw() + ZelFrame::kHeaderSize, u32(dataCount));
    CString name;
    CZelProtocol::GetCommandName(opcode, name);
    // Exactly L bytes, whatever the controller's options.
    CString tagIdText;
    if (std::find(std::begin(kInnerTagIdOpcodes), std::end(kInnerTagIdOpcodes), opcode) !=
            std::end(kInnerTagIdOpcodes) &&
        innerData.Has(reply.idLength))
        tagIdText = FormatHexId(innerData, 0, reply.idLength);

    // Logged under the controller's node with the whole network frame as raw bytes.
    RuvReply inner{reply.packet, innerData, reply.nodeAddress, reply.node, reply.device, reply.dequeueTime,
                   name,         opcode,    reply.idLength,    tagIdText};
    RuvTagReply innerReply(*this, inner);
    switch (HandlingOf(opcode)) {
    case InnerHandling::Tag: ApplyDirectTagReply(innerReply, kPassthroughReplyForm); break;
    case InnerHandling::Multitag: ApplyDirectMultitagReply(innerReply, kPassthroughReplyForm); break;
    case InnerHandling::Io: ApplyDirectIoReply(innerReply, kPassthroughReplyForm); break;
    case InnerHandling::Service: ApplyDirectServiceReply(innerReply, kPassthroughReplyForm); break;
    case InnerHandling::Error: ApplyDirectErrorReply(innerReply); break;
    case InnerHandling::Logged:
        m_strLogMessage.Format("%s Complete", name.GetString());
        innerReply.LogResponse();
        break;
    }
    return true;
}
