#include "link/zel_protocol.h"

#include "link/connection.h"
#include "link/device.h"

// The packet pool is filled with the first frame received.
CZelProtocol::CZelProtocol() = default;

CZelProtocol::~CZelProtocol() {
    PacketQueue::Free(m_apPackets);
}

CNode& CZelProtocol::Record() const {
    // An engine outside a device slot (tools, fuzzing) still needs a record to fill.
    static CNode detached;
    if (!m_pConnection || !m_pConnection->m_pDevice) return detached;
    return m_pConnection->m_pDevice->m_aNodes[kControllerNodeAddress];
}
