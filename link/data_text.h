#pragma once

#include "link/packet.h"
#include "platform/cstring.h"

// Tag data as the application's display mode shows it: "%02X " per byte in hexadecimal mode (a
// blank after the last byte too), "%c" per byte in ASCII mode.
CString FormatTagData(const PacketData& data, u32 first, u32 count);
// Bytes as characters, one "%c" per byte whatever the display mode: a zero byte adds nothing. Names
// that controllers send.
CString FormatCharacters(const PacketData& data);
// Bytes as "%02X" each without separators: tag IDs, status bytes, addresses.
CString FormatHexId(const PacketData& data, u32 first, u32 count);
// Bytes as "%02X " each: the raw bytes of a log row.
CString FormatRawBytes(const u8* bytes, u32 count);
