/*
 * Turns each event reported to the log into a row of the list and into text for the log file.
 * AddEntry and AddInfoRow stamp the entry, append a row to m_model unless it is suppressed or the
 * connection is quiet, call ScrollToNewest and then hand the file its lines. The list is fed
 * through m_feed: the first entry of a burst freezes the list and starts the timer, and ShowNewest
 * releases the rows when it fires. CLoggingActions is separate from the view; it passes the menu
 * commands to the log file and draws its check marks from the flags.
 */
#include "shell/log_view.h"

#include "link/data_text.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/ctime.h"
#include "shell/image_lists.h"
#include "shell/log_file.h"
#include "shell/themes.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <string>

namespace {

// Device texts (a controller's custom string, names, tag data in ASCII) may hold line breaks; the
// log file keeps one entry per line, so they become blanks there.
CString OneLine(CString text) {
    text.Replace('\r', ' ');
    text.Replace('\n', ' ');
    return text;
}

bool HasLineBreak(const CString& text) {
    return text.str().find_first_of("\r\n") != std::string::npos;
}

constexpr const char* kHiddenRawBytes = "Security Information Not Displayed";
// Named objects rather than literals, because AppendFields takes pointers to CString.
const CString kRawCommand = "Raw Command";
const CString kRawResponse = "Raw Response";

// The fields of a file line, separated by " \t ".
void AppendFields(std::string& line, std::initializer_list<const CString*> fields) {
    bool first = true;
    for (const CString* field : fields) {
        if (!first) line += " \t ";
        line += field->str();
        first = false;
    }
}

QFont LogFont() {
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(14);
    font.setWeight(QFont::Light);
    font.setItalic(false);
    return font;
}

} // namespace

bool CurrentConnectionIsQuiet() {
    return g_pCurrentDevice && g_pCurrentDevice->m_connection.m_bQuiet;
}

CString LogKindText(u8 kind, const CString& detail) {
    switch (kind) {
    case 0: return detail;
    case LOG_COMMAND: return "Command";
    case LOG_RESPONSE: return "Response";
    case LOG_NOTIFICATION: return "Notification";
    case LOG_ERROR: return "Error     ";
    case LOG_DETAIL: return "Detail";
    case LOG_TIMEOUT: return "Timeout";
    default: return {};
    }
}

CLogView::CLogView(CAppState& app, CLogFile& logFile, std::function<bool()> isQuiet, QWidget* parent)
    : QWidget(parent), m_app(app), m_logFile(logFile), m_isQuiet(std::move(isQuiet)) {
    setObjectName(QStringLiteral("logView"));
    m_pList = new QTableView(this);
    m_pList->setObjectName(QStringLiteral("logList"));
    // The list gets the feed, not m_model, so that rows can be held back from it.
    m_pList->setModel(&m_feed);
    m_pList->setFont(LogFont());
    m_pList->setIconSize(kListImageSize);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SetThemeRole(m_pList, ThemeRole::LogList);
    m_pList->setShowGrid(false);
    m_pList->setWordWrap(false);
    m_pList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_pList->verticalHeader()->hide();
    // Fixed row heights keep appending and scrolling independent of the row count.
    m_pList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_pList->verticalHeader()->setDefaultSectionSize(QFontMetrics(LogFont()).height() + 2);
    QHeaderView* header = m_pList->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setHighlightSections(false);
    for (int column = 0; column < CLogModel::ColumnCount; ++column)
        header->resizeSection(column, CLogModel::ColumnWidth(column));
    // The time column holds the whole stamp and its image.
    const int timeWidth =
        QFontMetrics(LogFont()).horizontalAdvance("00/00/0000 00:00:00") + kListImageSize.width() + 16;
    header->resizeSection(CLogModel::ColTime, std::max(header->sectionSize(CLogModel::ColTime), timeWidth));

    // Single shot: an idle log costs no ticks, and the next entry starts a new period.
    m_refreshTimer.setSingleShot(true);
    m_refreshTimer.setInterval(kRefreshPeriodMs);
    connect(&m_refreshTimer, &QTimer::timeout, this, &CLogView::ShowNewest);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pList);
}

