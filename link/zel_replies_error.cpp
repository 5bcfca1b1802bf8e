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
constexpr u32 kLongStatisticsSize = 15;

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

void ApplyInventoryStatistics(CZelProtocol& engine, const ZelReply& reply) {
    CNode& node = reply.node;
    MultitagList& list = node.m_multitag;
    const PacketData& d = reply.data;

    // The multi-tag pages wait on this flag; even a statistics frame without data ends their loop.
    node.m_bTagNotFound = 1;
    if (d.Count() == 0) {
        engine.LogDetail("Invalid inventory statistics received (no data)");
        return;
    }

    const u8 reported = d[0];
    engine.m_strLogMessage.Format("Number of Tags: %d", reported);
    engine.LogResponse(reply);
    // The pages show the first m_nCount entries of the list.
    list.m_nCount = u8(std::min<int>(reported, kMultitagEntries));
    if (reported > kMultitagEntries)
        engine.LogDetail(
            FormatText("Tag count %d exceeds the tag list (%d entries)", reported, kMultitagEntries));

    if (d.Has(kLongStatisticsSize)) {
        list.m_nAnticollisionMode = d[2];
        list.m_nTagLimit = d[3];
        list.m_wElapsedMs = d.Word(4);
        list.m_nPasses = d[6];
        list.m_nLastUsefulPass = d[7];
        list.m_nInventoryCommands = d[8];
        list.m_nCollisions = d[9];
        list.m_nLateCollisions = d[10];
        list.m_nFramingErrors = d[11];
        list.m_nTagsWaking = d[12];
        list.m_nTagsRead = d[13];
        list.m_nTagsWritten = d[14];
        engine.LogMiscInfo(
            FormatText("# Tags Found: %d,  Tags Read: %d,  Tags Written: %d,  Elapsed Time: %ums",
                       list.m_nCount, list.m_nTagsRead, list.m_nTagsWritten, unsigned(list.m_wElapsedMs)));
        engine.LogMiscInfo(
            FormatText("# Anticollision mode:%s,  Tag Limit: %d,  Passes: %d,  Last Useful Pass #: %d",
                       list.m_nAnticollisionMode == 0 ? " Single Slot" : " 16-Slot", list.m_nTagLimit,
                       list.m_nPasses, list.m_nLastUsefulPass));
        engine.LogMiscInfo(FormatText(
            "# Inv commands: %d,  Collisions: %d,  Late Collisions: %d,  Framing Errs: %d,  Tags Waking:%d",
            list.m_nInventoryCommands, list.m_nCollisions, list.m_nLateCollisions, list.m_nFramingErrors,
            list.m_nTagsWaking));
    } else if (d[1] != 0) {
        engine.LogMiscInfo(FormatText("Status Code: %02x", d[1]));
    }

    if (App().m_bSoundOn) Shell().PlaySound(SoundId::Wave246);
}

} // namespace

bool CZelProtocol::HandleErrorReply(ZelReply& reply) {
    if (reply.opcode != ZelFrame::kErrorOpcode) return false;
    if (reply.data.Count() == kErrorReplySize)
        ApplyErrorReply(*this, reply);
    else
        ApplyInventoryStatistics(*this, reply);
    return true;
}
