#include "link/connection.h"

#include "link/app_state.h"
#include "link/device.h"
#include "link/shell_services.h"

#include <algorithm>
#include <cerrno>

namespace {

void MarkComPort(u8 port, u8 inUse) {
    if (port < kComPortTableSize) App().m_bComPortInUse[port] = inUse;
}

} // namespace

void CMySocket::OnConnect(int error) {
    if (m_pConnection) m_pConnection->OnConnect(u8(error));
}

void CMySocket::OnReceive(int error) {
    if (m_pConnection) m_pConnection->OnReceive(u8(error));
}

CDeviceConnection::CDeviceConnection() {
    m_zel.m_pConnection = this;
    m_ruv.m_pConnection = this;
    m_socket.m_pConnection = this;
}

void CDeviceConnection::LogMiscInfo(const CString& text) {
    Shell().AddMiscInfo(0, text);
}

void CDeviceConnection::LogDeviceMiscInfo(const CString& text) {
    if (!m_pDevice) {
        LogMiscInfo(text);
        return;
    }
    const CNode& own = NodeRecord(m_pDevice->m_nNodeAddress);
    Shell().AddDeviceMiscInfo(own.m_strShortKindName, m_pDevice->m_strPort, own.m_strLabel, text);
}

void CDeviceConnection::MarkConnectionLost() {
    const bool wasConnected = m_bConnected != 0;
    m_bConnected = 0;
    m_bConnectionLost = 1;
    // A connect still under way shows its device once it has ended.
    if (!wasConnected || !m_pDevice) return;
    Shell().RebuildTree();
    Shell().UpdateStatusText(&NodeRecord(m_pDevice->m_nNodeAddress), FALSE);
}

void CDeviceConnection::FeedEngine(const u8* bytes, u32 count) {
    m_nTotalBytesReceived += count;
    for (u32 i = 0; i < count; ++i) {
        if (m_nProtocol == PROTOCOL_NETWORK)
            m_ruv.ReceiveChar(bytes[i]);
        else if (m_nProtocol == PROTOCOL_DIRECT)
            m_zel.ReceiveChar(bytes[i]);
    }
}

bool CDeviceConnection::OpenCom(u8 port, u32 baud) {
    m_bConnectionLost = 0;
    if (m_bComConfigured || m_bComOpen) CloseComHandle(); // never leak a port opened before
    m_nComPort = port;                                    // the close frees the port by this number
    if (m_bOffline) {
        MarkComPort(port, 1);
        m_bComOpen = 1;
        LogMiscInfo(FormatText("Com%d Opened (Simulated)", port));
        return true;
    }
    MarkComPort(port, 0);
    m_bComOpen = 0;
    m_nComBytesLost = 0;
    m_strComPath = ComPortPath(port);
    if (m_strComPath.IsEmpty()) {
        LogMiscInfo(FormatText("Com%d: this machine has no serial port with that number", port));
        return false;
    }
    if (!m_hCom.Open(m_strComPath, baud)) {
        LogMiscInfo(FormatText("Com%d: %s", port, m_hCom.LastErrorText().GetString()));
        return false;
    }
    m_hCom.GetLineSettings(m_dcb);
    m_bComConfigured = 1;
    MarkComPort(port, 1);
    m_bComOpen = 1;
    LogMiscInfo(FormatText("Com%d Opened", port));
    return true;
}

bool CDeviceConnection::WriteCom(const u8* data, u32 length) {
    if (m_bOffline) return true;
    if (!m_bComOpen) {
        Shell().MessageBox(FormatText("Com Port %d is closed", m_nComPort));
        return false;
    }
    m_nBytesWritten = m_hCom.Write(data, length, m_commTimeouts);
    m_nTotalBytesSent += m_nBytesWritten;
    if (m_nBytesWritten != length) {
        CloseComHandle();
        m_bComOpen = 0;
        MarkConnectionLost();
        Shell().MessageBox(FormatText("Error writing to Com %d - the connection has been lost. Please "
                                      "discconnect and reconnect to the device.",
                                      m_nComPort));
        return false;
    }
    return true;
}

u32 CDeviceConnection::ReceiveRoom() const {
    const bool network = m_nProtocol == PROTOCOL_NETWORK;
    const u32 queued = network ? m_ruv.m_nQueued : m_zel.m_nQueued;
    const u32 shortest = network ? RuvFrame::kShortestReply : ZelFrame::kOverhead;
    const u32 free = queued < u32(kPacketRingSize) ? u32(kPacketRingSize) - queued : 0;
    // One place stays for the frame already under way, which needs fewer bytes to complete.
    return free > 1 ? std::min<u32>((free - 1) * shortest, kFrameBufferSize) : 0;
}

