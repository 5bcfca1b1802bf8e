/*
 * Applies replies about tags to a node record: each handler builds the log message, updates the
 * last read or write with its time and counter, and plays a sound. Handlers that need data check
 * its length first, so a short reply does not reach the record. Replies naming a tag may also add
 * an entry to the node's multi-tag list, whose ID and result arrays share one index. The
 * statistics reply closes a multi-tag command and sets the final entry count.
 */
#include "link/multitag_replies.h"

#include "link/app_state.h"
#include "link/data_text.h"
#include "link/shell_services.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr u32 kMaxReducedIdText = 8;
constexpr u32 kBlockStatusOffset = 8;
constexpr u32 kTagInfoFlagsOffset = 9;
constexpr u8 kInfoDsfid = 0x01;
constexpr u8 kInfoAfi = 0x02;
constexpr u8 kInfoSize = 0x04;
constexpr u32 kEpcLength = 12;
// Equals the size of the 64-bit value in which ApplyTagCounterReply collects the bytes.
constexpr u32 kWidestCounter = 8; // bytes of the largest value a message can show
constexpr u32 kLongStatisticsSize = 15;
constexpr const char* kEasAlarmText = "Tag EAS Alarm!";

// Once per command: a tag limit above the list's size would otherwise repeat the line per tag.
void ReportListFull(TagReply& reply) {
    MultitagList& list = reply.node.m_multitag;
    // The flag is cleared when a new entry is started and when the statistics arrive, so a later
    // command can report a full list again.
    if (list.m_bFullReported) return;
    list.m_bFullReported = 1;
    reply.LogDetail(FormatText("Tag list full (%d entries): further tags of this command are not listed",
                               kMultitagEntries));
}

// A new entry shows nothing of the tag that held its slot in an earlier command.
void StartEntry(MultitagList& list, u8 entry, u32 idLength) {
    // Expects the caller to have stored the ID already and clears only what lies behind it. After
    // a 4-byte ID, bytes 4 and up lose what a longer ID had left there.
    std::fill(list.m_aTagId[entry] + std::min<u32>(idLength, kTagIdMaxLength),
              list.m_aTagId[entry] + kTagIdMaxLength, u8(0));
    list.m_aReadResult[entry].Empty();
    list.m_aWriteResult[entry].Empty();
    list.m_bFullReported = 0;
}

} // namespace

u8 TagIdLength(const CNode& node) {
    // Tested first, so the reduced ID option has no effect on the length for a UHF controller: 12
    // bytes there, otherwise 4 with the option and 8 without.
    if (node.m_config.m_nControllerType == kControllerTypeUhf) return 12;
    return node.m_config.m_nOptions2 & kOption2ReducedUids ? 4 : 8;
}

CString TagIdTextOf(const CNode& node, const PacketData& data, u8 idLength) {
    // With reduced IDs the text shows whatever bytes came, up to eight, and ignores idLength: 6
    // bytes give 12 digits. Without the option it is all or nothing, and a short reply gives an
    // empty text.
    if (node.m_config.m_nOptions2 & kOption2ReducedUids)
        return FormatHexId(data, 0, std::min<u32>(kMaxReducedIdText, data.Count()));
    if (data.Has(idLength)) return FormatHexId(data, 0, idLength);
    return CString();
}

void RecordTagRead(CNode& node, const CString& text, const CTime& now) {
    node.m_strLastReadData = text;
    node.m_timeLastRead = now;
    ++node.m_nReadCount;
}

void CountTagWrite(CNode& node, const CTime& now) {
    node.m_timeLastWrite = now;
    ++node.m_nWriteCount;
}

// Null when the current tag index lies beyond the listed entries, so callers must test the result.
// The count is limited to the array size first. A non-null result makes the lazy array allocate
// its elements.
CString* ResultOfCurrentEntry(CNode& node, LazyArray<CString, kMultitagEntries>& results) {
    const int count = std::min<int>(node.m_multitag.m_nCount, kMultitagEntries);
    return node.m_nTagIndex < count ? &results[node.m_nTagIndex] : nullptr;
}

