/*
 * Turns a device kind number into the names, protocol, transport and node records of a connection
 * slot, and services the slots periodically. SetKind looks the kind up in a fixed table, and the
 * entry's family decides how the node records are laid out. The connection holds the protocol and
 * transport, and the device keeps copies that SetKind refreshes at its end. RunServiceTick then
 * drives each slot's connection and both of its protocol engines.
 */
#include "link/device.h"

#include <iterator>

namespace {

// The family decides the protocol and the node layout. Both controller families use the single
// record 1, while a gateway fills record 32 for itself and 1 to 31 for the nodes behind it. Only
// DIRECT_CONTROLLER speaks the direct protocol.
enum KindFamily { DIRECT_CONTROLLER, INDUSTRIAL_CONTROLLER, COM_GATEWAY, TCP_GATEWAY };

struct KindEntry {
    u8 kind;
    const char* kindName;
    const char* shortKindName;
    KindFamily family;
    u8 transport;
};

constexpr const char* kController = "RFID Controller";

// Searched from the top by kind number, so gaps in the numbering are harmless and a kind must
// appear once. Transport is a column of its own because the family does not determine it: kinds 15
// and 17 are both TCP_GATEWAY but use different transports.
constexpr KindEntry kKinds[] = {
    {0, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {1, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {2, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {3, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {4, "Profibus RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {5, "DeviceNet RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {6, "Industrial RFID Controller", kController, INDUSTRIAL_CONTROLLER, TRANSPORT_TCP_INDUSTRIAL},
    {7, "Industrial RFID Controller", kController, INDUSTRIAL_CONTROLLER, TRANSPORT_TCP_INDUSTRIAL},
    {8, "Profinet RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {9, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {10, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {11, "Industrial RFID Controller", kController, INDUSTRIAL_CONTROLLER, TRANSPORT_TCP_INDUSTRIAL},
    {12, "Industrial RFID Controller", kController, INDUSTRIAL_CONTROLLER, TRANSPORT_TCP_INDUSTRIAL},
    {13, "Serial Quadrel Gateway", "Gateway", COM_GATEWAY, TRANSPORT_COM},
    {14, "DeviceNet Quadrel Gateway", "Gateway", COM_GATEWAY, TRANSPORT_COM},
    {15, "Industrial Quadrel Gateway", "Gateway", TCP_GATEWAY, TRANSPORT_TCP_INDUSTRIAL},
    {16, "Profibus Quadrel Gateway", "Gateway", COM_GATEWAY, TRANSPORT_COM},
    {17, "TCP/IP Quadrel Gateway", "Gateway", TCP_GATEWAY, TRANSPORT_TCP_GATEWAY},
    {18, "Industrial Quadrel Hub", "Hub", TCP_GATEWAY, TRANSPORT_TCP_INDUSTRIAL},
    {19, "TCP/IP Quadrel Hub", "Hub", TCP_GATEWAY, TRANSPORT_TCP_GATEWAY},
    {20, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {21, "Serial RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {22, "Profibus RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {23, "Profinet RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {97, "DeviceNet RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
    {98, "Profibus RFID Controller", kController, DIRECT_CONTROLLER, TRANSPORT_COM},
};

// Returns null for a kind outside the table, which SetKind relies on to leave the names and the
// connection settings as they were.
const KindEntry* FindKind(u8 kind) {
    for (const auto& entry : kKinds)
        if (entry.kind == kind) return &entry;
    return nullptr;
}

CString NodeLabel(u8 address) {
    return FormatText("Node %d", address);
}

} // namespace

CDevice::CDevice() {
    // The connection points back at its device, as do the node records after Init. This ties the
    // object to its address, which is why the class cannot be copied.
    m_connection.m_pDevice = this;
}

void CDevice::SetKind(u8 kind) {
    m_nKind = kind;
    if (const KindEntry* entry = FindKind(kind)) {
        m_strKindName = entry->kindName;
        m_strShortKindName = entry->shortKindName;
        // The two flags split the families differently: an industrial controller has the
        // controller's node address 1 but, like a gateway, the network protocol and a "Node 1"
        // label.
        bool direct = entry->family == DIRECT_CONTROLLER;
        bool controller = direct || entry->family == INDUSTRIAL_CONTROLLER;
        m_nNodeAddress = controller ? kControllerNodeAddress : kGatewayNodeAddress;
        m_strLabel = direct ? CString("n/a") : NodeLabel(m_nNodeAddress);
        m_connection.m_nProtocol = direct ? PROTOCOL_DIRECT : PROTOCOL_NETWORK;
        m_connection.m_nTransport = entry->transport;

        switch (entry->family) {
        case DIRECT_CONTROLLER:
            m_aNodes[1].Init(this, 1, kind, kController, kController, "n/a", LINK_COM, PROTOCOL_DIRECT);
            break;
        case INDUSTRIAL_CONTROLLER:
            m_aNodes[1].Init(this, 1, kind, kController, kController, m_strLabel, LINK_TCP_INDUSTRIAL,
                             PROTOCOL_NETWORK);
            break;
        case COM_GATEWAY:
        case TCP_GATEWAY:
            // A COM gateway's record carries the short text as its kind name and the long one as
            // its short kind name, which is what its log rows show.
            if (entry->family == COM_GATEWAY)
                m_aNodes[kGatewayNodeAddress].Init(this, kGatewayNodeAddress, kind, m_strShortKindName,
                                                   m_strKindName, m_strLabel, LINK_COM, PROTOCOL_NETWORK);
            else
                m_aNodes[kGatewayNodeAddress].Init(this, kGatewayNodeAddress, kind, m_strKindName,
                                                   m_strShortKindName, m_strLabel, entry->transport,
                                                   PROTOCOL_NETWORK);
            // Covers addresses 1 to 31, as 32 is the gateway's own record. Each is set up as a
            // controller reached over the subnet, before anything is known about what is really
            // attached.
            for (u8 address = 1; address < kGatewayNodeAddress; ++address) {
                m_strLabel = NodeLabel(address);
                m_aNodes[address].Init(this, address, kNodeKindBehindGateway, kController, kController,
                                       m_strLabel, LINK_SUBNET, PROTOCOL_NETWORK);
            }
            break;
        }
    }
    // Must follow the block above, which may have changed the connection. For an unknown kind it
    // copies the settings the connection already had.
    m_nProtocol = m_connection.m_nProtocol;
    m_nTransport = m_connection.m_nTransport;
}

bool CDevice::NeedsRereadWait() const {
    // Listed by number because the table cannot express it: kinds 6 and 11 share family and
    // transport with 7 and 12 but are not included.
    return m_nKind == 7 || m_nKind == 12 || m_nKind == 15 || m_nKind == 18;
}

void RunServiceTick(CDevice* slots, int count) {
    for (int i = 0; i < count; ++i) {
        CDeviceConnection& connection = slots[i].m_connection;
        if (connection.m_bComOpen) connection.ReadCom();
        // Packets are dispatched after the COM read, so bytes that have just arrived can be
        // handled in the same tick. ResumeReceive comes last, once both engines have had their
        // turn at the queues.
        connection.m_ruv.ProcessNextPacket();
        connection.m_zel.ProcessNextPacket();
        connection.ResumeReceive();
    }
}
