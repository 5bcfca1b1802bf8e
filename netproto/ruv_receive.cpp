/*
 * Assembles reply frames from single bytes and queues them as packets. ReceiveChar stores each
 * byte in m_aRxBuffer and moves the state machine on, with header fields going to m_rxHeader and
 * m_nRemaining counting down the bytes that LEN still promises. When the count reaches zero,
 * AddPacket copies header, data and raw frame into a queue slot, which GetPacket later hands to
 * the dispatcher. A byte that breaks the format drops the partial frame through RejectByte, and
 * the search for a frame start resumes with the next byte. m_nRxCount has to return to 0 whenever
 * a frame ends, since the next one is built from the start of the buffer.
 */
#include "netproto/ruv_protocol.h"

#include "link/device.h"
#include "platform/trace.h"

#include <cstring>

namespace {

// The largest length this admits is 4 * 512 + 255 * 2 = 2558 bytes, which fits the 16-bit
// m_nRemaining. The buffer limit is tested separately once LENlo is known.
constexpr u8 kMaxLengthMsb = 4;
constexpr u8 kMaxNodeByte = 32;
constexpr u32 kMinLengthAfterLen = 10; // TYPE up to DATABYTES
constexpr u32 kReplyHeaderSize = 12;   // LENhi up to DATABYTES
// The prefix, FF and a node byte, is not counted by LEN but does occupy the receive buffer.
constexpr u32 kPrefixSize = 2;
constexpr u8 kQueueOverflowStatus = 0xF1;

const char* StateName(u8 state) {
    switch (state) {
    case RUV_STATE_AWAITING_ACTUAL_NODE: return "RUV_STATE_AWAITING_ACTUAL_NODE";
    case RUV_STATE_AWAITING_LENGTH_MSB: return "RUV_STATE_AWAITING_LENGTH_MSB";
    case RUV_STATE_AWAITING_LENGTH_LSB: return "RUV_STATE_AWAITING_LENGTH_LSB";
    case RUV_STATE_AWAITING_OPCODE_TYPE: return "RUV_STATE_AWAITING_OPCODE_TYPE";
    case RUV_STATE_AWAITING_OPCODE: return "RUV_STATE_AWAITING_OPCODE";
    case RUV_STATE_AWAITING_INSTANCE: return "RUV_STATE_AWAITING_INSTANCE";
    case RUV_STATE_AWAITING_NODE: return "RUV_STATE_AWAITING_NODE";
    case RUV_STATE_AWAITING_MONTH: return "RUV_STATE_AWAITING_MONTH";
    case RUV_STATE_AWAITING_DOM: return "RUV_STATE_AWAITING_DOM";
    case RUV_STATE_AWAITING_HOUR: return "RUV_STATE_AWAITING_HOUR";
    case RUV_STATE_AWAITING_MIN: return "RUV_STATE_AWAITING_MIN";
    case RUV_STATE_AWAITING_SEC: return "RUV_STATE_AWAITING_SEC";
    case RUV_STATE_AWAITING_DATABYTES: return "RUV_STATE_AWAITING_DATABYTES";
    case RUV_STATE_AWAITING_DATA: return "RUV_STATE_AWAITING_DATA";
    default: return "RUV_STATE_UNKNOWN";
    }
}

bool IsReplyType(u8 byte) {
    return byte == RUV_TYPE_RESPONSE || byte == RUV_TYPE_ERROR || byte == RUV_TYPE_NOTIFICATION;
}

} // namespace

// Logs only the first rejection of a run, so a stream of noise gives one line instead of one per
// byte. The flag is cleared by the next FF prefix or valid reply type. The refused byte is not
// tried again as a frame start.
void CRuvProtocol::RejectByte(u8 node) {
    if (!m_bBadFrameLogged) {
        LogDetail(node, "Badly Formatted Response Discarded");
        m_bBadFrameLogged = 1;
    }
    m_nRxCount = 0;
    m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
}