// Adds without looking for the same ID, so a tag reported twice takes two entries. Callers must
// check the data length first and handle kNoTagEntry, which means the list was full.
// AddMultitagEntry is the variant that goes through the node's own ID search.
u8 AppendMultitagEntry(TagReply& reply, u32 idLength) {
    MultitagList& list = reply.node.m_multitag;
    if (list.m_nCount >= kMultitagEntries) {
        ReportListFull(reply);
        return CNode::kNoTagEntry;
    }
    const u8 entry = list.m_nCount;
    const u32 length = std::min<u32>(idLength, kTagIdMaxLength);
    reply.data.CopyTo(0, list.m_aTagId[entry], length);
    StartEntry(list, entry, length);
    list.m_nCount = u8(entry + 1);
    return entry;
}

u8 AddMultitagEntry(TagReply& reply, u32 idLength) {
    MultitagList& list = reply.node.m_multitag;
    const u32 length = std::min<u32>(idLength, kTagIdMaxLength);
    u8 id[kTagIdMaxLength] = {};
    reply.data.CopyTo(0, id, length);
    const int before = std::min<int>(list.m_nCount, kMultitagEntries);
    const u8 entry = reply.node.AddTagId(u8(length), id);
    if (entry == CNode::kNoTagEntry) {
        ReportListFull(reply);
        return entry;
    }
    // Only growth of the count shows that the entry is new. A tag already listed keeps its read
    // and write results, which StartEntry would erase.
    if (list.m_nCount > before) StartEntry(list, entry, length);
    return entry;
}

// The log line promises that nothing was stored, so this has to be called before the handler
// changes the node or the list.
bool HasReplyBytes(TagReply& reply, u32 count) {
    if (reply.data.Has(count)) return true;
    reply.LogDetail(FormatText("Incomplete %s reply (%d bytes, needs %d): nothing stored",
                               reply.commandName.GetString(), int(reply.data.Count()), int(count)));
    return false;
}

void ApplyMultitagWriteReply(TagReply& reply, const char* operation) {
    if (!HasReplyBytes(reply, reply.idLength)) return;
    CNode& node = reply.node;
    reply.message.Format("Tag ID:%s %s Complete", reply.tagIdText.GetString(), operation);
    reply.tagData = reply.tagIdText;
    reply.LogResponse();
    node.m_timeLastWrite = reply.dequeueTime;
    const u8 entry = AppendMultitagEntry(reply, reply.idLength);
    // The reply names the tag but does not repeat the data, so the entry takes the text the node
    // holds as last written. The write is counted even when the list has no room.
    if (entry != CNode::kNoTagEntry) node.m_multitag.m_aWriteResult[entry] = node.m_strLastWriteData;
    ++node.m_nWriteCount;
    PlayTagReadSound();
}

void ApplyBlockStatusAllReply(TagReply& reply) {
    // The minimum covers the status offset as well as the ID, so the subtraction below cannot wrap
    // around. A reply of 12 bytes with an 8-byte ID leaves 4 status bytes.
    if (!HasReplyBytes(reply, std::max<u32>(kBlockStatusOffset, reply.idLength))) return;
    CNode& node = reply.node;
    const u32 statusCount = reply.data.Count() - kBlockStatusOffset;
    // Status bytes are hexadecimal whatever the display mode.
    const CString status = FormatRawBytes(reply.data.Raw() + kBlockStatusOffset, statusCount);
    const CString message =
        FormatText("Tag ID:%s (Read %d Status Bytes) ", reply.tagIdText.GetString(), int(statusCount));
    reply.message = message;
    PlayTagReadSound();
    reply.tagData = reply.tagIdText + " " + status;
    reply.LogResponse();
    const u8 entry = AppendMultitagEntry(reply, reply.idLength);
    if (entry != CNode::kNoTagEntry) node.m_multitag.m_aReadResult[entry] = status;
    // The node keeps the message with the tag ID and the count, while the list entry above holds
    // only the status bytes.
    RecordTagRead(node, message, reply.dequeueTime);
}

