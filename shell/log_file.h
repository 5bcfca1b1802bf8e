#pragma once

#include "link/app_state.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdio>

// The I/O log's text file and the Options > Logging commands. Each line is flushed as it is
// written, so the file is complete up to the last entry however the run ends. The application owns
// one; the log view writes its entry lines here and the connect flow its "Unable to connect!".
class CLogFile {
public:
    explicit CLogFile(CAppState& app) : m_app(app) {}
    ~CLogFile(); // closes without a footer, as the program's exit does
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // "LoggingPath", "Logging", "LoggingTagDataOnly" and "LoggingIncludeDates", read at start-up.
    void ReadSettings();
    // Opens m_strLogPath emptied and writes the header; only while m_bLogging is set. A path that
    // cannot be opened is reported and turns logging off.
    void OpenLogFile();
    // One line and a newline, flushed; nothing while logging is off or paused.
    void WriteLogFileLine(const CString& line);

    void OnStartLogging();
    void OnStopLogging();
    void OnLoggingPaused();
    void OnIncludeDates();

    // Whether a line written now reaches the file; lets callers skip building lines nobody keeps.
    bool IsWriting() const { return m_bLogging && !m_app.m_bLoggingPaused && m_pLogFile; }
    bool IsPaused() const { return m_app.m_bLoggingPaused; }
    bool IncludesDates() const { return m_app.m_bLogDates; }

    std::FILE* m_pLogFile = nullptr;
    CString m_strLogPath;
    u8 m_bLogging = 0;

private:
    void CloseStream();

    CAppState& m_app; // m_bLoggingPaused and m_bLogDates
};

// Time stamps of the header and the footer: time, two blanks, date.
CString LogFileBannerTime();