void CRuvProtocol::ReceiveChar(u8 byte) {
    Trace("Char Received: %02X\n", byte);
    // The length gate keeps a frame inside the buffer; this guards the invariant all the same.
    if (m_nRxCount >= kFrameBufferSize) {
        m_nRxCount = 0;
        m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
    }
    m_aRxBuffer[m_nRxCount++] = byte;
    Trace("%s\n", StateName(m_nRxState));

    switch (m_nRxState) {
    case RUV_STATE_AWAITING_LENGTH_MSB:
        if (byte == RuvFrame::kStart) {
            // A frame carries one prefix: a further one starts the frame afresh at itself, so a
            // flood of prefixes never grows the buffer.
            if (m_nRxCount > 1) {
                m_aRxBuffer[0] = byte;
                m_nRxCount = 1;
            }
            m_bBadFrameLogged = 0;
            m_nRxState = RUV_STATE_AWAITING_ACTUAL_NODE;
        } else if (byte <= kMaxLengthMsb) {
            m_rxHeader.node = 1;
            // LEN counts 16-bit words, so its high byte is worth 256 words, or 512 bytes.
            m_nLengthBytes = u32(byte) * 512;
            m_nRxState = RUV_STATE_AWAITING_LENGTH_LSB;
        } else {
            RejectByte(0);
        }
        break;
    case RUV_STATE_AWAITING_ACTUAL_NODE:
        m_rxHeader.node = byte;
        // A valid prefix leads back to the LENhi state, so frames with and without a prefix share
        // the rest of the path.
        if (byte <= kMaxNodeByte) {
            m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
        } else {
            RejectByte(0);
            m_rxHeader.node = 0;
        }
        break;
    case RUV_STATE_AWAITING_LENGTH_LSB:
        m_nLengthBytes += u32(byte) * 2;
        // LEN includes its own two bytes, which have already arrived. LEN 6 means 12 bytes and
        // leaves 10, just enough for TYPE up to DATABYTES; LEN 5 leaves 8 and is refused. The
        // lower bound also keeps the countdown from passing zero inside the header states.
        m_nRemaining = u16(m_nLengthBytes - 2);
        // m_nRxCount already includes a prefix, so the sum is the full size the frame will take in
        // the buffer.
        if (m_nRemaining + m_nRxCount <= kFrameBufferSize && m_nRemaining >= kMinLengthAfterLen)
            m_nRxState = RUV_STATE_AWAITING_OPCODE_TYPE;
        else
            RejectByte(m_rxHeader.node);
        break;
    case RUV_STATE_AWAITING_OPCODE_TYPE:
        m_rxHeader.type = byte;
        --m_nRemaining;
        if (IsReplyType(byte)) {
            m_nRxState = RUV_STATE_AWAITING_OPCODE;
            m_bBadFrameLogged = 0;
        } else {
            RejectByte(m_rxHeader.node);
        }
        break;
    case RUV_STATE_AWAITING_OPCODE:
        m_rxHeader.opcode = byte;
        --m_nRemaining;
        m_nRxState = RUV_STATE_AWAITING_INSTANCE;
        break;
    case RUV_STATE_AWAITING_INSTANCE:
        m_rxHeader.instance = byte;
        --m_nRemaining;
        m_nRxState = RUV_STATE_AWAITING_NODE;
        break;
    case RUV_STATE_AWAITING_NODE:
        // This node byte, not the one in the prefix, is what the packet carries. Its range check
        // means that queued packets have a node of 0 to 32.
        m_rxHeader.node = byte;
        if (byte <= kMaxNodeByte) {
            --m_nRemaining;
            m_nRxState = RUV_STATE_AWAITING_MONTH;
        } else {
            RejectByte(0);
            m_rxHeader.node = 0;
        }
        break;
    case RUV_STATE_AWAITING_MONTH:
        m_rxHeader.month = byte;
        --m_nRemaining;
        m_nRxState = RUV_STATE_AWAITING_DOM;
        break;
    case RUV_STATE_AWAITING_DOM:
        m_rxHeader.day = byte;
        --m_nRemaining;
        m_nRxState = RUV_STATE_AWAITING_HOUR;
        break;
    case RUV_STATE_AWAITING_HOUR:
        m_rxHeader.hour = byte;
        --m_nRemaining;
        m_nRxState = RUV_STATE_AWAITING_MIN;
        break;
    case RUV_STATE_AWAITING_MIN:
        m_rxHeader.minute = byte;
        --m_nRemaining;
        m_nRxState = RUV_STATE_AWAITING_SEC;
        break;
    case RUV_STATE_AWAITING_SEC:
        m_rxHeader.second = byte;
        --m_nRemaining;
        m_nRxState = RUV_STATE_AWAITING_DATABYTES;
        break;
    case RUV_STATE_AWAITING_DATABYTES:
        // Held only until the last byte arrives: the final count is worked out from LEN, and this
        // byte then supplies just its parity.
        m_nDataCount = byte;
        if (--m_nRemaining == 0) {
            // A frame that ends here carries no data, whatever DATABYTES claims: a count taken from
            // it would let handlers read bytes that never arrived.
            m_nDataCount = 0;
            AddPacket();
            m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
        } else {
            m_nRxState = RUV_STATE_AWAITING_DATA;
        }
        break;
    case RUV_STATE_AWAITING_DATA:
        if (--m_nRemaining == 0) {
            // One byte cannot express counts above 255, so the count comes from LEN, and an odd
            // DATABYTES tells that the last byte is padding. With LEN 8 and DATABYTES 3 it is 16 -
            // 12 - 1 = 3. With LEN 156 and DATABYTES 44 it is 312 - 12 - 0 = 300. It must be set
            // before AddPacket, which copies it into the packet.
            m_nDataCount = m_nLengthBytes - kReplyHeaderSize - (m_nDataCount & 1);
            AddPacket();
            m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
        }
        break;
    default:
        // A state the machine never sets; start over.
        m_nRxCount = 0;
        m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
        break;
    }
}

