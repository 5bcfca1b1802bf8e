/*
 * Checks what CDevice::SetKind stores for a device kind: names, own address, protocol and
 * transport, and the node records it fills. Each table row goes into a fresh device, and protocol
 * and transport are read both from the device and from its m_connection, which have to agree.
 * Kinds with own address 32 also get nodes 1 to 31, while the others get just node 1. The
 * remaining tests cover a kind outside the table, the state of a new slot and the wait rule by
 * kind.
 */
#include "link/device.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Values SetKind has to leave for one kind. ownAddress is 1 or 32 and serves twice: as the
// device's m_nNodeAddress and as the index of its own record in m_aNodes.
struct KindRow {
    u8 kind;
    const char* kindName;
    const char* shortKindName;
    u8 ownAddress;
    u8 protocol;
    u8 transport;
};

// The connect dialog's kinds and the two further controller kinds.
constexpr KindRow kKindRows[] = {
    {0, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {1, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {2, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {3, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {4, "Profibus RFID Controller", "RFID Controller", 1, 1, 1},
    {5, "DeviceNet RFID Controller", "RFID Controller", 1, 1, 1},
    {6, "Industrial RFID Controller", "RFID Controller", 1, 0, 2},
    {7, "Industrial RFID Controller", "RFID Controller", 1, 0, 2},
    {8, "Profinet RFID Controller", "RFID Controller", 1, 1, 1},
    {9, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {10, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {11, "Industrial RFID Controller", "RFID Controller", 1, 0, 2},
    {12, "Industrial RFID Controller", "RFID Controller", 1, 0, 2},
    {13, "Serial Quadrel Gateway", "Gateway", 32, 0, 1},
    {14, "DeviceNet Quadrel Gateway", "Gateway", 32, 0, 1},
    {15, "Industrial Quadrel Gateway", "Gateway", 32, 0, 2},
    {16, "Profibus Quadrel Gateway", "Gateway", 32, 0, 1},
    {17, "TCP/IP Quadrel Gateway", "Gateway", 32, 0, 3},
    {18, "Industrial Quadrel Hub", "Hub", 32, 0, 2},
    {19, "TCP/IP Quadrel Hub", "Hub", 32, 0, 3},
    {20, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {21, "Serial RFID Controller", "RFID Controller", 1, 1, 1},
    {22, "Profibus RFID Controller", "RFID Controller", 1, 1, 1},
    {23, "Profinet RFID Controller", "RFID Controller", 1, 1, 1},
    {97, "DeviceNet RFID Controller", "RFID Controller", 1, 1, 1},
    {98, "Profibus RFID Controller", "RFID Controller", 1, 1, 1},
};

TEST(DeviceTest, SetKindTableForEveryKind) {
    for (const auto& row : kKindRows) {
        SCOPED_TRACE(int(row.kind));
        auto device = std::make_unique<CDevice>();
        device->SetKind(row.kind);
        EXPECT_EQ(device->m_nKind, row.kind);
        EXPECT_EQ(device->m_strKindName, row.kindName);
        EXPECT_EQ(device->m_strShortKindName, row.shortKindName);
        EXPECT_EQ(device->m_nNodeAddress, row.ownAddress);
        EXPECT_EQ(device->m_connection.m_nProtocol, row.protocol);
        EXPECT_EQ(device->m_connection.m_nTransport, row.transport);
        EXPECT_EQ(device->m_nProtocol, row.protocol);
        EXPECT_EQ(device->m_nTransport, row.transport);

        const CNode& own = device->m_aNodes[row.ownAddress];
        EXPECT_EQ(own.m_nKind, row.kind);
        EXPECT_EQ(own.m_nAddress, row.ownAddress);
        EXPECT_EQ(own.m_pDevice, device.get());
        EXPECT_EQ(own.m_nProtocol, row.protocol);
        EXPECT_EQ(own.m_strName, "Unnamed Node");
        bool direct = row.protocol == 1;
        // Rows with protocol 1 get a fixed text instead of a number: kind 0 gives "n/a", kind 6
        // "Node 1" and kind 13 "Node 32".
        EXPECT_EQ(own.m_strLabel, direct ? "n/a" : FormatText("Node %d", row.ownAddress).GetString());

        if (row.ownAddress == 32) {
            // Kind 13 has transport 1, so its record holds "Gateway" as m_strKindName and the long
            // text as the short one; kind 15 has transport 2 and keeps the order.
            bool comGateway = row.transport == 1;
            // A COM gateway's record swaps the two kind texts.
            EXPECT_EQ(own.m_strKindName, comGateway ? row.shortKindName : row.kindName);
            EXPECT_EQ(own.m_strShortKindName, comGateway ? row.kindName : row.shortKindName);
            EXPECT_EQ(own.m_nLink, row.transport);
            for (u8 address = 1; address < 32; ++address) {
                const CNode& node = device->m_aNodes[address];
                EXPECT_EQ(node.m_nKind, 99);
                EXPECT_EQ(node.m_strLabel, FormatText("Node %d", address).GetString());
                EXPECT_EQ(node.m_nLink, 4);
                EXPECT_EQ(node.m_nProtocol, 0);
            }
            // The device label ends as that of address 31, not of its own node 32.
            EXPECT_EQ(device->m_strLabel, "Node 31");
        } else {
            EXPECT_EQ(own.m_strKindName, "RFID Controller");
            EXPECT_EQ(own.m_strShortKindName, "RFID Controller");
            // In this branch protocol 1 goes with transport 1 and protocol 0 with transport 2, so
            // the link again equals the transport.
            EXPECT_EQ(own.m_nLink, direct ? 1 : 2);
            for (u8 address = 2; address <= 32; ++address)
                EXPECT_EQ(device->m_aNodes[address].m_nKind, 0xFF);
        }
        EXPECT_EQ(device->m_aNodes[0].m_nKind, 0xFF);
    }
}

TEST(DeviceTest, KindOutsideTheTableStoresOnlyTheKind) {
    auto device = std::make_unique<CDevice>();
    // A known kind goes first so that there are values to keep when kind 50 replaces m_nKind.
    device->SetKind(13);
    device->SetKind(50);
    EXPECT_EQ(device->m_nKind, 50);
    EXPECT_EQ(device->m_strKindName, "Serial Quadrel Gateway");
    EXPECT_EQ(device->m_nNodeAddress, 32);
    EXPECT_EQ(device->m_connection.m_nTransport, 1);
}

TEST(DeviceTest, ANewSlotIsFreeAndItsNodesAbsent) {
    auto device = std::make_unique<CDevice>();
    EXPECT_EQ(device->m_nKind, 0xFF);
    for (const auto& node : device->m_aNodes) {
        EXPECT_EQ(node.m_nKind, 0xFF);
        EXPECT_TRUE(node.m_strName.IsEmpty());
    }
    EXPECT_EQ(device->m_connection.m_nWaitMode, WAIT_RESPONSE);
    EXPECT_EQ(device->m_connection.m_dResponseTimeout, 15.0);
    // The engine points back at the connection that contains it, here the one inside this very
    // device.
    EXPECT_EQ(device->m_connection.m_zel.m_pConnection, &device->m_connection);
}

TEST(DeviceTest, RereadWaitKinds) {
    auto device = std::make_unique<CDevice>();
    // The counter is an int because a u8 would wrap from 255 to 0 and the loop would not end.
    // m_nKind is set directly, so the answer has to come without a call of SetKind.
    for (int kind = 0; kind < 256; ++kind) {
        device->m_nKind = u8(kind);
        bool expected = kind == 7 || kind == 12 || kind == 15 || kind == 18;
        EXPECT_EQ(device->NeedsRereadWait(), expected) << kind;
    }
}

} // namespace
