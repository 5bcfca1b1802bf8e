#pragma once

// What the reply handlers of both engines share: the tag-ID rules, the multi-tag list entries, the
// last read and write bookkeeping, and the replies whose steps the two protocols have in common
// (per-tag replies of multi-tag commands, EPCs, tag information, counters, inventory statistics).

#include "link/node.h"
#include "link/packet.h"
#include "link/shell_services.h"
#include "platform/cstring.h"
#include "platform/ctime.h"
#include "platform/types.h"

// Number of ID bytes at the start of a tag reply: 12 for the UHF reader, 4 with "Reduced UIDs",
// else 8.
u8 TagIdLength(const CNode& node);
// The tag ID at the start of a reply as hexadecimal text: with "Reduced UIDs" up to the first 8
// bytes, else the first idLength bytes; empty when the reply holds fewer.
CString TagIdTextOf(const CNode& node, const PacketData& data, u8 idLength);

class CDeviceConnection;

// One reply as the shared steps see it. Each engine derives its own, which logs through the
// engine's columns: the message and tag data texts are the engine's own members.
class TagReply {
public:
    TagReply(const TagReply&) = delete;
    TagReply& operator=(const TagReply&) = delete;

    // A log entry of this kind with the message and tag data as they stand; the raw bytes are the
    // frame as received, or none.
    virtual void LogEntry(u8 kind, bool withRawBytes) = 0;
    virtual void LogDetail(const CString& text) = 0;
    virtual void LogMiscInfo(const CString& text) = 0;
    void LogResponse() { LogEntry(LOG_RESPONSE, true); }

    CNode& node;
    CDeviceConnection* const connection; // of the receiving engine; may be null
    const PacketData data;
    const CTime dequeueTime;
    const u8 opcode;
    const CString& commandName;
    const u8 idLength;
    const CString& tagIdText;
    CString& message;
    CString& tagData;

protected:
    TagReply(CNode& node, CDeviceConnection* connection, const PacketData& data, const CTime& dequeueTime,
             u8 opcode, const CString& commandName, u8 idLength, const CString& tagIdText, CString& message,
             CString& tagData)
        : node(node), connection(connection), data(data), dequeueTime(dequeueTime), opcode(opcode),
          commandName(commandName), idLength(idLength), tagIdText(tagIdText), message(message),
          tagData(tagData) {}
    ~TagReply() = default;
};

// Last read data and time, and one more read; the same for writes (whose text the page set).
void RecordTagRead(CNode& node, const CString& text, const CTime& now);
void CountTagWrite(CNode& node, const CTime& now);

// The result text of the list entry that the multi-tag page works on (CNode::m_nTagIndex); null
// when that index names no entry of the list.
CString* ResultOfCurrentEntry(CNode& node, LazyArray<CString, kMultitagEntries>& results);

// Appends an entry holding the first idLength bytes of the reply (at most the 12 of a slot, the
// rest of the slot zeroed), with both result texts empty: every reply adds one, also for an ID
// already listed. AddMultitagEntry instead finds the entry whose ID matches and appends only a new
// one (CNode::AddTagId). Both return CNode::kNoTagEntry when the list is full, which one Detail line
// per command says; the statistics reply ends a command.
u8 AppendMultitagEntry(TagReply& reply, u32 idLength);
u8 AddMultitagEntry(TagReply& reply, u32 idLength);

// False, with a Detail line naming the reply and nothing changed, when the reply carries fewer than
// count data bytes.
bool HasReplyBytes(TagReply& reply, u32 count);

// Per-tag reply of a multi-tag write: "Tag ID:%s <operation> Complete", an entry whose write result
// is the page's pending operation text, one write.
void ApplyMultitagWriteReply(TagReply& reply, const char* operation);
// Per-tag reply of Tag Get Block Status ALL: the status bytes from data byte 8 on into an entry's
// read result, the message as last read data.
void ApplyBlockStatusAllReply(TagReply& reply);
// A tag that has left the field: logged with its sound, nothing stored.
void ApplyTagLeftReply(TagReply& reply);
// Tag EAS Alarm: the read result of the page's entry. Tag EAS Alarm ALL: an entry per reply.
void ApplyEasAlarmReply(TagReply& reply);
void ApplyEasAlarmAllReply(TagReply& reply);

// The fields of a Tag Get Info reply that its information flags (data byte 9) announce, as the
// message shows them (": DSFID=%02X", ": AFI=%02X", ": Size=%d Bytes"). False when the reply ends
// before a field that a flag announces.
bool FormatTagInfoFields(const PacketData& data, CString& fields);

// Tag Read EPC and the EPC inventory: the EPC (12 bytes) as last read data, and for the inventory
// one entry per reply.
void ApplyEpcReply(TagReply& reply, bool inventory);
void ApplyEpcWriteReply(TagReply& reply);

// Tag Increment and Decrement Memory: the new value of the counter as last read and write data.
void ApplyTagCounterReply(TagReply& reply);

// The reply that ends a multi-tag command: the list's count and statistics, the flag on which the
// pages end their loop.
void ApplyInventoryStatistics(TagReply& reply);
