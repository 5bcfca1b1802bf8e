/*
 * Takes the current time from the replaceable Clock() and converts it to local time when it is
 * needed.
 */
#include "platform/ctime.h"

#include "platform/clock.h"

CTime CTime::GetCurrentTime() { return CTime(Clock().WallNow()); }

std::tm CTime::Local() const {
    std::tm parts{};
    localtime_r(&m_time, &parts);
    return parts;
}

CString CTime::Format(const char* format) const {
    std::tm parts = Local();
    char text[128];
    // A result that does not fit in 128 bytes gives length 0 and so an empty text.
    std::size_t n = std::strftime(text, sizeof text, format, &parts);
    return CString(text, n);
}
