#pragma once

#include "link/multitag_replies.h"
#include "link/packet.h"
#include "link/packet_queue.h"
#include "platform/cstring.h"
#include "platform/ctime.h"
#include "platform/types.h"

class CDevice;
class CDeviceConnection;
class CNode;

enum RuvRxState : u8 {
    RUV_STATE_AWAITING_ACTUAL_NODE = 5,
    RUV_STATE_AWAITING_LENGTH_MSB = 10,
    RUV_STATE_AWAITING_LENGTH_LSB = 20,
    RUV_STATE_AWAITING_OPCODE_TYPE = 30,
    RUV_STATE_AWAITING_OPCODE = 40,
    RUV_STATE_AWAITING_INSTANCE = 50,
    RUV_STATE_AWAITING_NODE = 60,
    RUV_STATE_AWAITING_MONTH = 70,
    RUV_STATE_AWAITING_DOM = 80,
    RUV_STATE_AWAITING_HOUR = 90,
    RUV_STATE_AWAITING_MIN = 100,
    RUV_STATE_AWAITING_SEC = 110,
    RUV_STATE_AWAITING_DATABYTES = 120,
    RUV_STATE_AWAITING_DATA = 130,
};

enum RuvReplyType : u8 { RUV_TYPE_RESPONSE = 0xAA, RUV_TYPE_ERROR = 0xFF, RUV_TYPE_NOTIFICATION = 0xFE };

// Command frame: FF dest LENhi LENlo AA OPCODE 00 dest P0..P5 DATA [pad]; LEN counts 16-bit words
// from LENhi on. Reply frame: [FF node] LENhi LENlo TYPE OPCODE INSTANCE NODE MONTH DAY HOUR MIN SEC
// DATABYTES DATA [pad].
namespace RuvFrame {
inline constexpr u8 kStart = 0xFF;
inline constexpr u8 kCommandType = 0xAA;
inline constexpr u8 kPassthroughOpcode = 0x7A;
inline constexpr u8 kGatewayNode = 0x20;
inline constexpr u32 kCommandHeaderSize = 14;
inline constexpr u32 kShortestReply = 12; // LEN 6: the header up to DATABYTES, no prefix
// The largest data count whose frame fits the buffer: an even count needs no pad byte.
inline constexpr u32 kMaxCommandData = kFrameBufferSize - kCommandHeaderSize;
} // namespace RuvFrame

// What the dispatcher prepares for the handler of one packet.
struct RuvReply {
    CProtocolPacket& packet;
    PacketData data; // bounded by the packet's data count
    u8 nodeAddress;  // the packet's node byte, 0..32
    CNode& node;     // record nodeAddress of the receiving device
    CDevice* device; // the receiving device, not necessarily the current one
    CTime dequeueTime;
    CString commandName;
    u8 opcode;   // the packet's opcode, or the notification code
    u8 idLength; // tag-ID length: 12 for the UHF reader, 4 with "Reduced UIDs", else 8
    CString tagIdText;
    bool endCall = false; // set by a handler that refused the reply: no page refresh, no status text
};

class CRuvProtocol;

// A network reply as the reply steps shared with the direct engine see it, logged in this engine's
// columns under the reply's node.
class RuvTagReply final : public TagReply {
public:
    RuvTagReply(CRuvProtocol& engine, const RuvReply& reply);
    void LogEntry(u8 kind, bool withRawBytes) override;
    void LogDetail(const CString& text) override;
    void LogMiscInfo(const CString& text) override;

private:
    CRuvProtocol& m_engine;
    const RuvReply& m_reply;
};

// Engine of the gateway and hub network protocol: the transmit frame, the receive state machine,
// the packet queue, the dispatcher and the command builders. Works on the node record whose address
// a command or a reply carries (32 the gateway or hub itself).
class CRuvProtocol {
public:
    CRuvProtocol();
    CRuvProtocol(const CRuvProtocol&) = delete;
    CRuvProtocol& operator=(const CRuvProtocol&) = delete;
    virtual ~CRuvProtocol();

    // Receiving and the queue.
    void ReceiveChar(u8 byte);
    u8 AddPacket();
    CProtocolPacket* GetPacket();

