/*
 * Takes the I/O log's file from the stored settings to an open stream and back. ReadSettings only
 * fills in the path and the flags, so it has to run before OpenLogFile, which acts on them;
 * OnStartLogging sets the same members itself before it opens. Header, entries and footer pass
 * through WriteLogFileLine, which drops them unless IsWriting agrees. The pause and date flags
 * live in the shared application state.
 */
#include "shell/log_file.h"

#include "link/shell_services.h"
#include "platform/ctime.h"
#include "shell/settings.h"

namespace {

constexpr const char* kLogFileFilter = "Text Files (*.TXT)|*.TXT|";
constexpr const char* kLogFileExtension = "TXT";

} // namespace

CString LogFileBannerTime() {
    return CTime::GetCurrentTime().Format("%H:%M:%S  %m/%d/%Y");
}

CLogFile::~CLogFile() {
    CloseStream();
}

void CLogFile::CloseStream() {
    if (!m_pLogFile) return;
    std::fclose(m_pLogFile);
    // The null marks the stream as closed for IsWriting and lets the destructor call in again
    // without a second fclose.
    m_pLogFile = nullptr;
}

void CLogFile::ReadSettings() {
    m_strLogPath = GetProfileString("LoggingPath", DefaultLogPath());
    m_bLogging = IsProfileOn("Logging", 0);
    m_app.m_bLoggingPaused = IsProfileOn("LoggingTagDataOnly", 0);
    m_app.m_bLogDates = IsProfileOn("LoggingIncludeDates", 0);
}

void CLogFile::OpenLogFile() {
    if (!m_bLogging) return;
    CloseStream(); // a stream left open by an earlier Start is not written again
    // Close-on-exec: the macro compiler, started from this process, must not inherit the log.
    m_pLogFile = std::fopen(m_strLogPath.GetString(), "w+e");
    if (!m_pLogFile) {
        Shell().MessageBox(FormatText("Error: Could not open log file %s", m_strLogPath.GetString()));
        m_bLogging = 0;
        return;
    }
    WriteLogFileLine(FormatText("Log Started at %s\nFilename = %s", LogFileBannerTime().GetString(),
                                m_strLogPath.GetString()));
}

void CLogFile::WriteLogFileLine(const CString& line) {
    if (!IsWriting()) return;
    std::fwrite(line.GetString(), 1, std::size_t(line.GetLength()), m_pLogFile);
    std::fputc('\n', m_pLogFile);
    std::fflush(m_pLogFile);
}

void CLogFile::OnStartLogging() {
    // The dialog gets a copy, so a cancelled choice leaves m_strLogPath as it was.
    CString path = m_strLogPath;
    bool chosen = Shell().GetSaveFileName(kLogFileFilter, kLogFileExtension, path);
    CloseStream(); // either way the earlier stream is written no more
    if (!chosen) {
        m_bLogging = 0;
        return;
    }
    m_bLogging = 1;
    m_strLogPath = path;
    WriteProfileString("LoggingPath", path);
    WriteProfileInt("Logging", 1);
    // Comes last, since it returns at once unless m_bLogging is set and opens whatever
    // m_strLogPath holds.
    OpenLogFile();
}

void CLogFile::OnStopLogging() {
    if (!m_bLogging) return;
    CString footer = FormatText("Log Ended at %s\n", LogFileBannerTime().GetString());
    // Written before the flag is cleared and the stream closed, since IsWriting would refuse the
    // line after either.
    WriteLogFileLine(footer);
    m_bLogging = 0;
    CloseStream();
    WriteProfileInt("Logging", 0);
    Shell().MessageBox(footer);
}

void CLogFile::OnLoggingPaused() {
    m_app.m_bLoggingPaused = m_app.m_bLoggingPaused ? 0 : 1;
    WriteProfileInt("LoggingTagDataOnly", m_app.m_bLoggingPaused);
}

void CLogFile::OnIncludeDates() {
    m_app.m_bLogDates = m_app.m_bLogDates ? 0 : 1;
    WriteProfileInt("LoggingIncludeDates", m_app.m_bLogDates);
}
