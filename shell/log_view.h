#pragma once

#include "link/app_state.h"
#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/log_model.h"

#include <QObject>
#include <QTimer>
#include <QWidget>

#include <ctime>
#include <functional>

class CLogFile;
class QAction;
class QMenu;
class QTableView;

// Whether the current device's connection is in the quiet mode of a COM port scan; false without
// a current device.
bool CurrentConnectionIsQuiet();

// The I/O log: the lower pane of the device network window. Every command, reply, notification,
// error, detail and timeout of the engines becomes one row and, while logging to the file is on,
// its file lines. Reads the hide-raw-bytes and suppress-row flags of the application state.
class CLogView : public QWidget {
    Q_OBJECT
public:
    CLogView(CAppState& app, CLogFile& logFile, std::function<bool()> isQuiet = CurrentConnectionIsQuiet,
             QWidget* parent = nullptr);

    // date and time are the caller's and not used: the entry takes its own time stamp.
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength);
    void AddMiscInfo(u32 unused, const CString& text);
    // An information row that also fills the device and node columns; its file line carries them
    // where an entry's text line does.
    void AddDeviceMiscInfo(const CString& deviceKindName, const CString& port, const CString& nodeLabel,
                           const CString& text);
    // Empties the list; the file is not touched.
    void Clear();

    QTableView* List() const { return m_pList; }
    // The rows as they were added; the list shows them within one refresh period.
    const CLogModel& Model() const { return m_model; }

    // Rows reach the screen at most this often: a burst of entries lays out and repaints the list
    // once per period instead of once per entry.
    static constexpr int kRefreshPeriodMs = 50;

private:
    void ScrollToNewest();
    // An information row with what it names of a device (empty texts for none).
    void AddInfoRow(const CString& device, const CString& nodeLabel, const CString& text);
    void ShowNewest();
    // The entry's time stamp; built once per second of a burst.
    const CString& EntryTime();

    CAppState& m_app;
    CLogFile& m_logFile;
    std::function<bool()> m_isQuiet;
    CLogModel m_model;
    CLogListFeed m_feed{m_model};
    QTableView* m_pList = nullptr;
    std::time_t m_stampTime = -1;
    CString m_strStamp;
    QTimer m_refreshTimer;
};

// The Options > Logging commands as menu actions, with the check marks of pause and dates.
class CLoggingActions : public QObject {
    Q_OBJECT
public:
    CLoggingActions(CLogFile& logFile, QObject* parent = nullptr);
    // Appends the four items in menu order and refreshes their check marks whenever the menu shows.
    void AddTo(QMenu* menu);
    void UpdateChecks();

    QAction* m_pStartLogging = nullptr;
    QAction* m_pStopLogging = nullptr;
    QAction* m_pLoggingPaused = nullptr;
    QAction* m_pIncludeDates = nullptr;

private:
    CLogFile& m_logFile;
};

// The file's word for an entry kind; kind 0 uses the detail text itself.
CString LogKindText(u8 kind, const CString& detail);
