/*
 * Takes one queued packet per call, turns it into a ZelReply and offers it to the reply handlers
 * in turn until one accepts it, with a generic entry for a reply that none accepts. The log
 * columns are engine members stamped before the handlers run, and LogReplyEntry writes them as
 * they stand. Unless a handler ends the call, the pages, the status text and the node's response
 * flag are then updated as the opcode requires.
 */
#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/shell_services.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr u8 kOpcodeTagReadId = 0x07;
constexpr u8 kOpcodeTagReadTidByEpc = 0x97;
constexpr u8 kOpcodeCustomString = 0xEE;

// Replies that carry a tag ID at the start of their data.
constexpr u8 kTagIdOpcodes[] = {0x07, 0x0E, 0x0F, 0x80, 0x81, 0x82, 0x84, 0x85, 0x86, 0x87, 0x8E,
                                0x8F, 0xB4, 0xB5, 0xB6, 0xB7, 0xBA, 0xBB, 0xBC, 0xBD, 0xC2, 0xC4};

// Opcodes 0xB0 to 0xBF all refresh, the others only when listed. 0x97 is listed and 0x07 is not,
// so a rewritten UHF read refreshes the pages.
bool RefreshesPages(u8 opcode) {
    static constexpr u8 kListed[] = {0x10, 0x11, 0x12, 0x21, 0x37, 0x38, 0x57, 0x5B, 0x6E, 0x71, 0x74,
                                     0x78, 0x80, 0x81, 0x82, 0x84, 0x85, 0x86, 0x87, 0x88, 0x8D, 0x8F,
                                     0x90, 0x91, 0x94, 0x95, 0x96, 0x97, 0xA8, 0xC1, 0xC2, 0xC4};
    if (opcode >= 0xB0 && opcode <= 0xBF) return true;
    return std::find(std::begin(kListed), std::end(kListed), opcode) != std::end(kListed);
}

} // namespace

// Holds references to the engine and the reply, so it must not outlive either.
ZelTagReply::ZelTagReply(CZelProtocol& engine, const ZelReply& reply)
    : TagReply(reply.node, engine.m_pConnection, reply.data, reply.dequeueTime, reply.opcode,
               reply.commandName, reply.idLength, reply.tagIdText, engine.m_strLogMessage,
               engine.m_strLogTagData),
      m_engine(engine), m_reply(reply) {}

void ZelTagReply::LogEntry(u8 kind, bool withRawBytes) {
    m_engine.LogReplyEntry(kind, m_reply, withRawBytes);
}

void ZelTagReply::LogDetail(const CString& text) {
    m_engine.LogDetail(m_reply, text);
}

void ZelTagReply::LogMiscInfo(const CString& text) {
    m_engine.LogMiscInfo(text);
}

void CZelProtocol::LogReplyEntry(u8 kind, const ZelReply& reply, bool withRawBytes) {
    // The length is capped before it is narrowed to u16, so the entry reads no further than the
    // frame buffer.
    Shell().AddEntry(kind, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                     m_strLogMessage, m_strLogTagData, withRawBytes ? reply.packet.m_aFrame : nullptr,
                     withRawBytes ? u16(std::min<u32>(reply.packet.m_nFrameLength, kFrameBufferSize))
                                  : u16(0));
}

void CZelProtocol::LogResponse(const ZelReply& reply) {
    LogReplyEntry(LOG_RESPONSE, reply);
}

void CZelProtocol::ProcessNextPacket() {
    if (!PacketQueue::DispatchScope<CZelProtocol>::MayEnter(*this)) return;
    // Declared before the reply, which refers to the taken packet, so that the scope is destroyed
    // after it on every return.
    PacketQueue::DispatchScope<CZelProtocol> scope(*this);
    CProtocolPacket* packet = scope.Take();
    if (!packet) return;
    CTime now = CTime::GetCurrentTime();
    CDevice* device = m_pConnection ? m_pConnection->m_pDevice : nullptr;
    CNode& node = Record();

    m_strLogTagData.Empty();
    m_strLogDevice = node.m_strShortKindName;
    m_strLogPort = device ? device->m_strPort : CString();
    m_strLogNode = node.m_strLabel;
    m_strLogDate = now.Format("%m/%d/%Y");
    m_strLogTime = now.Format("%H:%M:%S");
    // Stored before the rewrite below, so a UHF 0x07 reply stays 0x07 here; commandName is looked
    // up before it too.
    node.m_nLastOpcode = packet->m_nOpcode;

    ZelReply reply{*packet,           PacketData(*packet), node, device, now, {},
                   packet->m_nOpcode, TagIdLength(node),   {}};
    // An opcode without a table row leaves commandName empty.
    GetCommandName(packet->m_nOpcode, reply.commandName);

    if (std::find(std::begin(kTagIdOpcodes), std::end(kTagIdOpcodes), reply.opcode) !=
        std::end(kTagIdOpcodes)) {
        if (!(node.m_config.m_nOptions2 & kOption2ReducedUids) && reply.opcode == kOpcodeTagReadId &&
            node.m_config.m_nControllerType == kControllerTypeUhf) {
            // The UHF reader's Tag Read TID reply is handled as a Tag Read TID By EPC reply.
            reply.opcode = kOpcodeTagReadTidByEpc;
            // The packet is changed as well, so its opcode agrees with the reply's; tagIdText
            // stays empty on this path.
            packet->m_nOpcode = kOpcodeTagReadTidByEpc;
        } else {
            reply.tagIdText = TagIdTextOf(node, reply.data, reply.idLength);
        }
    }

    if (!HandleTagReply(reply) && !HandleConfigurationReply(reply) && !HandleIoReply(reply) &&
        !HandleErrorReply(reply) && !HandleServiceReply(reply) && !HandleExtendedCrReply(reply) &&
        !HandleMultitagReply(reply) && !HandleUhfReply(reply)) {
        m_strLogMessage.Format("Opcode %02X Complete", reply.opcode);
        LogResponse(reply);
    }
    if (reply.endCall) return;

    if (RefreshesPages(reply.opcode)) Shell().RefreshPages(&node);
    Shell().UpdateStatusText(&node, TRUE);
    if (reply.opcode != kOpcodeCustomString) node.m_bResponse = 1;
}
