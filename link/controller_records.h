#pragma once

#include "link/packet.h"
#include "platform/cstring.h"
#include "platform/types.h"

inline constexpr int kControllerConfigWireSize = 19;
inline constexpr int kTriggerWireSize = 15;
inline constexpr int kUhfConfigWireSize = 9;

// The controller's configuration as the node holds it.
struct ControllerConfigBlock {
    u32 m_dwCrStart = 0;
    u32 m_dwCrLength = 0;
    u8 m_nCrDelay = 0;
    u8 m_nNodeAddress = 0;
    u8 m_nAfi = 0;
    u32 m_dwProtocol = 0;
    u8 m_nTagType = 0;
    u8 m_nOptions1 = 0;
    u8 m_nOptions2 = 0;
    u8 m_nAcMode = 0;
    u8 m_nInterface = 0; // bits 0-2 serial baud index, bits 6-7 host interface
    u8 m_nControllerType = 0;
    u8 m_aVersion[4] = {};
};

// Option bits of the configuration block that the link layer itself tests.
inline constexpr u8 kOption1IdsInContinuousRead = 0x20;
inline constexpr u8 kOption1TagPresenceDetect = 0x40;
inline constexpr u8 kOption2ReducedUids = 0x01;

inline constexpr u8 kControllerTypeUhf = 11;

inline constexpr const char* kLoaderOnlyMessage =
    "This controller is currently running a software loader only. You must download a valid software "
    "application to use this controller.";

// Controller types that always report a software loader version of their own.
inline bool ShowsLoaderVersion(u8 controllerType) {
    return controllerType == 0 || controllerType == 1 || controllerType == 3 || controllerType == 9;
}

struct TriggerRecord {
    u8 m_nCondition = 0;
    u16 m_wInputMask = 0;
    u16 m_wInputLevels = 0;
    u8 m_nMode = 0;
    u8 m_nAction = 0;
    u16 m_wActionParam = 0;
    u16 m_wOutputLevels = 0;
    u16 m_wParam3 = 0;
    u16 m_wParam4 = 0;
};

struct UhfConfigBlock {
    u16 m_wPower = 0;
    u8 m_nRegion = 0;
    u8 m_nProtocol = 0;
    u8 m_nQ = 0;
    u8 m_nModulation = 0;
    u8 m_nInventoryType = 0;
    u8 m_nSession = 0;
    u8 m_nChannel = 0;
    u8 m_bTarget = 0;
    u8 m_bSelected = 0;
    u8 m_bHopping = 0;
    u8 m_bChooseNearest = 0;
    u8 m_aEpc[12] = {};
};

// The baud table: a baud index 0..4 (controller serial baud, gateway serial link and subnet speed)
// is one of these rates.
inline constexpr u32 kBaudRates[] = {9600, 19200, 38400, 57600, 115200};

// Name of controller type t (entry t) or tag type g (entry 15 + g); out-of-range entries give
// "Unknown Controller".
const char* GetControllerTypeName(int entry);
inline constexpr int kTagTypeNameBase = 15;
// Host-interface name of bits 6-7 of the interface byte.
const char* GetHostInterfaceName(u8 interfaceByte);

// Wire forms of the records, shared by both protocol engines and the controller configuration
// file. Multi-byte numbers are big-endian.

// 19 bytes: the Set/Get Controller Configuration data. Byte 5 carries the node address outward
// only: decoding leaves m_nNodeAddress alone, since the node keeps its own address.
void EncodeControllerConfig(const ControllerConfigBlock& block, u32 specialSw,
                            u8 out[kControllerConfigWireSize]);
void DecodeControllerConfig(const PacketData& data, u32 offset, ControllerConfigBlock& block, u32& specialSw);
// "%d.%d.%d.%d" for the UHF reader or a major version of 3 or more, else the third byte as a
// character ("%d.%d.%c.%d").
CString FormatSoftwareVersion(const ControllerConfigBlock& block);

// 15 bytes: condition, input mask, input levels, mode, action, action parameter, output levels and
// the two further parameter words.
void EncodeTrigger(const TriggerRecord& trigger, u8 out[kTriggerWireSize]);
void DecodeTrigger(const PacketData& data, u32 offset, TriggerRecord& trigger);

// 9 bytes of UHF radio settings; the EPC chosen on the pages is not part of them.
void EncodeUhfConfig(const UhfConfigBlock& uhf, u8 out[kUhfConfigWireSize]);
void DecodeUhfConfig(const PacketData& data, u32 offset, UhfConfigBlock& uhf);

// The identity that a controller-info reply carries (at least kControllerInfoMinSize bytes).
inline constexpr int kControllerInfoMinSize = 25;
struct ControllerInfo {
    u8 m_nControllerType = 0;
    u8 m_aVersion[4] = {};
    CString m_strFirmwareCrc;
    CString m_strLoaderVersion;
    CString m_strEthernetModule;
    CString m_strMfrId;
};
// The module text is judged by the controller type the node held before this reply.
void DecodeControllerInfo(const PacketData& data, u8 heldControllerType, ControllerInfo& info);
