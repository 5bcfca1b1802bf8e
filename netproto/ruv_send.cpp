/*
 * Builds command frames in the one transmit buffer m_aTxFrame, logs them and hands them to the
 * connection. BuildFrame fills the buffer, and SendCommand reads the length and opcode back out of
 * it, so no other build may come between a build and its send. SendCommandWithTimeout wraps the
 * same send with a different response timeout.
 */
#include "netproto/ruv_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/shell_services.h"

#include <cstring>

namespace {
constexpr u8 kOpcodeDownloadSoftware = 0x09;
constexpr u8 kOpcodeSetControllerOutputs = 0x4C;
constexpr u8 kUhfPowerMask = 0x80;

// LEN counts 16-bit words from LENhi on; the two bytes before it are outside LEN.
u32 CommandFrameLength(const u8* frame) {
    // Bytes 01 02 mean 258 words: 512 + 4 + 2 = 518 bytes.
    return u32(frame[2]) * 512 + u32(frame[3]) * 2 + 2;
}
} // namespace

bool CRuvProtocol::BuildFrame(u8 destination, u8 opcode, const u8 (&params)[6], const u8* data,
                              u32 dataCount) {
    if (dataCount > RuvFrame::kMaxCommandData) return false;
    // Odd data is rounded up to a whole word: 3 bytes give 6 + 2 = 8 words, and the pad byte below
    // is cleared.
    const u32 len = 6 + (dataCount + 1) / 2;
    // The data may come from the frame itself; move it before the header overwrites anything.
    if (dataCount) std::memmove(m_aTxFrame + RuvFrame::kCommandHeaderSize, data, dataCount);
    if (dataCount & 1) m_aTxFrame[RuvFrame::kCommandHeaderSize + dataCount] = 0;
    m_aTxFrame[0] = RuvFrame::kStart;
    m_aTxFrame[1] = destination;
    m_aTxFrame[2] = u8(len >> 8);
    m_aTxFrame[3] = u8(len);
    m_aTxFrame[4] = RuvFrame::kCommandType;
    m_aTxFrame[5] = opcode;
    m_aTxFrame[6] = 0;
    m_aTxFrame[7] = destination;
    std::memcpy(m_aTxFrame + 8, params, 6);
    return true;
}

bool CRuvProtocol::SendCommand(u8 node) {
    const u32 length = CommandFrameLength(m_aTxFrame);
    if (length > kFrameBufferSize) return true; // no builder writes such a LEN; never read past the frame
    const u8 opcode = m_aTxFrame[5];

    // Download frames are logged only in slow mode, but sent either way.
    if (opcode != kOpcodeDownloadSoftware || App().m_bSlowDownload) {
        if (opcode == kOpcodeSetControllerOutputs && m_aTxFrame[15] == kUhfPowerMask) {
            // Adding 0.99 before the cut to int rounds up: 1 gives 1.96, shown as 2 mW.
            m_strCommandText.Format("Set UHF Power (%d mW)", int(m_aTxFrame[17] * 500.0 / 255.0 + 0.99));
            App().m_bUhfPowerPending = 1;
        } else {
            CString name;
            GetCommandName(opcode, name, OwnDevice());
            m_strCommandText.Format("%s %s", name.GetString(), m_strParamText.GetString());
        }
        FillLogColumns(node, m_strCommandText);
        m_strLogTagData.Empty();
        Shell().AddEntry(LOG_COMMAND, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                         m_strLogMessage, m_strLogTagData, m_aTxFrame, u16(length));
    }
    if (m_pConnection) m_pConnection->Send(node, m_aTxFrame, length);
    return true;
}

bool CRuvProtocol::SendCommandWithTimeout(u8 node, u32 timeoutMs) {
    if (!m_pConnection) return SendCommand(node);
    // The timeout belongs to the connection, so it is put back after this one send. 5000 ms
    // becomes 7.0 seconds.
    const double saved = m_pConnection->m_dResponseTimeout;
    m_pConnection->m_dResponseTimeout = timeoutMs / 1000.0 + 2.0;
    const bool result = SendCommand(node);
    m_pConnection->m_dResponseTimeout = saved;
    return result;
}
