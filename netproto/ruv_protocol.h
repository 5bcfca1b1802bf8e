#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CDeviceConnection;

// Engine of the gateway and hub network protocol. Until it is built it drops what it is fed.
class CRuvProtocol {
public:
    CRuvProtocol() = default;
    CRuvProtocol(const CRuvProtocol&) = delete;
    CRuvProtocol& operator=(const CRuvProtocol&) = delete;
    virtual ~CRuvProtocol() = default;

    void ReceiveChar(u8 byte) { (void)byte; }
    void ProcessNextPacket() {}
    static bool GetCommandName(u8 opcode, CString& name) { (void)opcode; (void)name; return false; }

    CDeviceConnection* m_pConnection = nullptr;
};
