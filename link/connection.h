#pragma once

#include "link/zel_protocol.h"
#include "netproto/ruv_protocol.h"
#include "platform/cstring.h"
#include "platform/serial_port.h"
#include "platform/tcp_socket.h"
#include "platform/types.h"

class CDevice;
class CDeviceConnection;

enum WaitMode : u8 { WAIT_NONE = 0, WAIT_FIXED_DELAY = 1, WAIT_RESPONSE = 2, WAIT_ANY_RESPONSE = 3 };
enum ProtocolSelector : u8 { PROTOCOL_NETWORK = 0, PROTOCOL_DIRECT = 1 };
enum TransportKind : u8 { TRANSPORT_COM = 1, TRANSPORT_TCP_INDUSTRIAL = 2, TRANSPORT_TCP_GATEWAY = 3 };

inline constexpr double kDefaultResponseTimeout = 15.0;

// The connection's TCP socket: forwards the connect and receive notifications to its connection.
class CMySocket : public CTcpSocket {
public:
    ~CMySocket() override = default;
    CDeviceConnection* m_pConnection = nullptr;

protected:
    void OnConnect(int error) override;
    void OnReceive(int error) override;
};

// The link to one device over a COM port or TCP, and the command interface of every page and tool.
class CDeviceConnection {
public:
    CDeviceConnection();
    CDeviceConnection(const CDeviceConnection&) = delete;
    CDeviceConnection& operator=(const CDeviceConnection&) = delete;
    virtual ~CDeviceConnection() = default;

    // COM transport.
    bool OpenCom(u8 port, u32 baud);
    bool WriteCom(const u8* data, u32 length);
    u8 ReadCom();
    void CloseComHandle();
    bool CloseCom();

    // TCP transport.
    u8 ConnectTcp(const CString& host, u32 port);
    u8 OpenSocket(const CString& host, u32 port);
    void OnReceive(u8 error);
    u8 OnConnect(u8 error);
    void CloseTcp();
    bool Disconnect();

    // Sending and waiting.
    bool Send(u8 node, const u8* frame, u32 length);
    bool SendCom(u8 node, const u8* frame, u32 length);
    bool SendTcp(u8 node, const u8* frame, u32 length);
    bool WaitForResponse(u8 node, u8 opcode);
    bool WaitForAnyResponse(u8 node);
    bool WaitForNotification(u8 node, u8 code);
    void Delay(double seconds);

    u8 m_aReceiveBuffer[kFrameBufferSize] = {};
    CDevice* m_pDevice = nullptr;
    u8 m_bConnected = 0;
    u8 m_bQuiet = 0;
    u8 m_bDownloadMode = 0;
    u8 m_bOffline = 0;
    u8 m_bBackdoorConnect = 0;
    u8 m_nProtocol = 0;
    u8 m_nTransport = 0;
    CRuvProtocol m_ruv;
    CZelProtocol m_zel;
    double m_dResponseTimeout = kDefaultResponseTimeout;
    u8 m_nWaitMode = WAIT_RESPONSE;
    u32 m_nBytesWritten = 0;
    u32 m_nBytesRead = 0;
    CString m_strHost;
    u8 m_aIpAddress[4] = {};
    u8 m_aSubnetMask[4] = {};
    u8 m_aGateway[4] = {};
    u32 m_nPort = 0;
    CMySocket m_socket;
    u8 m_nComPort = 0;
    u32 m_dwBaud = 0;
    CSerialPort m_hCom;
    termios m_dcb{};
    SerialTimeouts m_commTimeouts;
    CString m_strComPath;
    BOOL m_bComConfigured = 0;
    u8 m_bComOpen = 0;

private:
    void FeedEngine(const u8* bytes, u32 count);
    CNode& NodeRecord(u8 node) const;
    void LogTimeout(CNode& record, const CString& text);
    void LogMiscInfo(const CString& text);
    void WaitAfterSend(u8 node, const u8* frame, u32 length);
};