void CDeviceConnection::ResumeReceive() {
    if (m_socket.IsReceivePaused() && ReceiveRoom() > 0) m_socket.ResumeReceive();
}

u8 CDeviceConnection::ReadCom() {
    m_nBytesRead = 0;
    if (m_bOffline || !m_hCom.IsOpen()) return 0;
    // What the queue cannot take yet stays in the port's receive ring for the next tick.
    m_nBytesRead = m_hCom.Read(m_aReceiveBuffer, ReceiveRoom());
    FeedEngine(m_aReceiveBuffer, m_nBytesRead);
    const std::size_t lost = m_hCom.DroppedBytes();
    if (lost > m_nComBytesLost) {
        LogMiscInfo(FormatText("Com%d: %u received bytes lost, the receive buffer was full", m_nComPort,
                               unsigned(lost - m_nComBytesLost)));
        m_nComBytesLost = lost;
    }
    return u8(m_nBytesRead);
}

void CDeviceConnection::CloseComHandle() {
    // An offline port holds no handle but is marked open and busy all the same; free it too.
    if (m_bComConfigured) {
        m_hCom.Close();
        m_bComConfigured = 0;
    }
    if (m_bComOpen) {
        m_bComOpen = 0;
        MarkComPort(m_nComPort, 0);
    }
}

bool CDeviceConnection::CloseCom() {
    CloseComHandle();
    LogMiscInfo(FormatText("Com%d Closed", m_nComPort));
    m_bConnected = 0;
    return true;
}

u8 CDeviceConnection::ConnectTcp(const CString& host, u32 port) {
    m_strHost = host;
    m_nPort = port;
    return OpenSocket(host, port);
}

u8 CDeviceConnection::OpenSocket(const CString& host, u32 port) {
    m_bConnectionLost = 0;
    if (m_bOffline) {
        OnConnect(0);
        return 2;
    }
    m_socket.ShutDown(CTcpSocket::ShutSends);
    m_socket.Close();
    m_socket.m_pConnection = this;
    if (!m_socket.Create()) {
        LogMiscInfo("Connection failed!");
        return 0;
    }
    CString where = m_pDevice ? m_pDevice->m_strPort : host;
    LogMiscInfo(FormatText("Connecting to %s:%d", where.GetString(), int(port)));
    m_socket.Connect(host, port);
    return 2;
}

void CDeviceConnection::OnReceive(u8 error) {
    (void)error;
    // Bytes the queue could not take would be refused frame by frame: they wait in the socket until
    // the dispatcher has made room.
    const u32 room = ReceiveRoom();
    if (room == 0) {
        m_nBytesRead = 0;
        m_socket.PauseReceive();
        return;
    }
    int result = m_socket.Receive(m_aReceiveBuffer, room);
    if (result == CTcpSocket::kSocketError &&
        (m_socket.GetLastError() == EAGAIN || m_socket.GetLastError() == EINTR)) {
        m_nBytesRead = 0; // a wake-up with nothing to read is no failure
        return;
    }
    m_nBytesRead = result > 0 ? u32(result) : 0;
    if (result <= 0) {
        // The platform stops watching the socket: nothing more arrives on this connection.
        CString text =
            FormatText("Receive failed with error code %d", result == 0 ? 0 : m_socket.GetLastError());
        LogDeviceMiscInfo(text);
        MarkConnectionLost();
        Shell().MessageBox(text);
        return;
    }
    FeedEngine(m_aReceiveBuffer, m_nBytesRead);
}

void CDeviceConnection::CloseTcp() {
    m_socket.ShutDown(CTcpSocket::ShutBoth);
    m_socket.Close();
    LogMiscInfo("Connection Closed");
    m_bConnected = 0;
}

bool CDeviceConnection::Disconnect() {
    if (m_nTransport == TRANSPORT_COM)
        CloseCom();
    else if (m_nTransport == TRANSPORT_TCP_INDUSTRIAL || m_nTransport == TRANSPORT_TCP_GATEWAY)
        CloseTcp();
    m_bConnected = 0;
    // A frame cut off with the connection is no frame: the next connection starts on a fresh one.
    m_ruv.m_nRxCount = 0;
    m_ruv.m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
    m_zel.m_nRxCount = 0;
    m_zel.m_nRxState = ZEL_STATE_READY;
    m_bConnectionLost = 0;
    return true;
}