    // Sending.
    bool SendCommand(u8 node);
    bool SendCommandWithTimeout(u8 node, u32 timeoutMs);
    // The one frame writer: fills m_aTxFrame for the destination node with opcode, the six
    // parameter bytes and the data. False, with nothing changed, when the data would not fit.
    bool BuildFrame(u8 destination, u8 opcode, const u8 (&params)[6], const u8* data, u32 dataCount);

    // Dispatch of one queued packet. Each family of responses has its handler, which returns false
    // for an opcode that is not its own; HandleResponse tries them in turn.
    void ProcessNextPacket();
    bool HandleResponse(RuvReply& reply);
    bool HandleControllerIdentityReply(RuvReply& reply);
    bool HandleGatewayInfoReply(RuvReply& reply);
    bool HandleControllerListReply(RuvReply& reply);
    bool HandleGatewayControlReply(RuvReply& reply);
    bool HandleGatewayDownloadReply(RuvReply& reply);
    bool HandleMaintenanceReply(RuvReply& reply);
    bool HandleMultitagReply(RuvReply& reply);
    bool HandleTagDataReply(RuvReply& reply);
    bool HandleControllerSettingsReply(RuvReply& reply);
    bool HandleControllerIoReply(RuvReply& reply);
    bool HandlePassthroughReply(RuvReply& reply);
    void HandleNotification(RuvReply& reply);
    void HandleErrorReply(RuvReply& reply);
    void HandleMalformedPacket(RuvReply& reply);
    // True while a re-read that a healthy notification started for the node is still running.
    bool IsRereading(u8 node) const;
    // The log entry of a handler, with the log columns as they stand and the whole frame as raw bytes.
    void LogResponse(const RuvReply& reply);
    void LogReplyEntry(u8 kind, const RuvReply& reply, bool withRawBytes = true);
    // The tag ID at the start of a reply's data as hexadecimal text; empty when too short.
    static CString TagIdText(const RuvReply& reply);

    // Parsers of the controller records into the record of the packet's node.
    void ParseControllerConfiguration(const CProtocolPacket& packet);
    void ParseControllerInfo(const CProtocolPacket& packet);
    void ParseTriggers(const CProtocolPacket& packet);
    void ParseTrigger(const CProtocolPacket& packet);
    void ParseUhfConfiguration(const CProtocolPacket& packet);

    // Command builders.
    // Each fills m_aTxFrame and m_strParamText and sends; true once sent, false when nothing was
    // sent (data too long for one frame, or a node address outside 1..32). u16 numbers travel
    // big-endian; an ID pointer may be null where the command has a form without an ID.

    // To the gateway or hub itself (node 32). The reads fill placeholders while offline.
    bool GetSoftwareVersion();
    bool GetName();
    bool GetDipswitchSettings();
    bool GetControllerList();
    bool GetNotificationsSettings();
    bool GetClearErrorInfo(u8 action);
    bool GetTime();
    bool GetProfibusInfo();
    bool GetHubInputs();
    bool GetHubOutputs();
    bool GetSubnetBaudRate();
    bool GetSerialBaudRate();
    bool GetDevicenetInfo();
    bool SetName(const CString& name);
    bool SetNotificationsSettings(u16 mask);
    bool SetTime(const CTime& time);
    bool SetProfibusInfo(u8 address, u16 inputSize, u16 outputSize);
    bool SetHubOutputs(u16 mask, u16 values);
    bool SetSubnetBaudRate(u8 code);
    bool SetSerialBaudRate(u8 index);
    bool SetDevicenetInfo(u8 baudIndex, u8 macId);
    bool Initialize();
    bool InitializeAllControllers();
    bool DeleteAllControllerMacros();
    bool StartSubnet();
    bool MoveController(u8 from, u8 to);
    bool StartDownload(u16 first, u16 second);
    bool DownloadSoftwareSegment(u16 segment, const u8* data); // 128 bytes
    bool FinalizeUpdate();
    bool BeginDownloadMode(u8 node);
    bool EndDownloadMode();
    bool ClearPendingResponses();
    bool SetInactiveIdScanningMode(u8 enable);
    bool StartConfigurationDownload();
    bool DownloadConfigurationSegment(u16 block, const u8* data); // 128 bytes
    bool FinalizeConfiguration();
    bool GetConfigurationSegment(u16 block);
    bool StartHostBus();