const CString& CLogView::EntryTime() {
    const CTime now = CTime::GetCurrentTime();
    // Formatting is skipped within the same second. The reference returned is to the member, so
    // its text changes with a later call in another second.
    if (now.GetTime() != m_stampTime) {
        m_stampTime = now.GetTime();
        m_strStamp = now.Format("%m/%d/%Y %H:%M:%S");
    }
    return m_strStamp;
}

void CLogView::AddEntry(u8 kind, const CString&, const CString&, const CString& deviceKindName,
                        const CString& port, const CString& nodeLabel, const CString& detail,
                        const CString& tagData, const u8* raw, u16 rawLength) {
    const CString& time = EntryTime();
    const CString device = deviceKindName + "@" + port;

    CString rawBytes;
    // The row and the file share this text, so hiding the bytes hides them in both. A null raw is
    // formatted with length 0, whatever rawLength says.
    if (kind != 0)
        rawBytes =
            m_app.m_bHideRawBytes ? CString(kHiddenRawBytes) : FormatRawBytes(raw, raw ? rawLength : 0);

    if (m_app.m_bSuppressLogRow) {
        m_model.EmptyIfFull();
    } else {
        LogRow row;
        row.kind = kind;
        row.time = time;
        row.detail = detail;
        // A kind 0 row shows only its time and detail; the other columns stay empty.
        if (kind != 0) {
            row.device = device;
            row.node = nodeLabel;
            row.tagData = tagData;
            row.rawBytes = rawBytes;
        }
        m_model.Append(std::move(row));
    }
    ScrollToNewest();

    // Tested here only to save building the text; WriteLogFileLine tests again.
    if (!m_logFile.IsWriting()) return;
    // The entry's lines go in one write, so the file holds every entry whole up to the last.
    std::string lines;
    lines.reserve(std::size_t(2 * (time.GetLength() + device.GetLength() + nodeLabel.GetLength()) +
                              rawBytes.GetLength() + detail.GetLength() + tagData.GetLength() + 64));
    // These kinds get two lines, the raw bytes first and the readable text second; the others get
    // the second only. The range is numeric with both ends included, so a kind added between them
    // gets a raw line too.
    if (kind == LOG_COMMAND || (kind >= LOG_RESPONSE && kind <= LOG_DETAIL)) {
        AppendFields(lines, {&time, kind == LOG_COMMAND ? &kRawCommand : &kRawResponse, &device, &nodeLabel});
        lines += " \t [";
        lines += rawBytes.str();
        lines += "]\n";
    }
    const CString kindText = LogKindText(kind, detail);
    // Only a text with line breaks is copied. An empty copy can therefore stand for "use the
    // original", because replacing breaks by blanks never empties a text.
    const CString detailLine = HasLineBreak(detail) ? OneLine(detail) : CString();
    const CString tagDataLine = HasLineBreak(tagData) ? OneLine(tagData) : CString();
    AppendFields(lines, {&time, &kindText, &device, &nodeLabel, detailLine.IsEmpty() ? &detail : &detailLine,
                         tagDataLine.IsEmpty() ? &tagData : &tagDataLine});
    m_logFile.WriteLogFileLine(CString(std::move(lines)));
}

void CLogView::AddMiscInfo(u32, const CString& text) {
    AddInfoRow(CString(), CString(), text);
}

void CLogView::AddDeviceMiscInfo(const CString& deviceKindName, const CString& port, const CString& nodeLabel,
                                 const CString& text) {
    AddInfoRow(deviceKindName + "@" + port, nodeLabel, text);
}

