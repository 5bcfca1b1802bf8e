/*
 * Implements the text operations of CString on top of std::string. The three printf-style
 * functions share VFormat, which measures before it allocates. Out-of-range positions and counts
 * give clipped or empty texts, or -1 from Find, where std::string would throw.
 */
#include "platform/cstring.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace {

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // The first vsnprintf uses up its argument list, so it works on a copy and leaves args for a
    // possible second pass.
    va_copy(copy, args);
    char small[256];
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return {};
    // The length excludes the closing zero: 255 characters still fit the small buffer, while 256
    // take the second pass with 257 bytes. The extra byte is cut off afterwards.
    if (std::size_t(needed) < sizeof small) return std::string(small, std::size_t(needed));
    std::string big(std::size_t(needed) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(std::size_t(needed));
    return big;
}

} // namespace

void CString::Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    // The new text is complete before m_s is replaced, so an argument may point into this same
    // string.
    m_s = VFormat(format, args);
    va_end(args);
}

void CString::AppendFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    m_s += VFormat(format, args);
    va_end(args);
}

CString FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    CString text(VFormat(format, args));
    va_end(args);
    return text;
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

CString CString::Mid(int first, int count) const {
    // A negative start moves to 0 without shortening the count: Mid(-2, 3) of "abcdef" gives
    // "abc".
    if (first < 0) first = 0;
    if (count < 0 || first >= GetLength()) return {};
    return CString(m_s.substr(std::size_t(first), std::size_t(count)));
}

CString CString::Left(int count) const { return count <= 0 ? CString() : CString(m_s.substr(0, std::size_t(count))); }

CString CString::Right(int count) const {
    if (count <= 0) return {};
    if (count >= GetLength()) return *this;
    return CString(m_s.substr(m_s.size() - std::size_t(count)));
}

int CString::Find(char ch, int start) const {
    // A start equal to the length is allowed and finds no character.
    if (start < 0 || start > GetLength()) return -1;
    auto pos = m_s.find(ch, std::size_t(start));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Find(const char* sub, int start) const {
    if (!sub || start < 0 || start > GetLength()) return -1;
    auto pos = m_s.find(sub, std::size_t(start));
    return pos == std::string::npos ? -1 : int(pos);
}

int CString::Compare(const char* other) const {
    const auto* a = reinterpret_cast<const unsigned char*>(m_s.c_str());
    const auto* b = reinterpret_cast<const unsigned char*>(other ? other : "");
    // Stops at the first zero byte, so bytes after an embedded zero do not count here, though
    // operator== does compare them.
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return int(*a) - int(*b);
}

void CString::TrimLeft() {
    std::size_t i = 0;
    while (i < m_s.size() && std::isspace(static_cast<unsigned char>(m_s[i]))) ++i;
    m_s.erase(0, i);
}

void CString::TrimRight() {
    while (!m_s.empty() && std::isspace(static_cast<unsigned char>(m_s.back()))) m_s.pop_back();
}

void CString::MakeUpper() {
    // The cast matters for bytes above 127, which may be negative as char and are not valid
    // arguments for toupper.
    for (auto& c : m_s) c = char(std::toupper(static_cast<unsigned char>(c)));
}

int CString::Replace(char from, char to) {
    int count = 0;
    for (auto& c : m_s)
        if (c == from) {
            c = to;
            ++count;
        }
    return count;
}
