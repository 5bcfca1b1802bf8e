/*
 * Assembles received bytes into frames and queues each complete one as a packet. ReceiveChar
 * advances a state machine by one byte per call, keeping its place in member fields between calls.
 * A byte that breaks the format discards the frame through RejectFrame, while an accepted end byte
 * makes AddPacket copy the buffer into the ring that GetPacket reads.
 */
#include "link/zel_protocol.h"

#include <cstring>

void CZelProtocol::RejectFrame() {
    // Logs only the first rejection while the flag is set; nothing here clears it, so later ones
    // are silent.
    if (!m_bBadFrameLogged) {
        LogDetail("Badly Formatted Response Discarded");
        m_bBadFrameLogged = 1;
    }
    m_nRxCount = 0;
    m_nRxState = ZEL_STATE_READY;
}

void CZelProtocol::ReceiveChar(u8 byte) {
    // The length gate keeps a frame inside the buffer; this guards the invariant all the same.
    if (m_nRxCount >= kFrameBufferSize) {
        RejectFrame();
        return;
    }
    // Stored before the switch, so m_nRxCount already includes the end byte when AddPacket runs.
    m_aRxBuffer[m_nRxCount++] = byte;

    switch (m_nRxState) {
    case ZEL_STATE_READY:
        if (byte == ZelFrame::kStart)
            m_nRxState = ZEL_STATE_AWAITING_STX_2;
        else
            RejectFrame();
        break;
    case ZEL_STATE_AWAITING_STX_2:
        if (byte == ZelFrame::kStart)
            m_nRxState = ZEL_STATE_AWAITING_LENGTH_MSB;
        else
            RejectFrame();
        break;
    case ZEL_STATE_AWAITING_LENGTH_MSB:
        m_nRemaining = u16(byte * 256);
        m_nRxState = ZEL_STATE_AWAITING_LENGTH_LSB;
        break;
    case ZEL_STATE_AWAITING_LENGTH_LSB:
        m_nRemaining = u16(m_nRemaining + byte);
        // The length counts the opcode: bytes 0x00 0x05 give 5, hence 4 data bytes. A zero length
        // wraps this count, but the check below rejects it.
        m_nDataCount = u32(m_nRemaining) - 1;
        if (m_nRemaining >= 1 && m_nRemaining <= ZelFrame::kMaxLen)
            m_nRxState = ZEL_STATE_AWAITING_OPCODE;
        else
            RejectFrame();
        break;
    case ZEL_STATE_AWAITING_OPCODE:
        m_nRxOpcode = byte;
        --m_nRemaining;
        // A length of 1 means no data, so the end byte comes next.
        m_nRxState = m_nRemaining ? ZEL_STATE_AWAITING_DATA : ZEL_STATE_AWAITING_ETX;
        break;
    case ZEL_STATE_AWAITING_DATA:
        if (--m_nRemaining == 0) m_nRxState = ZEL_STATE_AWAITING_ETX;
        break;
    case ZEL_STATE_AWAITING_ETX:
        if (byte == ZelFrame::kEnd) {
            AddPacket();
            m_nRxState = ZEL_STATE_READY;
        } else {
            RejectFrame();
        }
        break;
    default:
        // A state the machine never sets; start over.
        m_nRxCount = 0;
        m_nRxState = ZEL_STATE_READY;
        break;
    }
}

u8 CZelProtocol::AddPacket() {
    if (PacketQueue::IsFull(m_nQueued)) {
        // The ring would overwrite the oldest unread packet: refuse the new frame instead.
        LogDetail("Internal Packet Queue Overflow Error");
        m_nRxCount = 0;
        return 0;
    }
    CProtocolPacket* packet = PacketQueue::WriteSlot(m_apPackets, m_nWritePos);
    packet->m_nOpcode = m_nRxOpcode;
    packet->m_nDataCount = m_nDataCount;
    packet->m_nFrameLength = m_nRxCount;
    std::memcpy(packet->m_aData, m_aRxBuffer + ZelFrame::kHeaderSize, m_nRxCount - ZelFrame::kHeaderSize);
    std::memcpy(packet->m_aFrame, m_aRxBuffer, m_nRxCount);
    // Commit comes after the slot is filled, so the queue never counts a half-written packet.
    PacketQueue::Commit(m_nWritePos, m_nQueued);
    m_nRxCount = 0;
    return 0;
}

CProtocolPacket* CZelProtocol::GetPacket() {
    return PacketQueue::Take(m_apPackets, m_nReadPos, m_nWritePos, m_nQueued, m_nHeldPackets);
}
