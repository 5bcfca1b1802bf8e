#include "netproto/ruv_protocol.h"

#include "link/connection.h"
#include "link/device.h"

// The packet pool is filled with the first frame received.
CRuvProtocol::CRuvProtocol() = default;

CRuvProtocol::~CRuvProtocol() {
    PacketQueue::Free(m_apPackets);
}

CNode& CRuvProtocol::Record(u8 node) const {
    // An engine outside a device slot (tools, fuzzing), or a node byte beyond the records, still
    // gets a record to fill.
    static CNode detached;
    if (!m_pConnection || !m_pConnection->m_pDevice || node >= kNodesPerDevice) return detached;
    return m_pConnection->m_pDevice->m_aNodes[node];
}
