/*
 * Stores the log's rows in one model and shows them to the list through a second one that can lag
 * behind. CLogModel signals its appends and resets; CLogListFeed listens, and while held it leaves
 * appended rows unannounced until Release. The feed copies no rows: it keeps only m_nShown, the
 * number the list knows of, and reads the cells from the log model. That number must not exceed
 * the rows stored, which is why a reset passes through even while held.
 */
#include "shell/log_model.h"
#include "shell/latin1.h"

#include "shell/image_lists.h"

namespace {

struct ColumnInfo {
    const char* title;
    int width;
};

// In the order of the Column enumerators, which index this table.
constexpr ColumnInfo kColumns[CLogModel::ColumnCount] = {
    {"Time", 100}, {"Detail", 200}, {"Device", 120}, {"Node", 45}, {"Tag Data", 150}, {"Raw Bytes", 2500},
};

const CString& CellText(const LogRow& row, int column) {
    switch (column) {
    case CLogModel::ColTime: return row.time;
    case CLogModel::ColDetail: return row.detail;
    case CLogModel::ColDevice: return row.device;
    case CLogModel::ColNode: return row.node;
    case CLogModel::ColTagData: return row.tagData;
    default: return row.rawBytes;
    }
}

} // namespace

const char* CLogModel::ColumnTitle(int column) {
    return column >= 0 && column < ColumnCount ? kColumns[column].title : "";
}

int CLogModel::ColumnWidth(int column) {
    return column >= 0 && column < ColumnCount ? kColumns[column].width : 0;
}

int CLogModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CLogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
    const LogRow& row = Row(index.row());
    if (role == Qt::DisplayRole) {
        return Latin1(CellText(row, index.column()));
    }
    if (role == Qt::DecorationRole && index.column() == ColTime) return LogEntryImage(row.kind);
    return {};
}

QVariant CLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return QString::fromLatin1(ColumnTitle(section));
}

void CLogModel::EmptyIfFull() {
    // The test is made before the new row goes in: an entry that finds 5000 rows becomes row 5001,
    // and the next one finds 5001, clears them and starts again at one.
    if (m_rows.size() > std::size_t(kRowsBeforeEmptying)) Clear();
}

void CLogModel::Append(LogRow row) {
    EmptyIfFull();
    int at = rowCount();
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

void CLogModel::Clear() {
    if (m_rows.empty()) return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

CLogListFeed::CLogListFeed(const CLogModel& rows, QObject* parent)
    : QAbstractTableModel(parent), m_rows(rows) {
    connect(&rows, &QAbstractItemModel::rowsInserted, this, [this] {
        if (!m_bHeld) Announce();
    });
    // Emptying reaches the list at once: rows it still shows would be gone from under it.
    connect(&rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(&rows, &QAbstractItemModel::modelReset, this, [this] {
        m_nShown = 0;
        endResetModel();
    });
    // Rows stored before the feed was connected count as shown from the start.
    m_nShown = rows.rowCount();
}

int CLogListFeed::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_nShown;
}

int CLogListFeed::columnCount(const QModelIndex& parent) const {
    return m_rows.columnCount(parent);
}

QVariant CLogListFeed::data(const QModelIndex& index, int role) const {
    // Rows stored but not yet announced do not exist for the list.
    if (!index.isValid() || index.row() >= m_nShown) return {};
    return m_rows.data(m_rows.index(index.row(), index.column()), role);
}

QVariant CLogListFeed::headerData(int section, Qt::Orientation orientation, int role) const {
    return m_rows.headerData(section, orientation, role);
}

void CLogListFeed::Hold() {
    m_bHeld = true;
}

void CLogListFeed::Release() {
    m_bHeld = false;
    Announce();
}

void CLogListFeed::Announce() {
    const int stored = m_rows.rowCount();
    if (stored <= m_nShown) return;
    // Qt takes the first and the last new row, both included: with 10 shown and 25 stored that is
    // 10 to 24.
    beginInsertRows({}, m_nShown, stored - 1);
    m_nShown = stored;
    endInsertRows();
}
