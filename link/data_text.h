#pragma once

#include "link/packet.h"
#include "platform/cstring.h"

// Tag data as the application's display mode shows it: "%02X " per byte in hexadecimal mode (a
// blank after the last byte too), "%c" per byte in ASCII mode.
CString FormatTagData(const PacketData& data, u32 first, u32 count);
// The same two notations chosen by the caller: the pages' own "Hex (with Spaces)" and "ASCII".
// A zero byte adds nothing in ASCII notation.
CString FormatDataBytes(const u8* bytes, u32 count, bool hex);
// Bytes as characters, one "%c" per byte whatever the display mode: a zero byte adds nothing. Names
// that controllers send.
CString FormatCharacters(const PacketData& data);
// Bytes as "%02X" each without separators: tag IDs, status bytes, addresses.
CString FormatHexId(const PacketData& data, u32 first, u32 count);
// Bytes as "%02X " each: the raw bytes of a log row.
CString FormatRawBytes(const u8* bytes, u32 count);

// Why a data text was refused. A refused text writes nothing to the destination.
enum class DataTextError : u8 {
    None,
    NotHex,       // a token holds a character that is no hexadecimal digit
    TokenTooLong, // a token of more than two digits is no byte
    TooManyBytes, // more bytes than the destination holds
};

struct DataTextParse {
    DataTextError error = DataTextError::None;
    u32 count = 0; // bytes written
    CString token; // the refused token
    bool Ok() const { return error == DataTextError::None; }
};

// "Hex (with Spaces)": tokens cut at blanks, commas, tabs, carriage returns and line feeds, each
// one or two hexadecimal digits giving the next byte from out[0] on.
DataTextParse ParseHexBytes(const CString& text, u8* out, u32 capacity);
// "ASCII": each character is one byte.
DataTextParse ParseAsciiBytes(const CString& text, u8* out, u32 capacity);
// The first token of a one-byte field (fill byte, AFI, DSFID); an empty text leaves value as it
// was and gives count 0.
DataTextParse ParseHexByte(const CString& text, u8& value);

// An IPv4 address as four decimal parts 0..255 of one to three digits, separated by dots, with
// nothing else but blanks around it. A refused text writes nothing to out.
bool ParseDottedAddress(const CString& text, u8 out[4]);
CString FormatDottedAddress(const u8 address[4]);
