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
struct TriggerRecord;
struct UhfConfigBlock;

// What the dispatcher prepares for the handler of one reply.
struct ZelReply {
    CProtocolPacket& packet;
    PacketData data;
    CNode& node;
    CDevice* device;
    CTime dequeueTime;
    CString commandName;
    u8 opcode;   // the packet's opcode, 0x07 rewritten to 0x97 for the UHF reader
    u8 idLength; // tag-ID length: 12 for the UHF reader, 4 with "Reduced UIDs", else 8
    CString tagIdText;
    bool endCall = false; // set by a handler that refused the reply: no refresh, no response flag
};

class CZelProtocol;

// A direct reply as the reply steps shared with the network engine see it, logged in this
// engine's columns.
class ZelTagReply final : public TagReply {
public:
    ZelTagReply(CZelProtocol& engine, const ZelReply& reply);
    void LogEntry(u8 kind, bool withRawBytes) override;
    void LogDetail(const CString& text) override;
    void LogMiscInfo(const CString& text) override;

private:
    CZelProtocol& m_engine;
    const ZelReply& m_reply;
};

enum ZelRxState : u8 {
    ZEL_STATE_READY = 1,
    ZEL_STATE_AWAITING_STX_2 = 3,
    ZEL_STATE_AWAITING_LENGTH_MSB = 4,
    ZEL_STATE_AWAITING_LENGTH_LSB = 5,
    ZEL_STATE_AWAITING_OPCODE = 6,
    ZEL_STATE_AWAITING_DATA = 7,
    ZEL_STATE_AWAITING_ETX = 8,
};

// Direct frame: 02 02 LENhi LENlo OPCODE DATA... 03, LEN = 1 + data count, big-endian numbers.
namespace ZelFrame {
inline constexpr u8 kStart = 0x02;
inline constexpr u8 kEnd = 0x03;
inline constexpr u8 kErrorOpcode = 0xFF;
inline constexpr u32 kHeaderSize = 5;                // both start bytes, LEN, OPCODE
inline constexpr u32 kOverhead = 6;                  // header and end byte
inline constexpr u32 kMaxLen = kFrameBufferSize - 5; // LEN + 5 bytes fill the buffer exactly
inline constexpr u32 kMaxDataCount = kMaxLen - 1;
} // namespace ZelFrame

// Engine of the direct controller protocol: the transmit frame, the receive state machine, the
// packet queue, the dispatcher and the command builders. Always works on node record 1.
class CZelProtocol {
public:
    CZelProtocol();
    CZelProtocol(const CZelProtocol&) = delete;
    CZelProtocol& operator=(const CZelProtocol&) = delete;
    virtual ~CZelProtocol();

    // Receiving and the queue.
    void ReceiveChar(u8 byte);
    u8 AddPacket();
    CProtocolPacket* GetPacket();

    // Sending.
    bool SendCommand();
    bool SendCommandWithTimeout(u32 timeoutMs);
    // The one frame writer: fills m_aTxFrame with opcode and data. False, with nothing changed,
    // when the data would not fit the transmit frame.
    bool BuildFrame(u8 opcode, const u8* data, u32 dataCount);

    // Dispatch of one queued reply. Each family of replies has its handler; a handler returns
    // false for an opcode that is not its own.
    void ProcessNextPacket();
    bool HandleTagReply(ZelReply& reply);
    bool HandleConfigurationReply(ZelReply& reply);
    bool HandleIoReply(ZelReply& reply);
    bool HandleErrorReply(ZelReply& reply);
    bool HandleServiceReply(ZelReply& reply);
    bool HandleExtendedCrReply(ZelReply& reply);
    bool HandleMultitagReply(ZelReply& reply);
    bool HandleUhfReply(ZelReply& reply);
    // The Response entry of a handler, with the log columns as they stand; LogReplyEntry writes an
    // entry of any kind, with the reply's frame as raw bytes or none.
    void LogResponse(const ZelReply& reply);
    void LogReplyEntry(u8 kind, const ZelReply& reply, bool withRawBytes = true);

    // Parsers of the controller records into node record 1.
    void ParseControllerConfiguration(const CProtocolPacket& packet);
    void ParseControllerInfo(const CProtocolPacket& packet);
    void ParseTrigger(const CProtocolPacket& packet);
    void ParseUhfConfiguration(const CProtocolPacket& packet);

