/*
 * Takes one received packet at a time from the queue and routes it by type to the response,
 * notification, error or malformed-packet handling. Before routing, it fills the engine's shared
 * log columns and builds a reply record with the command name and, for listed opcodes, the tag ID
 * text. Responses pass along a chain of handlers until one accepts them, and a plain completion
 * line is logged when none does. Handlers can send commands and wait, so a dispatch may run inside
 * another and overwrite the shared log columns.
 */
#include "netproto/ruv_protocol.h"

#include "link/connection.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"

#include <algorithm>
#include <iterator>

namespace {

// Also listed in kTagIdOpcodes; without that entry the dispatcher would not call TagIdText for
// this reply, and the TID case there would never be reached.
constexpr u8 kOpcodeTagReadId = 0x07;

// Replies that carry a tag ID at the start of their data.
constexpr u8 kTagIdOpcodes[] = {0x07, 0x0E, 0x0F, 0x90, 0x91, 0x92, 0x94, 0x95, 0x96, 0x97, 0x9E,
                                0x9F, 0xB4, 0xB5, 0xB6, 0xB7, 0xBA, 0xBB, 0xBC, 0xBD, 0xC4};

// Responses after which the dispatcher refreshes the pages of the node.
constexpr u8 kRefreshingOpcodes[] = {
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x1A, 0x1B, 0x1F, 0x30, 0x31, 0x33, 0x35, 0x36,
    0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x4C, 0x7A, 0x92, 0x94, 0x95, 0x96, 0x97, 0x98, 0xA4, 0xA5, 0xA6,
    0xA7, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB, 0xC1, 0xC4};

template <std::size_t N> bool IsListed(const u8 (&list)[N], u8 opcode) {
    return std::find(std::begin(list), std::end(list), opcode) != std::end(list);
}

} // namespace

// A UHF reader's reply to 0x07 is shown at its full length, unless the reduced-UIDs option is set.
// Every other case uses the ID length worked out for the node.
CString CRuvProtocol::TagIdText(const RuvReply& reply) {
    const CNode& node = reply.node;
    // The UHF reader's TID: every byte of the reply.
    if (!(node.m_config.m_nOptions2 & kOption2ReducedUids) && reply.opcode == kOpcodeTagReadId &&
        node.m_config.m_nControllerType == kControllerTypeUhf)
        return FormatHexId(reply.data, 0, reply.data.Count());
    return TagIdTextOf(node, reply.data, reply.idLength);
}

// Hands the shared tag-reply code the engine's own message and tag-data strings, which
// LogReplyEntry later reads when an entry is written.
RuvTagReply::RuvTagReply(CRuvProtocol& engine, const RuvReply& reply)
    : TagReply(reply.node, engine.m_pConnection, reply.data, reply.dequeueTime, reply.opcode,
               reply.commandName, reply.idLength, reply.tagIdText, engine.m_strLogMessage,
               engine.m_strLogTagData),
      m_engine(engine), m_reply(reply) {}

void RuvTagReply::LogEntry(u8 kind, bool withRawBytes) {
    m_engine.LogReplyEntry(kind, m_reply, withRawBytes);
}

// This replaces the engine's m_strLogMessage with the detail text, so a handler that logs an entry
// afterwards has to set its message again first.
void RuvTagReply::LogDetail(const CString& text) {
    m_engine.LogDetail(m_reply, text);
}

void RuvTagReply::LogMiscInfo(const CString& text) {
    m_engine.LogMiscInfo(m_reply.nodeAddress, text);
}

// Writes the log columns as they stand, so the message and tag data must be set beforehand.
// Without raw bytes, the pointer is null and the length 0 together; with them, the length is
// capped at the frame buffer size.
void CRuvProtocol::LogReplyEntry(u8 kind, const RuvReply& reply, bool withRawBytes) {
    Shell().AddEntry(kind, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                     m_strLogMessage, m_strLogTagData, withRawBytes ? reply.packet.m_aFrame : nullptr,
                     withRawBytes ? u16(std::min<u32>(reply.packet.m_nFrameLength, kFrameBufferSize))
                                  : u16(0));
}

void CRuvProtocol::LogResponse(const RuvReply& reply) {
    LogReplyEntry(LOG_RESPONSE, reply);
}

void CRuvProtocol::ProcessNextPacket() {
    // Asked before the scope is created, because a handler that waits for an answer can bring
    // control back here while an outer dispatch is still running.
    if (!PacketQueue::DispatchScope<CRuvProtocol>::MayEnter(*this)) return;
    PacketQueue::DispatchScope<CRuvProtocol> scope(*this);
    CProtocolPacket* packet = scope.Take();
    if (!packet) return;
    CTime now = CTime::GetCurrentTime();
    CDevice* device = OwnDevice();
    // The receiver admits node bytes up to 32 only; Record guards a packet queued by other means.
    CNode& node = Record(packet->m_nNode);

    m_strLogDevice = node.m_strShortKindName;
    m_strLogPort = device ? device->m_strPort : CString();
    m_strLogNode = node.m_strLabel;
    m_strLogDate = now.Format("%m/%d/%Y");
    m_strLogTime = now.Format("%H:%M:%S");
    // Cleared for each packet, since the log helpers do not reset it and an entry would otherwise
    // show the tag data of an earlier reply.
    m_strLogTagData.Empty();

    RuvReply reply{*packet, PacketData(*packet), packet->m_nNode,   node, device, now,
                   {},      packet->m_nOpcode,   TagIdLength(node), {}};
    // Runs for every packet type, although a notification carries its code in the same field: 8
    // means a tag is present there but names Tag Search here.
    GetCommandName(reply.opcode, reply.commandName, device);
    if (IsListed(kTagIdOpcodes, reply.opcode)) reply.tagIdText = TagIdText(reply);

    switch (packet->m_nType) {
    case RUV_TYPE_RESPONSE:
        // Set before the handler runs: the handler may send, and the wait of this reply's command
        // must see it answered once control returns there.
        node.m_bResponse = 1;
        node.m_nLastOpcode = reply.opcode;
        if (!HandleResponse(reply)) {
            m_strLogMessage.Format("%s Complete", reply.commandName.GetString());
            LogResponse(reply);
        }
        // A handler that sets endCall stops the dispatch at once, with neither the page refresh
        // nor the status text update below.
        if (reply.endCall) return;
        // Comes after the handler, so that the pages are redrawn from the record it has updated.
        if (IsListed(kRefreshingOpcodes, reply.opcode)) Shell().RefreshPages(&node);
        break;
    case RUV_TYPE_NOTIFICATION: HandleNotification(reply); break;
    case RUV_TYPE_ERROR: HandleErrorReply(reply); break;
    default: HandleMalformedPacket(reply); break;
    }
    Shell().UpdateStatusText(&node, TRUE);
}

// The order counts: the first handler to return true ends the chain, and later ones do not see the
// reply.
bool CRuvProtocol::HandleResponse(RuvReply& reply) {
    return HandleControllerIdentityReply(reply) || HandleGatewayInfoReply(reply) ||
           HandleControllerListReply(reply) || HandleGatewayControlReply(reply) ||
           HandleGatewayDownloadReply(reply) || HandleMaintenanceReply(reply) || HandleMultitagReply(reply) ||
           HandleTagDataReply(reply) || HandleControllerSettingsReply(reply) || HandleControllerIoReply(reply) ||
           HandlePassthroughReply(reply);
}
