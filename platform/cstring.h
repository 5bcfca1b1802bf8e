#pragma once

#include <string>
#include <string_view>

// Single-byte text as the device protocols and the log use it. Bytes are kept as they are; the
// GUI converts them as Latin-1.
class CString {
public:
    CString() = default;
    CString(const char* text) : m_s(text ? text : "") {}
    CString(const char* text, std::size_t length) : m_s(text, length) {}
    CString(std::string text) : m_s(std::move(text)) {}
    CString(std::string_view text) : m_s(text) {}
    CString(char ch, int count) : m_s(count > 0 ? std::size_t(count) : 0, ch) {}

    int GetLength() const { return int(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const char* GetString() const { return m_s.c_str(); }
    const std::string& str() const { return m_s; }
    char GetAt(int index) const { return index >= 0 && index < GetLength() ? m_s[std::size_t(index)] : '\0'; }
    char operator[](int index) const { return GetAt(index); }

    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void AppendFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

    CString Mid(int first) const;
    CString Mid(int first, int count) const;
    CString Left(int count) const;
    CString Right(int count) const;
    int Find(char ch, int start = 0) const;
    int Find(const char* sub, int start = 0) const;
    // Byte-wise comparison of unsigned bytes, as strcmp.
    int Compare(const char* other) const;
    void TrimLeft();
    void TrimRight();
    void MakeUpper();
    // Replaces every occurrence of one byte by another; returns how many were replaced.
    int Replace(char from, char to);

    CString& operator+=(const CString& other) { m_s += other.m_s; return *this; }
    CString& operator+=(const char* other) { m_s += other ? other : ""; return *this; }
    CString& operator+=(char ch) { m_s += ch; return *this; }

    friend CString operator+(CString a, const CString& b) { return a += b; }
    friend CString operator+(CString a, const char* b) { return a += b; }
    friend CString operator+(const char* a, const CString& b) { return CString(a) += b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const char* b) { return a.m_s == (b ? b : ""); }
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }

private:
    std::string m_s;
};

// printf into a new text; the common case of Format.
CString FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