    // Command builders. Each takes the node address first (only the simulated placeholders use
    // it: a direct controller is node record 1), fills m_aTxFrame and m_strParamText and sends.
    // True once sent; false when nothing was sent.
    bool GetControllerInputs(u8 node);
    bool GetControllerOutputs(u8 node);
    bool ResetController(u8 node);
    bool ResetRc632(u8 node);
    bool ResetTagCounter(u8 node);
    bool GetBluetoothMacAddress(u8 node);
    bool PowerOff(u8 node);
    bool GetBluetoothConfiguration(u8 node);
    bool GetControllerIpAddress(u8 node);
    bool GetUhfConfiguration(u8 node);
    bool SaveRegisterValues(u8 node);
    bool RestoreDefaultRegistersValues(u8 node);
    bool GetControllerStatus(u8 node); // no direct command: sends nothing
    bool GetMacroList(u8 node);        // no direct command: sends nothing

    // With simulated placeholders while the connection is offline.
    bool GetControllerConfiguration(u8 node);
    bool GetControllerInfo(u8 node);
    bool GetControllerDevicenetInfo(u8 node);
    bool GetControllerProfibusInfo(u8 node);
    bool GetProfinetInfo(u8 node);

    // Asks first when Tag Presence Detect (bit 6 of options 1) is being set; false when declined.
    bool SetControllerConfiguration(u8 node, u32 start, u32 length, u32 delay, u8 nodeAddress, u8 afi,
                                    u8 protocol, u8 tagType, u8 acMode, u8 interfaceByte, u8 options1,
                                    u8 specialSw, u8 options2, u8 controllerType, u8 version0, u8 version1,
                                    u8 version2, u8 version3);
    bool GetMacro(u8 node, u8 macro);
    bool SetMacro(u8 node, u8 macro, u8 length, const u8* body);
    bool DeleteMacro(u8 node, u8 macro);
    bool DeleteAllMacros(u8 node);
    bool ExecuteMacro(u8 node, u8 macro);
    bool GetTrigger(u8 node, u8 trigger);
    bool SetTrigger(u8 node, u8 trigger, const TriggerRecord& record);
    bool DisableTrigger(u8 node, u8 trigger);
    bool DisableAllTriggers(u8 node);

    // Tag in the field; u32 numbers travel as their low 16 bits.
    bool TagReadId(u8 node, u32 timeoutMs);
    bool TagReadTid(u8 node, u16 timeoutMs);
    bool TagSearch(u8 node, u32 timeoutMs);
    bool TagReadEpc(u8 node, u16 timeoutMs);
    bool TagReadEpcAll(u8 node, u16 timeoutMs);
    bool TagRead(u8 node, u32 start, u32 length, u32 timeoutMs);
    bool TagFill(u8 node, u32 start, u32 length, u32 timeoutMs, u8 fill);
    bool TagWrite(u8 node, u32 start, u32 length, u32 timeoutMs, const u8* data);
    bool TagLockBlocks(u8 node, u32 startBlock, u32 blockCount, u32 timeoutMs);
    bool TagGetBlockStatus(u8 node, u32 startBlock, u32 blockCount, u32 timeoutMs);
    bool ReadFlash(u8 node, u16 address, u16 length);
    bool ContinuousRead(u8 node, u32 start, u32 length, u8 delay, u8 withId, u8 extra);
    bool MultitagContinuousReadData(u8 node, u8 afi, u8 anticollisionMode, u16 start, u16 length, u8 delay,
                                    u8 withId, u8 extra);
    bool ExtendedContinuousRead(u8 node);

