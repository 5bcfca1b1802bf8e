#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

inline constexpr u32 kSectorKeySize = 6;

// The entries of the Load Key page's key lists.
enum class SectorKeyChoice { Transport = 0, Kob = 1, Vard = 2 };

// One sector key and its key type byte, held for one operation and wiped when it goes.
class CSectorKey {
public:
    CSectorKey() = default;
    CSectorKey(const CSectorKey&) = delete;
    CSectorKey& operator=(const CSectorKey&) = delete;
    ~CSectorKey() { Wipe(); }

    void Wipe();

    u8 m_aKey[kSectorKeySize] = {};
    u8 m_nType = 0;
};

// The installation's file of sector keys: the environment variable QUILLMARK_SECTOR_KEYS when set,
// else /etc/quillmark/sector-keys.conf. One key a line, "NAME = six hexadecimal bytes", for the
// names KOB1K (the KOB key of Mifare 1K tags), KOB4K (of Mifare 4K tags) and VARD; lines starting
// with '#' or ';' are comments.
CString SectorKeyFilePath();

// The key of a list entry for a 1K or 4K tag. The transport key (six bytes 0xFF) is the tag
// family's own; the others are read from the key file at each call. False, with a message naming
// the key and the file (never a key's value), when the file or the key is missing, or the key is
// not exactly six hexadecimal bytes.
bool LoadSectorKey(SectorKeyChoice choice, bool mifare4k, CSectorKey& key, CString& problem);