// Expects a complete frame in m_aRxBuffer, with m_rxHeader and m_nDataCount final. Returns 0 once
// queued or kQueueOverflowStatus when the frame was dropped; ReceiveChar ignores the result and
// goes on to the next frame either way.
u8 CRuvProtocol::AddPacket() {
    Trace("Adding Packet\n");
    if (PacketQueue::IsFull(m_nQueued)) {
        // The ring would overwrite the oldest unread packet: refuse the new frame instead.
        LogDetail(0, "Internal Packet Queue Overflow Error");
        m_nRxCount = 0;
        return kQueueOverflowStatus;
    }
    CProtocolPacket* packet = PacketQueue::WriteSlot(m_apPackets, m_nWritePos);
    packet->m_nType = m_rxHeader.type;
    packet->m_nOpcode = m_rxHeader.opcode;
    packet->m_nInstance = m_rxHeader.instance;
    packet->m_nNode = m_rxHeader.node;
    packet->m_aTimestamp[0] = m_rxHeader.month;
    packet->m_aTimestamp[1] = m_rxHeader.day;
    packet->m_aTimestamp[2] = m_rxHeader.hour;
    packet->m_aTimestamp[3] = m_rxHeader.minute;
    packet->m_aTimestamp[4] = m_rxHeader.second;
    packet->m_nDataCount = m_nDataCount;
    // The length of the frame as received, including prefix and pad byte, unlike m_nDataCount.
    packet->m_nFrameLength = m_nRxCount;

    // Only a prefix starts with 0xFF: a LENhi is at most 4.
    const u32 offset = m_aRxBuffer[0] == RuvFrame::kStart ? kReplyHeaderSize + kPrefixSize : kReplyHeaderSize;
    // A pad byte is copied along with the data, so readers must go by m_nDataCount. A prefixed
    // frame with LEN 8 has 18 bytes and offset 14: four bytes are copied, of which three count
    // when DATABYTES is odd.
    if (m_nRxCount > offset) std::memcpy(packet->m_aData, m_aRxBuffer + offset, m_nRxCount - offset);
    std::memcpy(packet->m_aFrame, m_aRxBuffer, m_nRxCount);
    // Comes after the copying, so that the slot is counted as queued only when its contents are
    // complete.
    PacketQueue::Commit(m_nWritePos, m_nQueued);
    m_nRxCount = 0;
    return 0;
}

// The held count goes along because a handler may run a modal loop in which later packets are
// dispatched while its own packet is still in use.
CProtocolPacket* CRuvProtocol::GetPacket() {
    return PacketQueue::Take(m_apPackets, m_nReadPos, m_nWritePos, m_nQueued, m_nHeldPackets);
}
