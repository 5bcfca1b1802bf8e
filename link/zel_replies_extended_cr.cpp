// Replies of the extended continuous read (one record per tag found) and of the tag memory
// commands: counters counted up or down in tag memory, and the time stamp write.

#include "link/zel_protocol.h"

#include "link/data_text.h"
#include "link/node.h"
#include "link/shell_services.h"

namespace {

// Field flags of a record: which fields follow the two flag bytes, in this order.
constexpr u8 kFieldTagId = 0x01;
constexpr u8 kFieldTagData = 0x02;
constexpr u8 kFieldLockBytes = 0x04;
constexpr u8 kFieldAfi = 0x08;
constexpr u8 kFieldEas = 0x10;
constexpr u8 kFieldDsfid = 0x20;
constexpr u8 kFieldTagSize = 0x40;
constexpr u32 kRecordFlagsSize = 2;

// Operation flags of a record: what the controller did to the tag.
constexpr struct {
    u8 bit;
    const char* text;
} kOperations[] = {
    {0x01, " EAS Set:"}, {0x02, " EAS Cleared:"}, {0x04, " AFI Written:"}, {0x08, " Blocks Locked:"}};

constexpr u32 kCounterValueMax = 4; // the value is kept in 32 bits

// Walks the fields of a record, which holds at least its two flag bytes, from the byte after them;
// every field must lie wholly inside the reply, whatever its flags and counts announce.
class RecordFields {
public:
    explicit RecordFields(const PacketData& data) : m_data(data) {}

    // The position of the next field of count bytes, or false (and the field's name kept) when the
    // reply ends before it does.
    bool Take(u32 count, const char* field, u32& at) {
        if (m_failed) return false;
        if (m_data.Count() - m_next < count) {
            m_failed = field;
            m_needed = m_next + count;
            return false;
        }
        at = m_next;
        m_next += count;
        return true;
    }
    // A field of a 16-bit count, then that many bytes.
    bool TakeCounted(const char* field, u32& at, u32& count) {
        u32 countAt = 0;
        if (!Take(2, field, countAt)) return false;
        count = m_data.Word(countAt);
        return Take(count, field, at);
    }
    const char* Failed() const { return m_failed; }
    u32 Needed() const { return m_needed; }

private:
    const PacketData& m_data;
    u32 m_next = kRecordFlagsSize;
    const char* m_failed = nullptr;
    u32 m_needed = 0;
};

} // namespace

bool CZelProtocol::HandleExtendedCrReply(ZelReply& reply) {
    CNode& node = reply.node;
    const PacketData& d = reply.data;
    const char* name = reply.commandName.GetString();

    switch (reply.opcode) {
    case 0x9F: { // Extended Continuous Read: the start acknowledgement, then one record per tag
        if (d.Count() == 0) {
            m_strLogMessage.Format("%s Complete", name);
            LogResponse(reply);
            return true;
        }
        // Counts from the wire that run past the reply: nothing of the record is shown or kept.
        auto invalid = [&](const char* field, u32 needed) {
            LogDetail(reply, FormatText("Invalid %s record received (%s: %d bytes, needs %d)", name, field,
                                        int(d.Count()), int(needed)));
        };
        if (!d.Has(kRecordFlagsSize)) {
            invalid("operation flags", kRecordFlagsSize);
            return true;
        }
        const u8 fields = d[0];
        const u8 operations = d[1];
        CString message = FormatText("%s Complete", name);
        CString tagData;
        RecordFields record(d);
        u32 at = 0;
        u32 count = 0;
        if ((fields & kFieldTagId) && record.Take(reply.idLength, "tag ID", at)) {
            const CString id = FormatHexId(d, at, reply.idLength);
            message.AppendFormat(" ID=%s:", id.GetString());
            tagData += id;
        }
        if ((fields & kFieldTagData) && record.TakeCounted("tag data", at, count)) {
            const CString text = FormatTagData(d, at, count);
            message.AppendFormat(" %d Data Bytes=%s:", int(count), text.GetString());
            tagData += text;
        }
        if ((fields & kFieldLockBytes) && record.TakeCounted("lock bytes", at, count)) {
            const CString text = FormatRawBytes(d.Raw() + at, count);
            message.AppendFormat(" %d Lock Bytes=%s:", int(count), text.GetString());
            tagData += text;
        }
        if ((fields & kFieldAfi) && record.Take(1, "AFI", at)) message.AppendFormat(" AFI=%02X:", d[at]);
        if ((fields & kFieldEas) && record.Take(1, "EAS", at)) message.AppendFormat(" EAS=%d:", d[at]);
        if ((fields & kFieldDsfid) && record.Take(1, "DSFID", at)) message.AppendFormat(" DSFID=%d:", d[at]);
        if ((fields & kFieldTagSize) && record.Take(2, "tag size", at))
            message.AppendFormat(" Tag Size=%d:", int(u16((d[at] + 1) * (d[at + 1] + 1))));

        if (record.Failed()) {
            invalid(record.Failed(), record.Needed());
            return true;
        }

        message += " Operations Performed:";
        bool any = false;
        for (const auto& operation : kOperations) {
            if (!(operations & operation.bit)) continue;
            message += operation.text;
            any = true;
        }
        if (!any) message += "None";

        m_strLogMessage = message;
        m_strLogTagData = tagData;
        LogResponse(reply);
        if (fields & kFieldTagData) {
            AppendToDemoWindow(m_strLogTagData);
            node.m_strLastReadData = m_strLogTagData;
            node.m_timeLastRead = reply.dequeueTime;
            ++node.m_nReadCount;
        }
        return true;
    }

    case 0xD0:   // Tag Increment Memory
    case 0xD1: { // Tag Decrement Memory: the counter's new value, most significant byte first
        const u32 c = d.Count();
        if (c == 0) {
            LogDetail(reply, FormatText("Invalid %s reply received (0 bytes, needs 1)", name));
            return true;
        }
        u32 value = 0;
        for (u32 i = 0; i < c; ++i)
            value = value << 8 | d[i];
        m_strLogMessage.Format("%s Complete. New Value=%u", name, unsigned(value));
        PlayTagReadSound();
        m_strLogTagData = FormatRawBytes(d.Raw(), c);
        AppendToDemoWindow(m_strLogTagData);
        node.m_strLastReadData = m_strLogTagData;
        node.m_strLastWriteData = m_strLogTagData;
        node.m_timeLastRead = reply.dequeueTime;
        node.m_timeLastWrite = reply.dequeueTime;
        LogResponse(reply);
        ++node.m_nReadCount;
        ++node.m_nWriteCount;
        if (c > kCounterValueMax)
            LogDetail(reply, FormatText("%s value has %d bytes; New Value shows the last %d", name, int(c),
                                        int(kCounterValueMax)));
        return true;
    }

    case 0x92: // Tag Write Timestamp
        m_strLogMessage.Format("%s Complete", name);
        LogResponse(reply);
        return true;

    default: return false;
    }
}
