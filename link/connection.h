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
    // Bytes the engine of the connection's protocol queues without refusing a frame: the free
    // places of its queue, each taken by a frame of at least the protocol's shortest length.
    u32 ReceiveRoom() const;
    // A socket paused while its engine's queue was full delivers again once there is room; the
    // service tick calls this after its dispatches.
    void ResumeReceive();
    void CloseComHandle();
    bool CloseCom();

    // TCP transport.
    u8 ConnectTcp(const CString& host, u32 port);
    u8 OpenSocket(const CString& host, u32 port);
    void OnReceive(u8 error);
    u8 OnConnect(u8 error);
    // The COM connect: probe, model check and start-up sequence; 0 port not opened, 1 no or wrong
    // device (port closed again), 2 connected.
    u8 ConnectCom(u8 port, u32 baud);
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

    // Command methods, routed by the protocol byte.
    // Each hands its arguments to the builder of the same name in the engine that m_nProtocol
    // selects and returns its result; false, with nothing sent, where that protocol lacks the
    // command. Gateway-level commands always go to the network engine. On the network path a
    // number too wide for its frame field is refused (false, a Detail line) rather than cut.

    // Gateway or hub itself: network engine whatever the protocol byte.
    bool GetSoftwareVersion();
    bool GetControllerList();
    bool GetClearErrorInfo(u8 action);
    bool GetDipswitchSettings();
    bool GetTime();
    bool GetHubOutputs();
    bool GetHubInputs();
    bool GetSubnetBaudRate();
    bool GetName();
    bool GetNotificationsSettings();
    bool GetConfigurationSegment(u16 block);
    bool SetTime(const CTime& time);
    bool SetHubOutputs(u16 mask, u16 values);
    bool SetSubnetBaudRate(u8 baudIndex);
    bool SetInactiveIdScanningMode(u8 enable);
    bool SetName(const CString& name);
    bool SetNotificationsSettings(u16 mask);
    bool DownloadConfigurationSegment(u16 block, const u8* data); // 128 bytes
    bool ClearPendingResponses();
    bool StartSubnet();
    bool StartConfigurationDownload();
    bool FinalizeConfiguration();
    bool Initialize();
    bool InitializeAllControllers();
    bool DeleteAllControllerMacros();
    bool StartDownload(u16 first, u16 second);
    bool DownloadSoftwareSegment(u16 segment, const u8* data); // 128 bytes
    bool FinalizeUpdate();
    bool EndDownloadMode();
    bool BeginDownloadMode(u8 node);
    bool MoveController(u8 from, u8 to);
    bool GetSerialBaudRate();
    bool SetSerialBaudRate(u8 baudIndex);
    bool GetDevicenetInfo();
    bool SetDevicenetInfo(u8 baudIndex, u8 macId);
    bool GetProfibusInfo();
    bool SetProfibusInfo(u8 address, u16 inputSize, u16 outputSize);
    bool StartHostBus();
    bool ClearPendingResponsesForNode(u8 node);

    // Network protocol only.
    bool CommandIdle(u8 node);
    bool GetTriggers(u8 node);
    bool GetControllerName(u8 node);
    bool SetMacroName(u8 node, u8 macro, const CString& name);
    bool SetControllerName(u8 node, const CString& name);
    bool InitializeController(u8 node);

    // Direct protocol only.
    bool GetControllerDevicenetInfo(u8 node);
    bool SetControllerDevicenetInfo(u8 node, u8 baudIndex, u8 macId);
    bool GetControllerProfibusInfo(u8 node);
    bool SetControllerProfibusInfo(u8 node, u8 address, u16 inputSize, u16 outputSize);
    bool GetProfinetInfo(u8 node);
    bool SetProfinetInfo(u16 inputSize, u16 outputSize, u8 moduleSizeCode, const u8* ipAddress,
                         const u8* subnetMask, const u8* gateway, const u8* stationName, u8 ipAddressing);
    bool TagWriteDsfid(u8 node, const u8* id, u16 timeoutMs, u8 newDsfid);
    bool TagLockDsfid(u8 node, const u8* id, u16 timeoutMs);
    bool SetIpAddress(u8 node, u8 ip0, u8 ip1, u8 ip2, u8 ip3, u8 mask0, u8 mask1, u8 mask2, u8 mask3);
    bool GetControllerIpAddress(u8 node);
    bool ExtendedContinuousRead(u8 node);
    bool SetBluetoothMacAddress(u8 node, const u8* mac);
    bool GetBluetoothMacAddress(u8 node);
    bool CreateBluetoothMacTag(u8 node, const u8* mac);
    bool SetBluetoothConfiguration(u8 node, u16 powerOffTimeoutS, u8 packetProtocol);
    bool GetBluetoothConfiguration(u8 node);
    bool PowerOff(u8 node);
    bool Beep(u8 node, u8 noteCount, const u16* firstWords, const u16* secondWords);

    // Both protocols; the direct Get Controller Status and Get Macro List send nothing.
    bool GetControllerStatus(u8 node);
    bool GetMacroList(u8 node);
    bool GetControllerConfiguration(u8 node);
    bool GetControllerInfo(u8 node);
    bool GetMacro(u8 node, u8 macro);
    bool GetMacro2(u8 node, u8 macro);
    bool GetTrigger(u8 node, u8 trigger);
    bool SetControllerConfiguration(u8 node, u32 start, u32 length, u32 delay, u8 nodeAddress, u8 afi,
                                    u8 protocol, u8 tagType, u8 acMode, u8 interfaceByte, u8 options1,
                                    u8 specialSw, u8 options2, u8 controllerType, u8 version0, u8 version1,
                                    u8 version2, u8 version3);
    bool SetMacro(u8 node, u8 macro, u8 length, const u8* body);
    bool SetTrigger(u8 node, u8 trigger, const TriggerRecord& record);
    bool DeleteAllMacros(u8 node);
    bool DeleteMacro(u8 node, u8 macro);
    bool DisableAllTriggers(u8 node);
    bool DisableTrigger(u8 node, u8 trigger);
    bool ExecuteMacro(u8 node, u8 macro);
    bool TagReadId(u8 node, u32 timeoutMs);
    bool TagWrite(u8 node, u32 start, u32 length, u32 timeoutMs, const u8* data);
    bool TagFill(u8 node, u32 start, u32 length, u32 timeoutMs, u8 fill);
    bool TagRead(u8 node, u32 start, u32 length, u32 timeoutMs);
    bool TagSearch(u8 node, u32 timeoutMs);
    bool ContinuousRead(u8 node, u32 start, u32 length, u8 delay, u8 withId, u8 extra);
    bool TagLockBlocks(u8 node, u32 startBlock, u32 blockCount, u32 timeoutMs);
    bool TagGetBlockStatus(u8 node, u32 startBlock, u32 blockCount, u32 timeoutMs);
    bool Inventory(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs);
    bool MultitagSearchAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs);
    bool TagFillDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagReadDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs);
    bool TagWriteDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs, const u8* data);
    bool TagFillDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagReadDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs);
    bool TagReadTidByEpc(u8 node, const u8* epc, u16 timeoutMs);
    bool TagWriteDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs, const u8* data);
    bool TagGetInfoById(u8 node, const u8* id, u16 timeoutMs);
    bool TagGetInfoAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool TagReadAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length, u16 timeoutMs,
                    u8 withId);
    bool TagWriteAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length, u16 timeoutMs,
                     const u8* data);
    bool TagFillAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length, u16 timeoutMs,
                    u8 fill);
    bool DownloadSoftwareClearFlashBlock(u8 node, u8 block);
    bool DownloadSoftware(u8 node, u8 blockByte, const u8* data, u8 length);
    bool FinalizeDownload(u8 node, u32 checkValue);
    bool ResetController(u8 node);
    bool ResetRc632(u8 node);
    bool SetControllerTime(u8 node, u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second);
    bool GetRegisters(u8 node);
    bool SetRegisters(u8 node, u8 address, u8 value);
    bool RestoreDefaultRegistersValues(u8 node);
    bool SaveRegisterValues(u8 node);
    bool LoadMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 currentKeyType, const u8* currentKey,
                       u8 newKeyType, const u8* newKey);
    bool TestMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 keyType, const u8* key);
    bool ReadFlash(u8 node, u16 address, u16 length);
    bool GetIpAddress(u8 node, u8 value);
    bool TagWriteAfi(u8 node, const u8* id, u16 timeoutMs, u8 newAfi);
    bool TagWriteAfiAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs, u8 newAfi);
    bool TagLockAfi(u8 node, const u8* id, u16 timeoutMs);
    bool TagLockAfiAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool TagSetEasBit(u8 node, const u8* id, u16 timeoutMs, u8 set);
    bool TagLockEasBit(u8 node, const u8* id, u16 timeoutMs);
    bool TagEasAlarm(u8 node, const u8* id, u16 timeoutMs);
    bool TagSetEasBitAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs, u8 set);
    bool TagLockEasBitAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool TagEasAlarmAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool ResetTagCounter(u8 node);
    bool MultitagContinuousReadData(u8 node, u8 afi, u8 anticollisionMode, u16 start, u16 length, u8 delay,
                                    u8 withId, u8 extra);
    bool GetControllerInputs(u8 node);
    bool GetControllerOutputs(u8 node);
    bool SetControllerOutputs(u8 node, u16 mask, u16 values);
    bool TagLockBlocksById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs);
    bool TagLockBlocksAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock, u8 blockCount,
                          u16 timeoutMs);
    bool TagGetBlockStatusById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs);
    bool TagGetBlockStatusAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock,
                              u8 blockCount, u16 timeoutMs);
    bool TagIncrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs);
    bool TagDecrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs);
    bool SetUhfConfiguration(u8 node, const UhfConfigBlock& uhf);
    bool GetUhfConfiguration(u8 node);
    bool TagReadEpc(u8 node, u16 timeoutMs);
    bool TagReadTid(u8 node, u16 timeoutMs);
    bool TagReadEpcAll(u8 node, u16 timeoutMs);
    bool TagWriteEpc(u8 node, const u8* epc, u16 timeoutMs);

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
    // Every byte handed to the line and every byte taken from it, for the life of the record.
    std::uint64_t m_nTotalBytesSent = 0;
    std::uint64_t m_nTotalBytesReceived = 0;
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
    // 1 once the transport failed under the connection (the peer closed the socket, a receive or
    // a COM write failed), until the next connect starts or the connection is closed.
    u8 m_bConnectionLost = 0;
    std::size_t m_nComBytesLost = 0; // lost in the port's receive ring, as far as already logged

private:
    void FeedEngine(const u8* bytes, u32 count);
    CNode& NodeRecord(u8 node) const;
    void LogTimeout(CNode& record, const CString& text);
    void LogMiscInfo(const CString& text);
    // A Misc Info line that names this connection's device and own node.
    void LogDeviceMiscInfo(const CString& text);
    // The transport failed: the device shows as no longer connected.
    void MarkConnectionLost();
    void WaitAfterSend(u8 node, const u8* frame, u32 length);
};
