/*
 * Checks the string and time classes against fixed expected results, much of it through tables of
 * cases whose index or operands are printed on failure. The string part covers formatting,
 * slicing, searching and ordering, with attention to negative, oversized and null arguments. The
 * time part depends on the process-wide TZ variable, so a scoped guard sets the zone and restores
 * it on leaving the test.
 */
#include "platform/cstring.h"
#include "platform/ctime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace {

TEST(CString, Format) {
    EXPECT_EQ(FormatText("Com%d Opened", 3), "Com3 Opened");
    EXPECT_EQ(FormatText("%02X %02X", 0x0A, 0xFF), "0A FF");
    EXPECT_EQ(FormatText("Connecting to %s:%d", "10.0.0.7", 2101), "Connecting to 10.0.0.7:2101");
    EXPECT_EQ(FormatText("%s", ""), "");

    // Longer than the first try's buffer.
    std::string longText(1000, 'x');
    EXPECT_EQ(FormatText("<%s>", longText.c_str()), "<" + longText + ">");

    CString text("old");
    text.Format("%u bytes", 2124u);
    EXPECT_EQ(text, "2124 bytes");
    text.AppendFormat(", %c", 'k');
    EXPECT_EQ(text, "2124 bytes, k");
}

// A start below zero counts as zero without shortening the count, so Mid(-2, 3) is "ABC". A count
// past the end is cut, so Mid(4, 10) is "EF", and a count of zero or less gives an empty string.
TEST(CString, MidLeftRight) {
    const CString text("ABCDEF");
    struct Case {
        CString got;
        const char* expected;
    };
    const Case cases[] = {
        {text.Mid(2), "CDEF"}, {text.Mid(2, 3), "CDE"},  {text.Mid(4, 10), "EF"}, {text.Mid(6), ""},
        {text.Mid(9, 2), ""},  {text.Mid(-2, 3), "ABC"}, {text.Mid(1, 0), ""},    {text.Mid(1, -1), ""},
        {text.Left(2), "AB"},  {text.Left(0), ""},       {text.Left(-3), ""},     {text.Left(20), "ABCDEF"},
        {text.Right(2), "EF"}, {text.Right(0), ""},      {text.Right(-1), ""},    {text.Right(20), "ABCDEF"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

// Results are positions in the whole string, even when the search starts later: '3' sought from 10
// is found at 11. A start at the length, 13 here, or outside the string gives -1, and "12" sought
// from 9 is missed because it begins at 8.
TEST(CString, Find) {
    const CString text("MFR ID# 12:34");
    struct Case {
        int got;
        int expected;
    };
    const Case cases[] = {
        {text.Find('#'), 6},       {text.Find('M'), 0},       {text.Find('3', 10), 11},
        {text.Find('Q'), -1},      {text.Find('M', 1), -1},   {text.Find('4', 13), -1},
        {text.Find('M', -1), -1},  {text.Find('M', 99), -1},  {text.Find("ID#"), 4},
        {text.Find("12", 9), -1},  {text.Find(""), 0},        {text.Find(nullptr), -1},
        {text.Find("34", 11), 11}, {CString().Find('a'), -1},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].got, cases[i].expected) << "case " << i;
}

TEST(CString, CompareOrdersUnsignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // The last case needs unsigned comparison: 0xE9 is 233 and sorts after 'z' at 122, while as a
    // signed char it would be negative and sort before it.
    const Case cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", -1}, {"abd", "abc", 1}, {"ab", "abc", -1},
        {"abc", "ab", 1},  {"", "", 0},        {"", "a", -1},     {"\xE9", "z", 1},
    };
    // Reduces a result to -1, 0 or 1, so the test does not depend on how large a number Compare
    // returns.
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const auto& c : cases)
        EXPECT_EQ(sign(CString(c.a).Compare(c.b)), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(sign(CString("a").Compare(nullptr)), 1);
}

// Fixes the time zone for one test; localtime_r reads TZ only after tzset.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        // The value is copied before setenv runs, since that call may invalidate the pointer from
        // getenv.
        if (const char* old = std::getenv("TZ")) m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Empty when TZ was not set at all, which the destructor must tell from a TZ set to an empty
    // string.
    std::optional<std::string> m_old;
};

TEST(CTime, FormatsLocalTime) {
    ScopedTimeZone utc("UTC0");
    // 2026-03-04 05:06:07 UTC, a Wednesday.
    const CTime time(std::time_t(1772600767));
    EXPECT_EQ(time.Format("%m/%d/%Y %H:%M:%S"), "03/04/2026 05:06:07");
    EXPECT_EQ(time.Format("%Y%m%d"), "20260304");
    EXPECT_EQ(time.Format(""), "");
    EXPECT_EQ(time.GetYear(), 2026);
    EXPECT_EQ(time.GetMonth(), 3);
    EXPECT_EQ(time.GetDay(), 4);
    EXPECT_EQ(time.GetHour(), 5);
    EXPECT_EQ(time.GetMinute(), 6);
    EXPECT_EQ(time.GetSecond(), 7);
    EXPECT_EQ(time.GetDayOfWeek(), 4) << "Sunday is 1";

    // POSIX zone strings count westward, so "XST-2" lies two hours ahead of UTC and 05:06:07
    // becomes 07:06:07. The same CTime object shows the new hour, so the zone is applied when
    // formatting. This guard is destroyed first and puts UTC0 back before the outer one restores
    // the original.
    ScopedTimeZone east("XST-2");
    EXPECT_EQ(time.Format("%m/%d/%Y %H:%M:%S"), "03/04/2026 07:06:07");
}

} // namespace
