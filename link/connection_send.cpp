#include "link/connection.h"

#include "link/device.h"
#include "link/shell_services.h"
#include "platform/clock.h"

#include <functional>

namespace {

constexpr u8 kPassthroughOpcode = 0x7A;

// Opcodes whose missing reply counts as answered: the device resets instead of answering.
bool IsTimeoutExempt(u8 protocol, u8 opcode) {
    if (protocol == PROTOCOL_NETWORK)
        return opcode == 0x54 || opcode == 0x61 || opcode == 0x75 || opcode == 0x7A;
    if (protocol == PROTOCOL_DIRECT) return opcode == 0x35;
    return false;
}

// Tests the condition, pumps one message and measures, until the condition holds, the time is over
// or the connection is lost (nothing more can arrive then). The condition is tested once more
// after the last pump, so a reply that the last pumped tick processed still counts.
bool PumpUntil(double limitSeconds, const u8& connectionLost, const std::function<bool()>& satisfied) {
    std::int64_t start = Clock().NowMs();
    for (;;) {
        if (satisfied()) return true;
        if (connectionLost) return false;
        if (double(Clock().NowMs() - start) / 1000.0 >= limitSeconds) return false;
        Shell().PumpOneMessage();
    }
}

} // namespace

CNode& CDeviceConnection::NodeRecord(u8 node) const {
    static CNode detached; // a connection outside a device slot, or a node byte beyond the records
    if (!m_pDevice || node >= kNodesPerDevice) return detached;
    return m_pDevice->m_aNodes[node];
}

bool CDeviceConnection::Send(u8 node, const u8* frame, u32 length) {
    if (!m_pDevice || node >= kNodesPerDevice) return true;
    CNode& record = NodeRecord(node);
    record.m_bResponse = 0;
    record.m_bError = 0;
    record.m_bResponding = 0;
    record.m_nLastOpcode = 0;
    if (m_nTransport == TRANSPORT_COM)
        SendCom(node, frame, length);
    else if (m_nTransport == TRANSPORT_TCP_INDUSTRIAL || m_nTransport == TRANSPORT_TCP_GATEWAY)
        SendTcp(node, frame, length);
    return true;
}

bool CDeviceConnection::SendCom(u8 node, const u8* frame, u32 length) {
    if (m_bOffline) return true;
    if (!WriteCom(frame, length)) return true;
    WaitAfterSend(node, frame, length);
    return true;
}

bool CDeviceConnection::SendTcp(u8 node, const u8* frame, u32 length) {
    if (m_bOffline) return true;
    const int sent = m_socket.Send(frame, length);
    if (sent == CTcpSocket::kSocketError) return false;
    m_nTotalBytesSent += u32(sent);
    WaitAfterSend(node, frame, length);
    return true;
}

void CDeviceConnection::WaitAfterSend(u8 node, const u8* frame, u32 length) {
    switch (m_nWaitMode) {
    case WAIT_FIXED_DELAY:
        if (m_nProtocol == PROTOCOL_NETWORK || m_nProtocol == PROTOCOL_DIRECT) Delay(m_dResponseTimeout);
        break;
    case WAIT_RESPONSE:
        // The opcode is byte 5 of a network frame and byte 4 of a direct one.
        if (m_nProtocol == PROTOCOL_NETWORK && length > 5)
            WaitForResponse(node, frame[5]);
        else if (m_nProtocol == PROTOCOL_DIRECT && length > 4)
            WaitForResponse(node, frame[4]);
        break;
    case WAIT_ANY_RESPONSE:
        if (m_nProtocol == PROTOCOL_NETWORK) WaitForAnyResponse(node);
        break;
    default: break;
    }
}

void CDeviceConnection::LogTimeout(CNode& record, const CString& text) {
    Shell().AddEntry(LOG_TIMEOUT, CString(), CString(), record.m_strShortKindName,
                     m_pDevice ? m_pDevice->m_strPort : CString(), record.m_strLabel, text, CString(),
                     nullptr, 0);
}

bool CDeviceConnection::WaitForResponse(u8 node, u8 opcode) {
    CNode& record = NodeRecord(node);
    bool answered = PumpUntil(m_dResponseTimeout, m_bConnectionLost, [&record, opcode] {
        if (record.m_bResponse &&
            (record.m_nLastOpcode == opcode || record.m_nLastOpcode == kPassthroughOpcode)) {
            record.m_bResponding = 1;
            return true;
        }
        return record.m_bError != 0;
    });
    if (answered || IsTimeoutExempt(m_nProtocol, opcode)) return true;
    if (m_bConnectionLost) return false; // its own line says so; no timeout
    CString name;
    if (m_nProtocol == PROTOCOL_NETWORK)
        CRuvProtocol::GetCommandName(opcode, name, m_pDevice);
    else if (m_nProtocol == PROTOCOL_DIRECT)
        CZelProtocol::GetCommandName(opcode, name);
    LogTimeout(record, FormatText("%s Response Timeout (Opcode=0x%02X)", name.GetString(), opcode));
    return false;
}

bool CDeviceConnection::WaitForAnyResponse(u8 node) {
    CNode& record = NodeRecord(node);
    if (PumpUntil(m_dResponseTimeout, m_bConnectionLost, [&record] { return record.m_bResponse != 0; }))
        return true;
    if (m_bConnectionLost) return false;
    LogTimeout(record, "Response Timeout");
    return false;
}

bool CDeviceConnection::WaitForNotification(u8 node, u8 code) {
    CNode& record = NodeRecord(node);
    if (PumpUntil(m_dResponseTimeout, m_bConnectionLost, [&record, code] {
            return record.m_bNotification && record.m_nLastNotificationCode == code;
        }))
        return true;
    if (m_bConnectionLost) return false;
    LogTimeout(record, FormatText("Notification Timeout (Notification=0x%02X)", code));
    return false;
}

void CDeviceConnection::Delay(double seconds) {
    std::int64_t start = Clock().NowMs();
    do {
        Shell().PumpOneMessage();
    } while (double(Clock().NowMs() - start) / 1000.0 < seconds);
}
