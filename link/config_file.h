#pragma once

#include "link/controller_records.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <array>
#include <cstddef>
#include <vector>

// The controller configuration file (.NCFG): format byte 0x01, N and the controller name, the
// 19-byte configuration block, 0xFF, eight macro entries (L, name, M, body), 0xFE, eight 16-byte
// trigger records with little-endian words, 0xFD as the last byte.
namespace Ncfg {
inline constexpr u8 kFormat = 0x01;
inline constexpr u8 kConfigEnd = 0xFF;
inline constexpr u8 kMacrosEnd = 0xFE;
inline constexpr u8 kTriggersEnd = 0xFD;
inline constexpr std::size_t kTriggerRecordSize = 16;
inline constexpr int kMacroCount = 8;
inline constexpr int kTriggerCount = 8;
// Names and macro bodies have one-byte lengths.
inline constexpr std::size_t kMaxFieldLength = 255;
// The largest well-formed file is about 4.5 KiB; anything past this is refused unread.
inline constexpr std::size_t kMaxFileSize = 64 * 1024;
// Written for an empty controller name, and read for a name of length 0.
inline constexpr const char* kUnnamedController = "Unnamed controller";
} // namespace Ncfg

struct NcfgMacro {
    CString m_strName;
    std::vector<u8> m_body; // empty: no macro

    bool operator==(const NcfgMacro&) const = default;
};

// A whole file's contents, checked. Macro and trigger n are at index n - 1.
struct NcfgImage {
    CString m_strName;
    std::array<u8, kControllerConfigWireSize> m_aConfig{};
    std::array<NcfgMacro, Ncfg::kMacroCount> m_aMacro;
    std::array<TriggerRecord, Ncfg::kTriggerCount> m_aTrigger{};
};
bool operator==(const NcfgImage& a, const NcfgImage& b);

// Checks the whole file; on success fills image, otherwise leaves it alone and says in error what
// is wrong (a phrase that completes "... is not a controller configuration file: ").
bool ParseNcfg(const std::vector<u8>& file, NcfgImage& image, CString& error);

// The file's bytes. Texts and bodies longer than their one-byte length fields are cut to 255
// bytes; an empty controller name is written as kUnnamedController; an empty macro is 00 00
// whatever its name.
std::vector<u8> SerialiseNcfg(const NcfgImage& image);
