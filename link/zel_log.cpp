/*
 * Writes the engine's own log lines: each call stamps the shared log columns with the current
 * time, the node's details and the message, then hands the line to the shell. The columns are not
 * restored, so a Response entry logged afterwards carries this message unless a new one is set.
 */
#include "link/zel_protocol.h"

#include "link/connection.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/ctime.h"

#include <algorithm>

// m_strLogTagData is left alone, so a detail line still carries the tag data set earlier.
void CZelProtocol::FillLogColumns(const CString& message) {
    CTime now = CTime::GetCurrentTime();
    const CNode& record = Record();
    m_strLogDate = now.Format("%m/%d/%Y");
    m_strLogTime = now.Format("%H:%M:%S");
    m_strLogDevice = record.m_strShortKindName;
    m_strLogPort =
        m_pConnection && m_pConnection->m_pDevice ? m_pConnection->m_pDevice->m_strPort : CString();
    m_strLogNode = record.m_strLabel;
    m_strLogMessage = message;
}

void CZelProtocol::LogMiscInfo(const CString& text) {
    FillLogColumns(text);
    Shell().AddMiscInfo(0, text);
}

void CZelProtocol::LogDetail(const CString& text) {
    FillLogColumns(text);
    Shell().AddEntry(LOG_DETAIL, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                     m_strLogMessage, m_strLogTagData, m_aRxBuffer, u16(m_nRxCount));
}

void CZelProtocol::LogDetail(const ZelReply& reply, const CString& text) {
    FillLogColumns(text);
    Shell().AddEntry(LOG_DETAIL, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                     m_strLogMessage, m_strLogTagData, reply.packet.m_aFrame,
                     u16(std::min<u32>(reply.packet.m_nFrameLength, kFrameBufferSize)));
}
