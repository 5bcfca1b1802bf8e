/*
 * Builds direct command frames in m_aTxFrame, logs them and hands them to the connection.
 * BuildFrame must come first, because SendCommand takes opcode and length from that buffer rather
 * than from arguments. SendCommandWithTimeout wraps SendCommand in a temporary change of the
 * connection's response timeout.
 */
#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/shell_services.h"

#include <cstring>

namespace {
constexpr u8 kOpcodeSetControllerOutputs = 0x10;
constexpr u8 kOpcodeDownloadSoftware = 0xA0;
constexpr u8 kUhfPowerMask = 0x80;
} // namespace

bool CZelProtocol::BuildFrame(u8 opcode, const u8* data, u32 dataCount) {
    if (dataCount > ZelFrame::kMaxDataCount) return false;
    // LEN counts the opcode and the data: 3 data bytes give LEN 4, sent as 00 04.
    u32 len = dataCount + 1;
    m_aTxFrame[0] = ZelFrame::kStart;
    m_aTxFrame[1] = ZelFrame::kStart;
    m_aTxFrame[2] = u8(len >> 8);
    m_aTxFrame[3] = u8(len);
    m_aTxFrame[4] = opcode;
    // memmove, because the data may already lie inside m_aTxFrame.
    if (dataCount) std::memmove(m_aTxFrame + ZelFrame::kHeaderSize, data, dataCount);
    m_aTxFrame[ZelFrame::kHeaderSize + dataCount] = ZelFrame::kEnd;
    return true;
}

bool CZelProtocol::SendCommand() {
    // LEN's extra one for the opcode, already in the header, stands in for the end byte.
    u32 length = u32(m_aTxFrame[2]) * 256 + m_aTxFrame[3] + ZelFrame::kHeaderSize;
    if (length > kFrameBufferSize) return true; // no builder writes such a LEN; never read past the frame
    u8 opcode = m_aTxFrame[4];

    if (opcode != kOpcodeDownloadSoftware || App().m_bSlowDownload) {
        if (opcode == kOpcodeSetControllerOutputs && m_aTxFrame[5] == kUhfPowerMask) {
            // Adding 0.9 before the cut to int rounds most fractions up: 128 gives 250.98, shown
            // as 251, while 255 stays 500.
            m_strCommandText.Format("Set UHF Power (%d mW)", int(m_aTxFrame[6] * 500.0 / 255.0 + 0.9));
            App().m_bUhfPowerPending = 1;
        } else {
            CString name;
            GetCommandName(opcode, name);
            m_strCommandText.Format("%s %s", name.GetString(), m_strParamText.GetString());
        }
        FillLogColumns(m_strCommandText);
        m_strLogTagData = m_strTagText;
        Shell().AddEntry(LOG_COMMAND, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                         m_strLogMessage, m_strLogTagData, m_aTxFrame, u16(length));
    }
    // Without a connection the command is only logged, and the result is still true.
    if (m_pConnection) m_pConnection->Send(kControllerNodeAddress, m_aTxFrame, length);
    return true;
}

bool CZelProtocol::SendCommandWithTimeout(u32 timeoutMs) {
    if (!m_pConnection) return SendCommand();
    double saved = m_pConnection->m_dResponseTimeout;
    // 1500 ms becomes 3.5 s. The old value is put back below because later commands share this
    // field.
    m_pConnection->m_dResponseTimeout = timeoutMs / 1000.0 + 2.0;
    bool result = SendCommand();
    m_pConnection->m_dResponseTimeout = saved;
    return result;
}
