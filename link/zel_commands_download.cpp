// Direct builders of the software download and of the sector-key commands.

#include "link/zel_commands_data.h"

#include "link/app_state.h"
#include "link/node.h"
#include "platform/ctime.h"

#include <cstring>

namespace {

constexpr u8 kClearFlashBlock = 0x80;
constexpr u32 kKeySize = 6;

// The key frame has been logged (raw bytes hidden) and written; keep no copy of the key behind.
void WipeTransmitData(CZelProtocol& engine) {
    std::memset(engine.m_aTxFrame + ZelFrame::kHeaderSize, 0,
                sizeof engine.m_aTxFrame - ZelFrame::kHeaderSize);
}

bool SendKeyCommand(CZelProtocol& engine, u8 opcode, ZelCommandData& data, u8 sector) {
    // The log shows no raw bytes from here on, for the rest of the run.
    App().m_bHideRawBytes = 1;
    bool sent = SendZelCommand(engine, opcode, data, FormatText("(Sector=%d)", sector));
    data.Wipe();
    WipeTransmitData(engine);
    return sent;
}

} // namespace

bool CZelProtocol::DownloadSoftwareClearFlashBlock(u8, u8 block) {
    ZelCommandData data;
    data.Put8(Record().m_config.m_nControllerType);
    data.Put8(block | kClearFlashBlock);
    return SendZelCommand(*this, 0xA0, data, FormatText("(Clear Flash Block %d)", block));
}

bool CZelProtocol::DownloadSoftware(u8, u8 blockByte, const u8* data, u8 count) {
    ZelCommandData command;
    command.Put8(Record().m_config.m_nControllerType);
    command.Put8(blockByte);
    command.PutBytes(data, count);
    return SendZelCommand(*this, 0xA0, command, CString());
}

bool CZelProtocol::FinalizeDownload(u8, u32 checkValue) {
    ZelCommandData data;
    switch (Record().m_config.m_nControllerType) {
    case 0:
    case 1:
    case 2:
    case 4:
    case 11:
    case 12:
    case 13:
    case 14: data.Put16(checkValue); break;
    case 3:
    case 9: {
        CTime today = CTime::GetCurrentTime();
        data.Put16(checkValue);
        data.Put8(u32(today.GetDay()));
        data.Put8(u32(today.GetMonth()));
        data.Put16(u32(today.GetYear()));
        break;
    }
    default: return false; // no finalize form is known for this controller type
    }
    return SendZelCommand(*this, 0xA2, data, CString());
}

bool CZelProtocol::LoadMifareKey(u8, u8 sector, u16 timeoutMs, u8 firstKeyType, const u8* firstKey,
                                 u8 secondKeyType, const u8* secondKey) {
    ZelCommandData data;
    data.Put8(sector);
    data.Put16(timeoutMs);
    data.Put8(firstKeyType);
    data.Put8(secondKeyType);
    data.PutBytes(firstKey, kKeySize);
    data.PutBytes(secondKey, kKeySize);
    return SendKeyCommand(*this, 0xA4, data, sector);
}

bool CZelProtocol::TestMifareKey(u8, u8 sector, u16 timeoutMs, u8 keyType, const u8* key) {
    ZelCommandData data;
    data.Put8(sector);
    data.Put16(timeoutMs);
    data.Put8(keyType);
    data.PutBytes(key, kKeySize);
    return SendKeyCommand(*this, 0xA5, data, sector);
}