// Announces the departure without touching the list. Whether the entry is removed as well is a
// matter of DirectReplyForm::tagLeftRemovesEntry.
void ApplyTagLeftReply(TagReply& reply) {
    if (!HasReplyBytes(reply, reply.idLength)) return;
    reply.message.Format("Tag ID:%s Left", reply.tagIdText.GetString());
    reply.tagData = reply.tagIdText;
    reply.LogResponse();
    PlayEventSound(SoundId::Wave247);
}

void ApplyEasAlarmReply(TagReply& reply) {
    CNode& node = reply.node;
    reply.message = kEasAlarmText;
    reply.LogResponse();
    node.m_strLastReadData = kEasAlarmText;
    node.m_timeLastRead = reply.dequeueTime;
    // This reply carries no tag ID that could start an entry, so the alarm goes to the entry the
    // node's tag index selects, if there is one. ApplyEasAlarmAllReply gets an ID and appends
    // instead.
    if (CString* result = ResultOfCurrentEntry(node, node.m_multitag.m_aReadResult)) *result = kEasAlarmText;
    ++node.m_nReadCount;
    PlayEventSound(SoundId::Wave249);
}

void ApplyEasAlarmAllReply(TagReply& reply) {
    if (!HasReplyBytes(reply, reply.idLength)) return;
    CNode& node = reply.node;
    reply.message.Format("Tag ID:%s Eas Alarm!", reply.tagIdText.GetString());
    reply.tagData = reply.tagIdText;
    reply.LogResponse();
    PlayEventSound(SoundId::Wave249);
    const u8 entry = AppendMultitagEntry(reply, reply.idLength);
    if (entry != CNode::kNoTagEntry) node.m_multitag.m_aReadResult[entry] = kEasAlarmText;
    RecordTagRead(node, kEasAlarmText, reply.dequeueTime);
}

// Optional fields are packed from byte 10 in the order DSFID, AFI, size, and an absent one takes
// no room. Flags 0x05 followed by 00 1B 03 give ": DSFID=00: Size=112 Bytes", as both size bytes
// are stored one less than their value: 28 * 4. On false, fields may already hold the parts that
// were complete.
bool FormatTagInfoFields(const PacketData& data, CString& fields) {
    if (!data.Has(kTagInfoFlagsOffset + 1)) return false;
    const u8 flags = data[kTagInfoFlagsOffset];
    u32 at = kTagInfoFlagsOffset + 1;
    if (flags & kInfoDsfid) {
        if (!data.Has(at + 1)) return false;
        fields.AppendFormat(": DSFID=%02X", data[at]);
        at += 1;
    }
    if (flags & kInfoAfi) {
        if (!data.Has(at + 1)) return false;
        fields.AppendFormat(": AFI=%02X", data[at]);
        at += 1;
    }
    if (flags & kInfoSize) {
        if (!data.Has(at + 2)) return false;
        fields.AppendFormat(": Size=%d Bytes", (data[at] + 1) * (data[at + 1] + 1));
    }
    return true;
}

void ApplyEpcReply(TagReply& reply, bool inventory) {
    const bool whole = reply.data.Has(kEpcLength);
    const CString epc = whole ? FormatHexId(reply.data, 0, kEpcLength) : CString();
    reply.message.Format("%s Complete %s", reply.commandName.GetString(), epc.GetString());
    reply.tagData = epc;
    // Logged before the length is judged, so an incomplete reply still leaves its row in the log,
    // with an empty EPC.
    reply.LogResponse();
    if (!whole) {
        // Part of an EPC names no tag: it is neither the last read nor a list entry.
        reply.LogDetail(FormatText("Incomplete EPC (%d bytes, needs %d): nothing stored",
                                   int(reply.data.Count()), int(kEpcLength)));
        return;
    }
    PlayTagReadSound();
    AppendToDemoWindow(epc);
    RecordTagRead(reply.node, epc, reply.dequeueTime);
    // Only an inventory builds the list; other EPC replies just update the last read.
    if (inventory) AppendMultitagEntry(reply, kEpcLength);
}

