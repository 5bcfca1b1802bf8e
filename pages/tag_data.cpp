/*
 * Turns data text into bytes for tag commands and back, and keeps a tree list in step with the
 * node's table of found tags. Parse fills the buffer and its count, Show formats the counted
 * bytes, and TakeForWrite hands out a copy unless the last text was refused. In the list, each row
 * carries its table index, which Selected later reads together with the ID text. ForEachSelected
 * sends one command per row from that snapshot, so a list rebuilt meanwhile does not disturb the
 * run.
 */
#include "pages/tag_data.h"
#include "shell/latin1.h"

#include "link/app_state.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"
#include "shell/image_lists.h"
#include "shell/page_base.h"
#include "shell/page_data.h"
#include "shell/quillmark_app.h"

#include <QTreeWidget>

#include <algorithm>
#include <cstring>

namespace {

constexpr u32 kClearedBytes = 1024;
// Holds the row's index in the node's table; Build skips empty entries, so row number and table
// index can differ.
constexpr int kEntryRole = Qt::UserRole;

} // namespace

void CTagDataBuffer::Clear() {
    // The min keeps the fill inside a smaller buffer. In a larger one, bytes past the first 1024
    // keep their values, and the zero count keeps them out of Show.
    std::fill_n(m_aBytes.begin(), std::min<std::size_t>(kClearedBytes, m_aBytes.size()), u8(0));
    m_nCount = 0;
    m_bRefused = false;
}

bool CTagDataBuffer::Parse(const CString& text, int notation) {
    const u32 capacity = Size();
    const DataTextParse parse = notation == kNotationAscii ? ParseAsciiBytes(text, m_aBytes.data(), capacity)
                                                           : ParseHexBytes(text, m_aBytes.data(), capacity);
    // Stays set until the next Parse or Clear, so TakeForWrite can stop a write that follows a
    // refused text.
    m_bRefused = !parse.Ok();
    if (m_bRefused) {
        m_strPrompt = DataPrompt::DataText(parse, capacity);
        Shell().MessageBox(m_strPrompt);
        return false;
    }
    m_nCount = u16(parse.count);
    return true;
}

CString CTagDataBuffer::Show(int notation) const {
    return FormatDataBytes(m_aBytes.data(), m_nCount, notation != kNotationAscii);
}

bool CTagDataBuffer::ReportRefused() const {
    if (m_bRefused) Shell().MessageBox(m_strPrompt);
    return m_bRefused;
}

std::vector<u8> CTagDataBuffer::Take(u32 length) const {
    // Clamped to the buffer, so the copy can be shorter than asked: with Size() 1024, Take(2000)
    // gives 1024 bytes.
    return std::vector<u8>(m_aBytes.begin(), m_aBytes.begin() + std::min(length, Size()));
}

std::optional<std::vector<u8>> CTagDataBuffer::TakeForWrite(u32 length) {
    if (ReportRefused()) return std::nullopt;
    if (length > Size()) {
        Shell().MessageBox(DataPrompt::IntegerRange(1, Size()));
        return std::nullopt;
    }
    // Set only after both checks, so a refused write leaves the count alone. The length may exceed
    // the parsed text: after 4 typed bytes, a length of 8 also sends the next 4 in the buffer, and
    // Show then displays 8.
    m_nCount = u16(length);
    return Take(length);
}

CString WriteText(const u8* bytes, u32 length) {
    return FormatDataBytes(bytes, length, App().m_bHexDisplay == 1);
}

CString FillText(u8 fill, u32 length) {
    const bool hex = App().m_bHexDisplay == 1;
    // Fill byte 0x41 with length 0 gives "Tag Fill of 41" in hex, otherwise "Tag Fill of 'A'".
    if (length == 0) return hex ? FormatText("Tag Fill of %02X", fill) : FormatText("Tag Fill of '%c'", fill);
    const std::vector<u8> bytes(length, fill);
    return FormatDataBytes(bytes.data(), length, hex);
}

bool ParseByteText(const CString& text, u8& value) {
    const DataTextParse parse = ParseHexByte(text, value);
    if (parse.Ok()) return true;
    Shell().MessageBox(DataPrompt::DataText(parse, 1));
    return false;
}

CString DataTooLongText(u32 length) {
    return FormatText("The %u bytes to write do not fit in one command frame; nothing was sent.", length);
}

void TakeSharedTimeout(const QString& text, u32& field) {
    bool ok = false;
    const uint value = text.trimmed().toUInt(&ok);
    // "", "0" and "70000" leave both the field and the shared timeout as they were; " 250 " sets
    // both to 250.
    if (!ok || value < 1 || value > 65535) return;
    field = value;
    g_nTagTimeoutMs = int(value);
}

