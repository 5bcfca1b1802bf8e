/*
 * Holds a plain time_t and converts it through Local() on each request for a part, so the parts
 * follow the local time zone.
 */
#pragma once

#include "platform/cstring.h"

#include <ctime>

// Calendar time in local time, read from the program's clock.
class CTime {
public:
    CTime() = default;
    explicit CTime(std::time_t t) : m_time(t) {}
    static CTime GetCurrentTime();

    CString Format(const char* format) const;
    std::time_t GetTime() const { return m_time; }
    // The tm fields count years from 1900 and months from 0.
    int GetYear() const { return Local().tm_year + 1900; }
    int GetMonth() const { return Local().tm_mon + 1; }
    int GetDay() const { return Local().tm_mday; }
    int GetHour() const { return Local().tm_hour; }
    int GetMinute() const { return Local().tm_min; }
    int GetSecond() const { return Local().tm_sec; }
    // Sunday is 1 and Saturday 7.
    int GetDayOfWeek() const { return Local().tm_wday + 1; }

private:
    std::tm Local() const;
    std::time_t m_time = 0;
};
