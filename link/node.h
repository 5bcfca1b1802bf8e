#pragma once

#include "link/controller_records.h"
#include "link/lazy_array.h"
#include "platform/cstring.h"
#include "platform/ctime.h"
#include "platform/types.h"

#include <vector>

class CDevice;

inline constexpr int kMacroSlots = 8;
inline constexpr int kTriggerSlots = 8;
inline constexpr int kMacroBodySize = 256;
inline constexpr int kMultitagEntries = 100;
inline constexpr int kTagIdMaxLength = 12;
inline constexpr int kRegisterImageSize = 64;
// Get Registers reports the reader chip's registers 0x11 to 0x3D, in register order.
inline constexpr u8 kRegisterWindowFirst = 0x11;
inline constexpr u8 kRegisterWindowLast = 0x3D;
inline constexpr u32 kRegisterWindowSize = kRegisterWindowLast - kRegisterWindowFirst + 1;
static_assert(kRegisterWindowLast < kRegisterImageSize, "register window must lie inside the image");

inline bool IsMacroNumber(u8 macro) {
    return macro >= 1 && macro <= kMacroSlots;
}
inline bool IsTriggerNumber(u8 trigger) {
    return trigger >= 1 && trigger <= kTriggerSlots;
}

inline constexpr u8 kNodeKindAbsent = 0xFF;
inline constexpr u8 kNodeKindBehindGateway = 99;

enum NodeStatus : u8 {
    NODE_INACTIVE = 0,
    NODE_STOPPED_RESPONDING = 1,
    NODE_HAS_PROBLEM = 2,
    NODE_EXPECTED_SOON = 3,
    NODE_HEALTHY = 4,
    NODE_DOWNLOADING = 5,
};

// "Healthy", "Has Problem", ...; "Unknown state %d" outside the table.
CString NodeStatusText(u8 status);

enum NodeLink : u8 { LINK_COM = 1, LINK_TCP_INDUSTRIAL = 2, LINK_TCP_GATEWAY = 3, LINK_SUBNET = 4 };

// Tag list of the multi-tag pages and the statistics of the last inventory.
struct MultitagList {
    u8 m_nCount = 0;
    u8 m_nTagsRead = 0;
    u8 m_nTagsWritten = 0;
    u8 m_nAnticollisionMode = 0;
    u8 m_nTagLimit = 0;
    u8 m_nPasses = 0;
    u8 m_nLastUsefulPass = 0;
    u8 m_nInventoryCommands = 0;
    u8 m_nTagsWaking = 0;
    u8 m_nFramingErrors = 0;
    u8 m_nCollisions = 0;
    u8 m_nLateCollisions = 0;
    u16 m_wElapsedMs = 0;
    u8 m_bFullReported = 0; // the list has said once in this command that it is full
    // Most records never list a tag: the list's storage is made with its first entry.
    LazyArray<u8[kTagIdMaxLength], kMultitagEntries> m_aTagId;
    LazyArray<CString, kMultitagEntries> m_aReadResult;
    LazyArray<CString, kMultitagEntries> m_aWriteResult;
};

struct ExtendedCrSettings {
    u8 m_nReportFilters = 0;
    u8 m_nReportOptions = 0;
    u8 m_nOperationFilters = 0;
    u8 m_nOperations = 0;
    u8 m_nAnticollisionMode = 0;
    u16 m_wTimeout = 0;
    u16 m_wDuplicateDelay = 0;
    u8 m_nReportAfi = 0;
    u8 m_nReportEas = 0;
    u8 m_nReportDsfid = 0;
    u8 m_aReportFilter[2][8] = {};
    u16 m_wDataLength = 0;
    u16 m_wDataStart = 0;
    u16 m_wStatusStart = 0;
    u16 m_wStatusBlocks = 0;
    u8 m_nOperationAfi = 0;
    u8 m_nOperationEas = 0;
    u8 m_nOperationDsfid = 0;
    u8 m_aOperationFilter[2][8] = {};
    u8 m_nWriteAfi = 0;
    u16 m_wLockBlocks = 0;
    u16 m_wLockStart = 0;
};

// Tag operations that CheckTagRange judges.
enum TagRangeOperation : u8 { TAG_RANGE_READ = 0, TAG_RANGE_WRITE = 1, TAG_RANGE_CONTINUOUS_READ = 2 };

// The model of one controller, gateway or hub on a connection. Records live for the whole run and
// start absent; Init sets one up for use.
class CNode {
public:
    CNode() = default;
    virtual ~CNode() = default;

    void Init(CDevice* owner, u8 address, u8 kind, const CString& kindName, const CString& shortKindName,
              const CString& label, u8 link, u8 protocol);

    bool IsHub() const;
    bool IsGateway() const;
    bool IsController() const;
    bool IsIndustrial() const;
    bool HasControllerIo() const;
    bool IsMultitagUnsupported() const;
    bool IsNotUhf() const;
    bool IsCompatible3() const;
    bool IsVersionAtLeast(const CString& minimum) const;

    void UpdateMacroSizeText(u8 macro);
    CString GetTriggerText(u8 trigger) const;
    u8 GetMacroLength(u8 macro) const;

    bool CheckTagRange(u32 start, u32 length, u8 operation) const;
    void ShowTagOverrunMessage(u32 size, u8 operation) const;
    void ShowPacketLimitMessage(u32 limit, u8 operation) const;

