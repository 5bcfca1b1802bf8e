/*
 * Converts between bytes and the text forms used in logs, pages and input fields. The formatters
 * build a new CString byte by byte, most of them through AppendByte. The hexadecimal parsers share
 * one path: ForEachToken cuts the text and ParseToken turns each piece into a byte or an error.
 * Parsers that fill a buffer write to it only after the whole text has been accepted, so a refusal
 * leaves the caller's bytes alone.
 */
#include "link/data_text.h"

#include "link/app_state.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// explicit_bzero is used because a plain memset on a buffer about to be freed may be optimised
// away. The vector keeps its size, so this has to run after the last use of the contents.
void WipeBytes(std::vector<u8>& bytes) {
    if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
}

void AppendByte(CString& text, u8 byte, bool hex) {
    if (hex)
        text.AppendFormat("%02X ", byte);
    else if (byte)
        text += char(byte); // "%c" of a zero byte adds nothing
}

bool IsSeparator(char ch) {
    return ch == ' ' || ch == ',' || ch == '\t' || ch == '\r' || ch == '\n';
}

int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    return -1;
}

// Calls take(token) for each token of text until it returns false.
template <class Take> void ForEachToken(const CString& text, Take take) {
    const std::string& s = text.str();
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && IsSeparator(s[i]))
            ++i;
        std::size_t end = i;
        while (end < s.size() && !IsSeparator(s[end]))
            ++end;
        if (end > i && !take(CString(s.substr(i, end - i)))) return;
        i = end;
    }
}

// The character check runs over the whole token before the length check, so "1G3" is reported as
// NotHex and "123" as TokenTooLong. The output byte is set only on success.
DataTextError ParseToken(const CString& token, u8& byte) {
    int value = 0;
    for (int i = 0; i < token.GetLength(); ++i) {
        const int digit = HexDigit(token[i]);
        if (digit < 0) return DataTextError::NotHex;
        value = value * 16 + digit;
    }
    if (token.GetLength() > 2) return DataTextError::TokenTooLong;
    byte = u8(value);
    return DataTextError::None;
}

} // namespace

CString FormatTagData(const PacketData& data, u32 first, u32 count) {
    CString text;
    // The mode is read once, so one text never mixes the two notations. Any value other than 1
    // means ASCII.
    const bool hex = App().m_bHexDisplay == 1;
    for (u32 i = 0; i < count; ++i)
        AppendByte(text, data[first + i], hex);
    return text;
}

CString FormatDataBytes(const u8* bytes, u32 count, bool hex) {
    CString text;
    for (u32 i = 0; i < count; ++i)
        AppendByte(text, bytes[i], hex);
    return text;
}

CString FormatCharacters(const PacketData& data) {
    CString text;
    for (u32 i = 0; i < data.Count(); ++i)
        if (data[i] != 0) text += char(data[i]);
    return text;
}

CString FormatHexId(const PacketData& data, u32 first, u32 count) {
    CString text;
    for (u32 i = 0; i < count; ++i)
        text.AppendFormat("%02X", data[first + i]);
    return text;
}

CString FormatRawBytes(const u8* bytes, u32 count) {
    // Every logged frame comes through here: a table, not printf per byte.
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // The string starts as all blanks, three characters per byte, and the loop fills only the
    // first two of each group. 0x3F becomes "3F " with its blank already in place.
    std::string text(std::size_t(count) * 3, ' ');
    for (u32 i = 0; i < count; ++i) {
        text[std::size_t(i) * 3] = kDigits[bytes[i] >> 4];
        text[std::size_t(i) * 3 + 1] = kDigits[bytes[i] & 0x0F];
    }
    return CString(std::move(text));
}

DataTextParse ParseHexBytes(const CString& text, u8* out, u32 capacity) {
    DataTextParse result;
    std::vector<u8> bytes;
    // Room for every token at once: growing would leave copies behind that WipeBytes never sees.
    bytes.reserve(std::min<std::size_t>(capacity, std::size_t(text.GetLength()) / 2 + 1));
    // Capacity is tested only for a token that parsed, so a malformed token past the end is
    // reported as malformed rather than as one byte too many. The first error ends the walk and
    // keeps its token for the caller's message.
    ForEachToken(text, [&](const CString& token) {
        u8 byte = 0;
        result.error = ParseToken(token, byte);
        if (result.error == DataTextError::None && bytes.size() >= capacity)
            result.error = DataTextError::TooManyBytes;
        if (result.error != DataTextError::None) {
            result.token = token;
            return false;
        }
        bytes.push_back(byte);
        return true;
    });
    if (!result.Ok()) {
        WipeBytes(bytes);
        return result;
    }
    // Reached only when every token was good. An empty text gets here too and succeeds with count
    // 0; the test avoids handing memcpy a null pointer.
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    result.count = u32(bytes.size());
    // The text may have been a sector key: no copy of its bytes stays behind in freed memory.
    WipeBytes(bytes);
    return result;
}

DataTextParse ParseAsciiBytes(const CString& text, u8* out, u32 capacity) {
    DataTextParse result;
    if (u32(text.GetLength()) > capacity) {
        result.error = DataTextError::TooManyBytes;
        return result;
    }
    if (!text.IsEmpty()) std::memcpy(out, text.GetString(), std::size_t(text.GetLength()));
    result.count = u32(text.GetLength());
    return result;
}

DataTextParse ParseHexByte(const CString& text, u8& value) {
    DataTextParse result;
    ForEachToken(text, [&](const CString& token) {
        u8 byte = 0;
        result.error = ParseToken(token, byte);
        if (result.Ok()) {
            value = byte;
            result.count = 1;
        } else {
            result.token = token;
        }
        // Ends the walk after the first token whatever its outcome, so "0A ZZ" gives 0x0A and the
        // rest is not examined.
        return false;
    });
    return result;
}

bool ParseDottedAddress(const CString& text, u8 out[4]) {
    const std::string& s = text.str();
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
            ++i;
    };
    skipBlanks();
    u8 parts[4] = {};
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (i >= s.size() || s[i] != '.') return false;
            ++i;
        }
        unsigned value = 0;
        std::size_t digits = 0;
        // Up to four digits are taken although three are allowed, so that the check below sees the
        // fourth and refuses "0001". The limit also keeps value at 9999 or less, so it cannot
        // overflow.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 4) {
            value = value * 10 + unsigned(s[i] - '0');
            ++digits;
            ++i;
        }
        if (digits == 0 || digits > 3 || value > 255) return false;
        parts[part] = u8(value);
    }
    skipBlanks();
    // Anything left over refuses the text, such as the ".5" of "1.2.3.4.5".
    if (i != s.size()) return false;
    std::memcpy(out, parts, sizeof parts);
    return true;
}

CString FormatDottedAddress(const u8 address[4]) {
    return FormatText("%u.%u.%u.%u", unsigned(address[0]), unsigned(address[1]), unsigned(address[2]),
                      unsigned(address[3]));
}