    // To one controller: identity, configuration, macros, triggers, I/O, registers, download.
    bool CommandIdle(u8 node);
    bool GetControllerName(u8 node);
    bool GetControllerStatus(u8 node);
    bool GetControllerConfiguration(u8 node);
    bool GetMacroList(u8 node);
    bool GetControllerInfo(u8 node);
    bool GetTriggers(u8 node);
    bool GetControllerInputs(u8 node);
    bool GetControllerOutputs(u8 node);
    bool InitializeController(u8 node);
    bool ResetController(u8 node);
    bool DeleteAllMacros(u8 node);
    bool DisableAllTriggers(u8 node);
    bool ResetRc632(u8 node);
    bool ClearPendingResponsesForNode(u8 node);
    bool SaveRegisterValues(u8 node);
    bool RestoreDefaultRegistersValues(u8 node);
    bool GetUhfConfiguration(u8 node);
    bool ExecuteMacro(u8 node, u8 macro);
    bool GetMacro(u8 node, u8 macro);
    bool GetMacro2(u8 node, u8 macro);
    bool GetTrigger(u8 node, u8 trigger);
    bool GetMacroName(u8 node, u8 macro);
    bool DeleteMacro(u8 node, u8 macro);
    bool DisableTrigger(u8 node, u8 trigger);
    bool SetControllerName(u8 node, const CString& name);
    bool SetControllerConfiguration(u8 node, u16 start, u16 length, u8 delay, u8 nodeAddress, u8 afi,
                                    u8 protocol, u8 tagType, u8 acMode, u8 interfaceByte, u8 options1,
                                    u8 specialSw, u8 options2, u8 controllerType, u8 version0, u8 version1,
                                    u8 version2, u8 version3);
    bool SetMacro(u8 node, u8 macro, u8 count, const u8* body);
    bool SetTrigger(u8 node, u8 trigger, const struct TriggerRecord& record);
    bool SetControllerOutputs(u8 node, u16 mask, u16 values);
    bool SetMacroName(u8 node, u8 macro, const CString& name);
    bool SetControllerTime(u8 node, u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second);
    bool GetRegisters(u8 node);
    bool SetRegisters(u8 node, u8 address, u8 value);
    bool SetUhfConfiguration(u8 node, const struct UhfConfigBlock& uhf);
    bool DownloadSoftwareClearFlashBlock(u8 node, u8 block);
    bool DownloadSoftware(u8 node, u8 block, const u8* data, u8 count);
    bool FinalizeDownload(u8 node, u16 value);

    // The tag in the field.
    bool TagLockBlocks(u8 node, u16 start, u16 count, u16 timeoutMs);
    bool TagGetBlockStatus(u8 node, u16 start, u16 count, u16 timeoutMs);
    bool TagFill(u8 node, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagRead(u8 node, u16 start, u16 length, u16 timeoutMs);
    bool TagWrite(u8 node, u16 start, u16 length, u16 timeoutMs, const u8* data);
    bool TagReadId(u8 node, u16 timeoutMs);
    bool TagReadTid(u8 node, u16 timeoutMs);
    bool TagSearch(u8 node, u16 timeoutMs);
    bool ContinuousRead(u8 node, u16 start, u16 length, u8 delay, u8 withId, u8 extra);
    bool TagReadEpc(u8 node, u16 timeoutMs);
    bool TagWriteEpc(u8 node, const u8* epc, u16 timeoutMs);
    bool TagReadEpcAll(u8 node, u16 timeoutMs);

    // All tags that AFI, anticollision mode and tag limit select.
    bool TagGetBlockStatusAll(u8 node, u8 afi, u8 mode, u8 limit, u8 startBlock, u8 blockCount,
                              u16 timeoutMs);
    bool TagLockBlocksAll(u8 node, u8 afi, u8 mode, u8 limit, u8 startBlock, u8 blockCount, u16 timeoutMs);
    bool TagReadAll(u8 node, u8 afi, u8 mode, u8 limit, u16 start, u16 length, u16 timeoutMs, u8 withId);
    bool TagWriteAll(u8 node, u8 afi, u8 mode, u8 limit, u16 start, u16 length, u16 timeoutMs,
                     const u8* data);
    bool Inventory(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs);
    bool MultitagSearchAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs);