    CString LoadName() const;
    void SaveName(const CString& name) const;
    CString LoadMacroName(u8 macro) const;
    void SaveMacroName(u8 macro, const CString& name) const;

    // Index of the entry holding the ID, appended when new; kNoTagEntry when the list is full.
    static constexpr u8 kNoTagEntry = 0xFF;
    u8 AddTagId(u8 idLength, const u8* id);
    void RemoveTagId(u8 idLength, const u8* id);

    CString GetInfoText() const;
    // Stores a controller-info reply: versions, CRC, loader, module, type, MFR ID#, texts.
    void ApplyControllerInfo(const ControllerInfo& info);
    // Stores a Get Registers reply, of kRegisterWindowSize bytes, into the register window; the
    // registers outside it keep their values.
    void StoreRegisterWindow(const PacketData& data);

    // Controller configuration file (.NCFG). The Save and Load commands on this node ask for the
    // file. WriteConfiguration fills file with this node's whole image. ReadConfiguration checks a
    // whole file first and, only when all of it is sound, loads it into this node and sends it to
    // the controller; false, with a message naming path and nothing changed, otherwise.
    void SaveConfigurationFile();
    void LoadConfigurationFile();
    bool WriteConfiguration(std::vector<u8>& file);
    bool ReadConfiguration(const std::vector<u8>& file, const CString& path);

    // Identity and bookkeeping.
    u8 m_nLink = 0;
    u8 m_nProtocol = 0;
    u8 m_nKind = kNodeKindAbsent;
    u8 m_nAddress = 0;
    CDevice* m_pDevice = nullptr;
    CString m_strName;
    CString m_strKindName;
    CString m_strShortKindName;
    CString m_strLabel;
    CString m_strSoftwareVersion;
    CString m_strLastError;
    CString m_strLastNotification;
    CTime m_timeLastRead;
    CTime m_timeLastWrite;
    CTime m_timeLastError;
    CTime m_timeLastNotification;
    CTime m_timeDownloadStart; // when the multiple controller update began this node's download
    u32 m_nReadCount = 0;
    u32 m_nWriteCount = 0;
    u32 m_nErrorCount = 0;
    u32 m_nNotificationCount = 0;

    // Gateway, hub and fieldbus settings.
    u8 m_nGatewayErrorCode = 0;
    u8 m_nGatewayErrorNode = 0;
    u8 m_nLastOpcode = 0;
    CString m_strGatewayErrorTime;
    CString m_strGatewayErrorText;
    CString m_strGatewayErrorCodeText;
    u8 m_nLastNotificationCode = 0;
    CString m_strGatewayTime;
    u16 m_wNotificationMask = 0;
    u8 m_nSwitches = 0;
    u8 m_nSubnetSpeed = 0;
    u16 m_wTagPresence = 0;
    u16 m_wHubInputs = 0;
    u16 m_wHubOutputs = 0;
    u16 m_nInputs = 0;
    u16 m_nOutputs = 0;
    u8 m_nDevicenetBaud = 0;
    u8 m_nDevicenetMacId = 0;
    u8 m_nProfibusAddress = 0;
    u16 m_wProfibusInputSize = 0;
    u16 m_wProfibusOutputSize = 0;
    u8 m_nModuleSize = 0;
    u8 m_nSerialBaud = 0;
    CString m_strStationName;
    CString m_strNetworkType;
    CString m_strMacAddress;
    u32 m_nIpAddressing = 0;
    u8 m_nStatus = NODE_INACTIVE;

    // Controller identity and configuration.
    CString m_strLoaderVersion;
    CString m_strEthernetModule;
    CString m_strMfrId;
    CString m_strFirmwareCrc;
    CString m_strLastReadData;
    CString m_strLastWriteData;
    ControllerConfigBlock m_config;
    u8 m_aMacroLength[kMacroSlots + 1] = {};
    LazyArray<u8[kMacroBodySize], kMacroSlots + 1> m_aMacroBody; // made with the first macro stored
    CString m_strInterfaceName;
    TriggerRecord m_aTrigger[kTriggerSlots + 1];
    CString m_aMacroName[kMacroSlots + 1];
    CString m_aMacroSizeText[kMacroSlots + 1];
    CString m_aTriggerText[kTriggerSlots + 1];
    u8 m_aRegisters[kRegisterImageSize] = {};
    u8 m_aBluetoothMac[6] = {};
    u16 m_wBluetoothPowerOffTimeout = 0;
    u8 m_bBluetoothPacketProtocol = 0;
    UhfConfigBlock m_uhf;
    u32 m_nSpecialSw = 0;
    MultitagList m_multitag;
    u8 m_nTagIndex = 0;
    ExtendedCrSettings m_extCr;

    // Reply flags and work in progress.
    u8 m_bDownloadBeginAck = 0;
    u8 m_bDownloadBlockAck = 0;
    u8 m_bResponse = 0;
    u8 m_bError = 0;
    u8 m_bTagNotFound = 0;
    u8 m_bNotification = 0;
    u8 m_bResponding = 0;
    u8 m_bIdentifying = 0;
    u8 m_nMacroInProgress = 0;
    u8 m_nTriggerInProgress = 0;
    void* m_hTreeItem = nullptr;
};
