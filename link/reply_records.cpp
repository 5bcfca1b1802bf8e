/*
 * Keeps a node's record in step with tag and error replies and words the messages for them. Reads
 * pass through NoteLastRead, which also feeds the demo window; writes go to the current multi-tag
 * entry and the write count. Sounds depend on the application's sound toggle.
 */
#include "link/reply_records.h"

#include "link/app_state.h"
#include "link/data_text.h"
#include "link/multitag_replies.h"
#include "link/shell_services.h"

#include <algorithm>

namespace {

// The range, ends included, of codes that sound an error.
constexpr u8 kFirstTagErrorCode = 0x04;
constexpr u8 kLastTagErrorCode = 0x08;
constexpr u8 kTagNotFoundCode = 0x07;
constexpr u8 kNoTagCode = 0x08;

} // namespace

void NoteLastRead(CNode& node, const CString& tagData, const CTime& time) {
    AppendToDemoWindow(tagData);
    node.m_strLastReadData = tagData;
    node.m_timeLastRead = time;
}

CString RecordTagDataRead(CNode& node, const PacketData& data, const CTime& time) {
    PlayTagReadSound();
    const CString text = FormatTagData(data, 0, data.Count());
    NoteLastRead(node, text, time);
    return text;
}

void RecordTagIdRead(CNode& node, const CString& tagData, const CTime& time) {
    NoteLastRead(node, tagData, time);
    ++node.m_nReadCount;
    PlayTagReadSound();
}

void RecordTagWrite(CNode& node, const CTime& time) {
    // Without a current list entry the pointer is null and no result is stored; the write is still
    // counted and played.
    if (CString* result = ResultOfCurrentEntry(node, node.m_multitag.m_aWriteResult))
        *result = node.m_strLastWriteData;
    CountTagWrite(node, time);
    PlayTagReadSound();
}

CString ShortTagIdText(bool withData, u32 count, u32 idLength) {
    return FormatText(withData ? "Invalid tag ID and data received (%d bytes, tag ID has %d)"
                               : "Invalid tag ID received (%d bytes, tag ID has %d)",
                      int(count), int(idLength));
}

CString OutputsAcknowledgement(const CString& commandName) {
    // The flag is read before it is cleared, so just one acknowledgement gets the power text.
    CString message = App().m_bUhfPowerPending ? CString("Set UHF Power Complete")
                                               : FormatText("%s Complete", commandName.GetString());
    App().m_bUhfPowerPending = 0;
    return message;
}

void NoteErrorReply(CNode& node, const CTime& time) {
    node.m_bResponse = 1;
    node.m_bError = 1;
    ++node.m_nErrorCount;
    node.m_timeLastError = time;
}

CString ErrorCodeMessage(CNode& node, u8 code, ErrorNameLookup lookup) {
    if (code >= kFirstTagErrorCode && code <= kLastTagErrorCode && App().m_bSoundOn)
        Shell().PlaySound(SoundId::ReadWriteError);
    // These two codes return before the lookup is asked.
    if (code == kTagNotFoundCode || code == kNoTagCode) {
        node.m_bTagNotFound = 1;
        return "Tag Not Found";
    }
    CString name;
    // If the lookup does not know 0x2A, the message is "Error Code 2A".
    if (lookup(code, name)) return FormatText("%s Error", name.GetString());
    return FormatText("Error Code %02X", code);
}
