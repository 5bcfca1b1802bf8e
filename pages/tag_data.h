#pragma once

// What the three tag pages (Read/Write, Multi-Tag, UHF Multi-Tag) share: the data bytes behind
// their data text, the last-write texts, and the tag list of the multi-tag pages.

#include "platform/cstring.h"
#include "platform/types.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class CDeviceConnection;
class CNode;
class CPropertyPage;
class QTreeWidget;

// Notation of a page's data text (its two radios).
inline constexpr int kNotationHex = 0;
inline constexpr int kNotationAscii = 1;

// The bytes that the data text holds, parsed when the text is left.
class CTagDataBuffer {
public:
    explicit CTagDataBuffer(u32 size) : m_aBytes(size, 0) {}

    // Window creation: the first 1024 bytes and the count to 0.
    void Clear();
    // Parses text in the notation, at most Size() bytes. A refused text shows its prompt, keeps the
    // bytes and marks the buffer refused until a text is taken; false then.
    bool Parse(const CString& text, int notation);
    // The counted bytes in the notation: the text a page shows again.
    CString Show(int notation) const;
    // Shows the prompt of the last refused text again; false when the text was taken.
    bool ReportRefused() const;

    u32 Size() const { return u32(m_aBytes.size()); }
    const u8* Bytes() const { return m_aBytes.data(); }
    // Copies of the first length bytes, for a command that a Repeat loop sends again.
    std::vector<u8> Take(u32 length) const;
    // The bytes a write of length sends, which become the counted ones. Nothing, after the prompt,
    // while the last text is refused or when length is beyond the buffer.
    std::optional<std::vector<u8>> TakeForWrite(u32 length);

    u16 m_nCount = 0;

private:
    std::vector<u8> m_aBytes;
    bool m_bRefused = false;
    CString m_strPrompt;
};

// Read and write refuse a length of 0 with this.
inline constexpr const char* kTagLengthPrompt = "Please enter a length greater than 0";

// The last-write text of a write: the bytes in the application's tag-data notation.
CString WriteText(const u8* bytes, u32 length);
// The last-write text of a fill: the fill byte length times, or "Tag Fill of ..." for length 0.
CString FillText(u8 fill, u32 length);
// Parses a one-byte text (fill byte, AFI, DSFID): an empty text gives empty; a refused one shows
// its prompt and gives false.
bool ParseByteText(const CString& text, u8& value);

// The message of a write whose bytes a command frame cannot carry.
CString DataTooLongText(u32 length);

// The shared tag timeout as the user types it: taken, into field and g_nTagTimeoutMs, once it is
// a valid timeout (1..65535); a text half typed is no error yet and prompts nothing.
void TakeSharedTimeout(const QString& text, u32& field);

// The tag list of the multi-tag pages: rows of the node's tag table, each row keeping its entry.
namespace tag_list {
// Entries the table holds, never more than its 100 (a statistics reply can count more).
int EntryCount(const CNode& node);
// Deletes the rows and lists every entry whose first ID byte is set, showing idLength ID bytes.
void Build(QTreeWidget& list, const CNode& node, int idLength);
// The Read and Write columns of the rows from their entries' results.
void UpdateColumns(QTreeWidget& list, const CNode& node);
// As a refresh does: rebuilds when the table lists other rows than the list shows, else the
// columns only (so the user's selection stays).
void Refresh(QTreeWidget& list, const CNode& node, int idLength);
// Empties the rows and the node's table before an inventory or an all-tags command.
void Empty(QTreeWidget& list, CNode& node, int idLength);

// One selected row as a per-tag command needs it, taken before anything is sent.
struct SelectedTag {
    u8 entry = 0;
    u8 id[12] = {};
};
std::vector<SelectedTag> Selected(const QTreeWidget& list, int idLength);

// One command per selected row, in row order, each after the row's entry became the node's tag
// index and before(entry) ran. The rows are taken first (replies refresh the list while the
// commands wait); the run stops when the page is left or the node changes. With no row selected,
// the select message.
enum class TagRun { NoneSelected, Sent, Refused };
using TagCommand = std::function<bool(CDeviceConnection& connection, u8 address, const u8* id)>;
TagRun ForEachSelected(CPropertyPage& page, const QTreeWidget& list, int idLength, const TagCommand& command,
                       const std::function<void(u8 entry)>& before = {});
} // namespace tag_list