    // Tags by ID (8 bytes) or EPC (12 bytes).
    bool TagFillDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagFillDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs, u8 fill);
    bool TagReadDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs);
    bool TagReadDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs);
    bool TagWriteDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs, const u8* data);
    bool TagWriteDataByEpc(u8 node, const u8* epc, u16 start, u16 length, u16 timeoutMs, const u8* data);
    bool TagReadTidByEpc(u8 node, const u8* epc, u16 timeoutMs);
    bool TagGetInfoById(u8 node, const u8* id, u16 timeoutMs);
    bool TagLockBlocksById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs);
    bool TagGetBlockStatusById(u8 node, const u8* id, u8 startBlock, u8 blockCount, u16 timeoutMs);
    bool TagWriteEpc(u8 node, const u8* epc, u16 timeoutMs);

    // By ID, or the tag in the field when id is null.
    bool TagWriteAfi(u8 node, const u8* id, u16 timeoutMs, u8 newAfi);
    bool TagLockAfi(u8 node, const u8* id, u16 timeoutMs);
    bool TagWriteDsfid(u8 node, const u8* id, u16 timeoutMs, u8 newDsfid);
    bool TagLockDsfid(u8 node, const u8* id, u16 timeoutMs);
    bool TagSetEasBit(u8 node, const u8* id, u16 timeoutMs, u8 set);
    bool TagLockEasBit(u8 node, const u8* id, u16 timeoutMs);
    bool TagEasAlarm(u8 node, const u8* id, u16 timeoutMs);
    bool TagIncrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs);
    bool TagDecrementMemory(u8 node, const u8* id, u16 address, u8 byteCount, u32 step, u16 timeoutMs);

    // All tags in the field.
    bool Inventory(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs);
    bool MultitagSearchAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u32 timeoutMs);
    bool TagGetInfoAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool TagSetEasBitAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs, u8 set);
    bool TagLockEasBitAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool TagEasAlarmAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool TagWriteAfiAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs, u8 newAfi);
    bool TagLockAfiAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 timeoutMs);
    bool TagFillAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length, u16 timeoutMs,
                    u8 fill);
    bool TagReadAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length, u16 timeoutMs,
                    u8 withId);
    bool TagWriteAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u16 start, u16 length, u16 timeoutMs,
                     const u8* data);
    bool TagLockBlocksAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock, u8 blockCount,
                          u16 timeoutMs);
    bool TagGetBlockStatusAll(u8 node, u8 afi, u8 anticollisionMode, u8 tagLimit, u8 startBlock,
                              u8 blockCount, u16 timeoutMs);

    // Inputs, outputs, fieldbus, network, UHF radio, registers, Bluetooth.
    bool SetControllerOutputs(u8 node, u16 mask, u16 values);
    bool SetControllerTime(u8 node, u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second);
    bool SetControllerDevicenetInfo(u8 node, u8 baudIndex, u8 macId);
    bool SetControllerProfibusInfo(u8 node, u8 address, u16 inputSize, u16 outputSize);
    bool SetProfinetInfo(u16 inputSize, u16 outputSize, u8 moduleSizeCode, const u8* ipAddress,
                         const u8* subnetMask, const u8* gateway, const u8* stationName, u8 ipAddressing);
    bool SetIpAddress(u8 node, u8 ip0, u8 ip1, u8 ip2, u8 ip3, u8 mask0, u8 mask1, u8 mask2, u8 mask3);
    bool GetIpAddress(u8 node, u8 value);
    bool SetUhfConfiguration(u8 node, const UhfConfigBlock& uhf);
    bool GetRegisters(u8 node);
    bool SetRegisters(u8 node, u8 address, u8 value);
    bool SetBluetoothMacAddress(u8 node, const u8* mac);
    bool CreateBluetoothMacTag(u8 node, const u8* mac);
    bool SetBluetoothConfiguration(u8 node, u16 powerOffTimeoutS, u8 packetProtocol);
    bool Beep(u8 node, u8 noteCount, const u16* firstWords, const u16* secondWords);

    // Software download and sector keys.
    bool DownloadSoftwareClearFlashBlock(u8 node, u8 block);
    bool DownloadSoftware(u8 node, u8 blockByte, const u8* data, u8 count);
    bool FinalizeDownload(u8 node, u32 checkValue); // false, nothing sent, for a type without a form
    bool LoadMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 firstKeyType, const u8* firstKey,
                       u8 secondKeyType, const u8* secondKey);
    bool TestMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 keyType, const u8* key);

    // Names and log lines.
    static bool GetCommandName(u8 opcode, CString& name);
    static bool GetErrorName(u8 code, CString& name);
    void LogMiscInfo(const CString& text);
    void LogDetail(const CString& text);
    // A Detail line about a reply being handled: its raw bytes are the reply's frame as received.
    void LogDetail(const ZelReply& reply, const CString& text);

    CNode& Record() const;

    CDeviceConnection* m_pConnection = nullptr;
    CString m_strCommandText;
    CString m_strParamText;
    CString m_strTagText;
    u8 m_aTxFrame[kFrameBufferSize] = {};
    CString m_strLogDate;
    CString m_strLogTime;
    CString m_strLogDevice;
    CString m_strLogPort;
    CString m_strLogNode;
    CString m_strLogMessage;
    CString m_strLogTagData;
    u16 m_nRemaining = 0;
    CProtocolPacket* m_apPackets[kPacketPoolSize] = {};
    u8 m_aRxBuffer[kFrameBufferSize] = {};
    u32 m_nRxCount = 0;
    u8 m_nWritePos = 0;
    u8 m_nReadPos = 0;
    u32 m_nQueued = 0;
    u32 m_nHeldPackets = 0; // packets taken by dispatches still in progress
    u8 m_nRxOpcode = 0;
    u32 m_nDataCount = 0;
    u8 m_nRxState = ZEL_STATE_READY;
    u8 m_bBadFrameLogged = 0;

private:
    void RejectFrame();
    void FillLogColumns(const CString& message);
};
