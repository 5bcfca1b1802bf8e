/*
 * Fills the log columns kept in the engine and passes them to the shell as detail or miscellaneous
 * entries. Each call overwrites the columns, including the message, so text set earlier for
 * another entry is lost. Detail entries also carry raw bytes, either from the receive buffer or
 * from the reply's own frame.
 */
#include "netproto/ruv_protocol.h"

#include "link/connection.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "platform/ctime.h"

#include <algorithm>

CDevice* CRuvProtocol::OwnDevice() const {
    return m_pConnection ? m_pConnection->m_pDevice : nullptr;
}

// Leaves m_strLogTagData alone, so a detail entry shows the tag data of the packet in hand.
// Without a device the port column is blank.
void CRuvProtocol::FillLogColumns(u8 node, const CString& message) {
    CTime now = CTime::GetCurrentTime();
    const CNode& record = Record(node);
    const CDevice* device = OwnDevice();
    m_strLogDevice = record.m_strShortKindName;
    m_strLogPort = device ? device->m_strPort : CString();
    m_strLogNode = record.m_strLabel;
    m_strLogDate = now.Format("%m/%d/%Y");
    m_strLogTime = now.Format("%H:%M:%S");
    m_strLogMessage = message;
}

void CRuvProtocol::LogMiscInfo(u8 node, const CString& text) {
    FillLogColumns(node, text);
    Shell().AddMiscInfo(0, m_strLogMessage);
}

void CRuvProtocol::LogDetail(u8 node, const CString& text) {
    FillLogColumns(node, text);
    // The raw bytes are those of the frame being received, so a framing error shows what was refused.
    Shell().AddEntry(LOG_DETAIL, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                     m_strLogMessage, m_strLogTagData, m_aRxBuffer, u16(m_nRxCount));
}

void CRuvProtocol::LogDetail(const RuvReply& reply, const CString& text) {
    FillLogColumns(reply.nodeAddress, text);
    Shell().AddEntry(LOG_DETAIL, m_strLogDate, m_strLogTime, m_strLogDevice, m_strLogPort, m_strLogNode,
                     m_strLogMessage, m_strLogTagData, reply.packet.m_aFrame,
                     u16(std::min<u32>(reply.packet.m_nFrameLength, kFrameBufferSize)));
}