namespace tag_list {

int EntryCount(const CNode& node) {
    return std::min<int>(node.m_multitag.m_nCount, kMultitagEntries);
}

void Build(QTreeWidget& list, const CNode& node, int idLength) {
    list.clear();
    const MultitagList& table = node.m_multitag;
    for (int i = 0; i < EntryCount(node); ++i) {
        // A first byte of 0 marks an empty entry. Refresh has to count with the same test, or its
        // count would differ from the rows and each refresh would rebuild the list.
        if (table.m_aTagId[i][0] == 0) continue;
        auto* row = new QTreeWidgetItem(&list);
        row->setIcon(0, TagListImage(kTagImageGreen));
        row->setData(0, kEntryRole, i);
        QStringList bytes;
        for (int b = 0; b < idLength; ++b)
            bytes << QStringLiteral("%1").arg(table.m_aTagId[i][b], 2, 16, QLatin1Char('0')).toUpper();
        row->setText(0, bytes.join(QLatin1Char(' ')));
    }
    UpdateColumns(list, node);
}

void UpdateColumns(QTreeWidget& list, const CNode& node) {
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
        QTreeWidgetItem* row = list.topLevelItem(r);
        const int entry = row->data(0, kEntryRole).toInt();
        if (entry < 0 || entry >= kMultitagEntries) continue;
        row->setText(1, Latin1(node.m_multitag.m_aReadResult[entry]));
        row->setText(2, Latin1(node.m_multitag.m_aWriteResult[entry]));
    }
}

void Refresh(QTreeWidget& list, const CNode& node, int idLength) {
    int listed = 0;
    for (int i = 0; i < EntryCount(node); ++i)
        if (node.m_multitag.m_aTagId[i][0] != 0) ++listed;
    // Rebuilding drops the selection along with the rows, so it waits for the number of listed
    // entries to change: a fourth tag beside 3 rows rebuilds, a new result for a listed tag does
    // not.
    if (listed != list.topLevelItemCount())
        Build(list, node, idLength);
    else
        UpdateColumns(list, node);
}

void Empty(QTreeWidget& list, CNode& node, int idLength) {
    list.clear();
    MultitagList& table = node.m_multitag;
    // Covers the whole table rather than the counted part, so old entries do not reappear when the
    // count grows again.
    for (int i = 0; i < kMultitagEntries; ++i) {
        std::memset(table.m_aTagId[i], 0, std::size_t(std::min(idLength, kTagIdMaxLength)));
        table.m_aReadResult[i].Empty();
        table.m_aWriteResult[i].Empty();
    }
    table.m_nCount = 0;
}

std::vector<SelectedTag> Selected(const QTreeWidget& list, int idLength) {
    std::vector<SelectedTag> tags;
    for (int r = 0; r < list.topLevelItemCount(); ++r) {
        const QTreeWidgetItem* row = list.topLevelItem(r);
        if (!row->isSelected()) continue;
        SelectedTag tag;
        tag.entry = u8(row->data(0, kEntryRole).toInt());
        // The row shows the ID as it was listed; reading it back gives the bytes the command names.
        ParseHexBytes(FromLatin1(row->text(0)), tag.id, u32(std::min(idLength, kTagIdMaxLength)));
        tags.push_back(tag);
    }
    return tags;
}

TagRun ForEachSelected(CPropertyPage& page, const QTreeWidget& list, int idLength, const TagCommand& command,
                       const std::function<void(u8 entry)>& before) {
    const std::vector<SelectedTag> tags = Selected(list, idLength);
    if (tags.empty()) {
        Shell().MessageBox(
            "Please select one or more tags from the list or click \"Tag Inventory\" if no tags are "
            "currently listed.");
        return TagRun::NoneSelected;
    }
    CPageLoop loop(page);
    for (const SelectedTag& tag : tags) {
        // Looked up again for each tag, since it can be gone after the previous command; the run
        // then ends and still reports Sent.
        CNode* node = CPropertyPage::CurrentNode();
        if (!node) break;
        node->m_nTagIndex = tag.entry;
        if (before) before(tag.entry);
        if (!command(g_pCurrentDevice->m_connection, node->m_nAddress, tag.id)) return TagRun::Refused;
        // Asked after the command, so the first selected tag's command goes out before the loop
        // state is looked at.
        if (!loop.Continues()) break;
    }
    return TagRun::Sent;
}

} // namespace tag_list