    // One tag by its ID (8 bytes) or EPC (12 bytes).
    bool TagGetBlockStatusById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs);
    bool TagLockBlocksById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs);
    bool TagFillDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagReadDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs);
    bool TagReadDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs);
    bool TagWriteDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs, const u8* data);
    bool TagWriteDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs, const u8* data);
    bool TagReadTidByEpc(u8 node, const u8* epc, u16 timeoutMs);
    bool TagIncrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs);
    bool TagDecrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs);

    // Passthrough of the direct frame behind a gateway older than v1.1H.7, else the network form.
    bool TagFillDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagGetInfoById(u8 node, const u8* id, u16 timeoutMs);
    bool TagGetInfoAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs);
    bool TagFillAll(u8 node, u8 afi, u8 mode, u8 limit, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagWriteAfi(u8 node, const u8* id, u16 timeoutMs, u8 newAfi);
    bool TagWriteAfiAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs, u8 newAfi);
    bool TagLockAfi(u8 node, const u8* id, u16 timeoutMs);
    bool TagLockAfiAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs);
    bool TagSetEasBit(u8 node, const u8* id, u16 timeoutMs, u8 set);
    bool TagLockEasBit(u8 node, const u8* id, u16 timeoutMs);
    bool TagEasAlarm(u8 node, const u8* id, u16 timeoutMs);
    bool TagSetEasBitAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs, u8 set);
    bool TagLockEasBitAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs);
    bool TagEasAlarmAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs);
    bool MultitagContinuousReadData(u8 node, u8 afi, u8 mode, u16 start, u16 length, u8 delay, u8 withId,
                                    u8 extra);

    // Always a passthrough: commands that exist only in the direct protocol. The two sector-key
    // commands hide raw bytes in the log from then on; their keys (6 bytes each) appear in no text.
    bool LoadMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 currentKeyType, const u8* currentKey,
                       u8 newKeyType, const u8* newKey);
    bool TestMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 keyType, const u8* key);
    bool ReadFlash(u8 node, u16 address, u16 length);
    bool GetIpAddress(u8 node, u8 value);
    bool ResetTagCounter(u8 node);

    // Names and log lines. The Profibus gateway's own opcodes are named only when the engine's
    // device is given and its gateway record is a Profibus gateway.
    static bool GetCommandName(u8 opcode, CString& name, const CDevice* device = nullptr);
    static bool GetErrorName(u8 code, CString& name);
    void LogMiscInfo(u8 node, const CString& text);
    void LogDetail(u8 node, const CString& text);
    // A Detail line about a reply being handled: its raw bytes are the reply's frame as received.
    void LogDetail(const RuvReply& reply, const CString& text);

    // Node record n of the connection's device; a detached record for a node beyond the records.
    CNode& Record(u8 node) const;

    CDeviceConnection* m_pConnection = nullptr;
    CString m_strCommandText;
    CString m_strParamText;
    u8 m_aTxFrame[kFrameBufferSize] = {};
    CString m_strLogDate;
    CString m_strLogTime;
    CString m_strLogDevice;
    CString m_strLogPort;
    CString m_strLogNode;
    CString m_strLogMessage;
    CString m_strLogTagData;
    CProtocolPacket* m_apPackets[kPacketPoolSize] = {};
    u16 m_nRemaining = 0;
    u8 m_aRxBuffer[kFrameBufferSize] = {};
    u32 m_nRxCount = 0;
    u8 m_nWritePos = 0;
    u8 m_nReadPos = 0;
    u32 m_nQueued = 0;
    u32 m_nHeldPackets = 0; // packets taken by dispatches still in progress
    struct RxHeader {
        u8 type, opcode, node, instance, month, day, hour, minute, second;
    } m_rxHeader{};
    u32 m_nLengthBytes = 0;
    u32 m_nDataCount = 0;
    u8 m_nRxState = RUV_STATE_AWAITING_LENGTH_MSB;
    u8 m_bBadFrameLogged = 0;
    // The configuration segment asked for last, until its reply has been stored.
    u16 m_nConfigBlockRequested = 0;
    u8 m_bConfigBlockPending = 0;
    u32 m_nRereadingNodes = 0; // bit n: node n (1..31) is being read after a healthy notification

private:
    void ApplyHealthyNode(RuvReply& reply, u8 oldStatus);
    void RejectByte(u8 node);
    void FillLogColumns(u8 node, const CString& message);
    CDevice* OwnDevice() const;
};
