#pragma once

#include "link/connection.h"
#include "link/node.h"
#include "platform/cstring.h"
#include "platform/types.h"

inline constexpr int kNodesPerDevice = 33;
inline constexpr u8 kGatewayNodeAddress = 32;
inline constexpr u8 kControllerNodeAddress = 1;
inline constexpr u8 kDeviceKindFree = 0xFF;

// One connection slot: the connection, its device kind, its names and the node records of
// everything reachable through it, indexed by node address.
class CDevice {
public:
    CDevice();
    CDevice(const CDevice&) = delete;
    CDevice& operator=(const CDevice&) = delete;
    virtual ~CDevice() = default;

    void SetKind(u8 kind);
    bool NeedsRereadWait() const;

    CDeviceConnection m_connection;
    u8 m_nKind = kDeviceKindFree;
    u8 m_nTransport = 0;
    u8 m_nProtocol = 0;
    CString m_strName;
    CString m_strKindName;
    CString m_strShortKindName;
    CString m_strPort;
    CString m_strLabel;
    u8 m_nNodeAddress = 0;
    void* m_hTreeItem = nullptr;
    CNode m_aNodes[kNodesPerDevice];
};

// The 10 ms service of the main frame over the device slots: read each open COM port once, then
// let the network and the direct engine each dispatch at most one queued packet.
void RunServiceTick(CDevice* slots, int count);