void CLogView::AddInfoRow(const CString& device, const CString& nodeLabel, const CString& text) {
    const CString time = EntryTime();
    // A COM port scan tries every port quietly: its failures reach the file only.
    if (!m_isQuiet || !m_isQuiet()) {
        // Reached as well when no quiet test was given: an empty m_isQuiet counts as not quiet.
        LogRow row;
        row.time = time;
        row.detail = text;
        row.device = device;
        row.node = nodeLabel;
        m_model.Append(std::move(row));
    }
    ScrollToNewest();
    // AddMiscInfo is the caller that passes an empty device. AddDeviceMiscInfo has at least the
    // "@", so its line keeps the device and node fields even when those texts are empty.
    if (device.IsEmpty())
        m_logFile.WriteLogFileLine(
            FormatText("%s \t Misc Info \t %s", time.GetString(), OneLine(text).GetString()));
    else
        m_logFile.WriteLogFileLine(FormatText("%s \t Misc Info \t %s \t %s \t %s", time.GetString(),
                                              device.GetString(), nodeLabel.GetString(),
                                              OneLine(text).GetString()));
}

void CLogView::Clear() {
    m_model.Clear();
}

// Opens a refresh period rather than scrolling at once. The entry that opens it was appended
// before the feed was held, so it is announced immediately but painted with the rest. With entries
// at 0, 10 and 40 ms, the first is announced at 0 and the other two in one insertion at about 50
// ms, when all three appear.
void CLogView::ScrollToNewest() {
    if (m_refreshTimer.isActive()) return;
    m_pList->setUpdatesEnabled(false);
    m_feed.Hold();
    m_refreshTimer.start();
}

// The order matters: the held rows are announced first, while painting is still off, so that the
// scroll reaches the true last row.
void CLogView::ShowNewest() {
    m_feed.Release();
    m_pList->setUpdatesEnabled(true);
    m_pList->scrollToBottom();
}

CLoggingActions::CLoggingActions(CLogFile& logFile, QObject* parent) : QObject(parent), m_logFile(logFile) {
    m_pStartLogging = new QAction(QStringLiteral("Start Logging to File"), this);
    m_pStartLogging->setObjectName(QStringLiteral("actionStartLogging"));
    m_pStopLogging = new QAction(QStringLiteral("Stop Logging to File"), this);
    m_pStopLogging->setObjectName(QStringLiteral("actionStopLogging"));
    m_pLoggingPaused = new QAction(QStringLiteral("Logging to File Paused"), this);
    m_pLoggingPaused->setObjectName(QStringLiteral("actionLoggingPaused"));
    m_pLoggingPaused->setCheckable(true);
    m_pIncludeDates = new QAction(QStringLiteral("Include Date in Timestamps"), this);
    m_pIncludeDates->setObjectName(QStringLiteral("actionIncludeDates"));
    m_pIncludeDates->setCheckable(true);

    // triggered, not toggled: the check marks follow the flags, never the other way round.
    connect(m_pStartLogging, &QAction::triggered, this, [this] { m_logFile.OnStartLogging(); });
    connect(m_pStopLogging, &QAction::triggered, this, [this] { m_logFile.OnStopLogging(); });
    connect(m_pLoggingPaused, &QAction::triggered, this, [this] {
        // Qt has already flipped the check mark when triggered arrives; UpdateChecks sets it from
        // the flag again.
        m_logFile.OnLoggingPaused();
        UpdateChecks();
    });
    connect(m_pIncludeDates, &QAction::triggered, this, [this] {
        m_logFile.OnIncludeDates();
        UpdateChecks();
    });
    UpdateChecks();
}

void CLoggingActions::AddTo(QMenu* menu) {
    menu->addAction(m_pStartLogging);
    menu->addAction(m_pStopLogging);
    menu->addAction(m_pLoggingPaused);
    menu->addAction(m_pIncludeDates);
    // The flags can change without these items, as when ReadSettings loads them, so the marks are
    // set again at each opening.
    connect(menu, &QMenu::aboutToShow, this, &CLoggingActions::UpdateChecks);
}

// setChecked emits toggled but not triggered, so setting the marks does not run the commands.
void CLoggingActions::UpdateChecks() {
    m_pLoggingPaused->setChecked(m_logFile.IsPaused());
    m_pIncludeDates->setChecked(m_logFile.IncludesDates());
}