void ApplyEpcWriteReply(TagReply& reply) {
    reply.message.Format("%s Complete", reply.commandName.GetString());
    reply.LogResponse();
    CountTagWrite(reply.node, reply.dequeueTime);
    PlayTagReadSound();
}

void ApplyTagCounterReply(TagReply& reply) {
    if (!HasReplyBytes(reply, 1)) return;
    CNode& node = reply.node;
    const u32 count = reply.data.Count();
    const bool shown = count <= kWidestCounter;
    if (shown) {
        std::uint64_t value = 0;
        // The most significant byte comes first: 00 00 01 2C gives 300. Beyond eight bytes the
        // leading ones would be shifted out and the number would be wrong, so wider counters are
        // logged as bytes only.
        for (u32 i = 0; i < count; ++i)
            value = value << 8 | reply.data[i];
        reply.message.Format("%s Complete. New Value=%llu", reply.commandName.GetString(),
                             static_cast<unsigned long long>(value));
    } else {
        reply.message.Format("%s Complete", reply.commandName.GetString());
    }
    PlayTagReadSound();
    const CString bytes = FormatRawBytes(reply.data.Raw(), count);
    reply.tagData = bytes;
    AppendToDemoWindow(bytes);
    // One reply counts as both a read and a write, so both texts, both times and both counters are
    // updated together.
    node.m_strLastReadData = bytes;
    node.m_strLastWriteData = bytes;
    node.m_timeLastRead = reply.dequeueTime;
    node.m_timeLastWrite = reply.dequeueTime;
    reply.LogResponse();
    if (!shown)
        reply.LogDetail(FormatText("Counter of %d bytes is too wide to show as a number", int(count)));
    ++node.m_nReadCount;
    ++node.m_nWriteCount;
}

void ApplyInventoryStatistics(TagReply& reply) {
    CNode& node = reply.node;
    MultitagList& list = node.m_multitag;
    const PacketData& d = reply.data;

    // The multi-tag pages wait on this flag; even a statistics frame without data ends their loop.
    node.m_bTagNotFound = 1;
    list.m_bFullReported = 0;
    if (d.Count() == 0) {
        reply.LogDetail("Invalid inventory statistics received (no data)");
        return;
    }

    const u8 reported = d[0];
    reply.message.Format("Number of Tags: %d", reported);
    reply.LogResponse();
    // The pages show the first m_nCount entries of the list.
    list.m_nCount = u8(std::min<int>(reported, kMultitagEntries));
    if (reported > kMultitagEntries)
        reply.LogDetail(
            FormatText("Tag count %d exceeds the tag list (%d entries)", reported, kMultitagEntries));

    // The long form is read up to byte 14, hence the minimum of 15. The elapsed time is a word in
    // bytes 4 and 5, and the other fields are single bytes.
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
        // Tags Found shows the capped count, so it can be lower than the number in the message
        // above.
        reply.LogMiscInfo(
            FormatText("# Tags Found: %d,  Tags Read: %d,  Tags Written: %d,  Elapsed Time: %ums",
                       list.m_nCount, list.m_nTagsRead, list.m_nTagsWritten, unsigned(list.m_wElapsedMs)));
        reply.LogMiscInfo(
            FormatText("# Anticollision mode:%s,  Tag Limit: %d,  Passes: %d,  Last Useful Pass #: %d",
                       list.m_nAnticollisionMode == 0 ? " Single Slot" : " 16-Slot", list.m_nTagLimit,
                       list.m_nPasses, list.m_nLastUsefulPass));
        reply.LogMiscInfo(FormatText(
            "# Inv commands: %d,  Collisions: %d,  Late Collisions: %d,  Framing Errs: %d,  Tags Waking:%d",
            list.m_nInventoryCommands, list.m_nCollisions, list.m_nLateCollisions, list.m_nFramingErrors,
            list.m_nTagsWaking));
    } else if (d[1] != 0) {
        reply.LogMiscInfo(FormatText("Status Code: %02x", d[1]));
    }

    PlayEventSound(SoundId::Wave246);
}
