#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <QAbstractTableModel>

#include <vector>

// One row of the I/O log as it was added; texts stay single-byte until they are shown.
struct LogRow {
    u8 kind = 0; // the entry kind, also the row's image
    CString time;
    CString detail;
    CString device; // device kind name, "@", port
    CString node;
    CString tagData;
    CString rawBytes;
};

// The rows of the I/O log. Bounded by emptying wholesale: an entry that finds more than
// kRowsBeforeEmptying rows empties the list first, so it never holds more than one row above that.
class CLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColTime, ColDetail, ColDevice, ColNode, ColTagData, ColRawBytes, ColumnCount };
    static constexpr int kRowsBeforeEmptying = 5000;

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The cap of a new entry, also of one that adds no row.
    void EmptyIfFull();
    // Empties first when full, then appends.
    void Append(LogRow row);
    void Clear();
    const LogRow& Row(int row) const { return m_rows[std::size_t(row)]; }

    // Column titles and widths of the list.
    static const char* ColumnTitle(int column);
    static int ColumnWidth(int column);

private:
    std::vector<LogRow> m_rows;
};

// What the list widget shows of a CLogModel: its rows, announced in batches. While held (a burst of
// entries between two refreshes of the list) new rows are only counted; releasing announces them
// in one insertion, so the list lays itself out once per refresh instead of once per row. The
// rows themselves are in the log model, and in the file, as each entry comes.
class CLogListFeed : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CLogListFeed(const CLogModel& rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    void Hold();
    // Announces the rows counted while held.
    void Release();

private:
    void Announce();

    const CLogModel& m_rows;
    int m_nShown = 0;
    bool m_bHeld = false;
};
