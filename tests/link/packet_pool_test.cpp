// The engines' packet pools: empty until the engine's first frame, whole from then on.
#include "link/app_state.h"
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

// Counts the filled places in an engine's pool, so 0 means none yet and kPacketPoolSize a whole
// pool. It is a template because it serves both m_zel and m_ruv.
template <class Engine> int HeldPackets(const Engine& engine) {
    return int(std::count_if(std::begin(engine.m_apPackets), std::end(engine.m_apPackets),
                             [](const CProtocolPacket* packet) { return packet != nullptr; }));
}

TEST(PacketPoolTest, AnEnginesPoolIsFilledWithItsFirstFrame) {
    RecordingShell shell;
    auto slots = std::make_unique<CDevice[]>(kDeviceSlots);
    for (int i = 0; i < kDeviceSlots; ++i) {
        EXPECT_EQ(HeldPackets(slots[i].m_connection.m_zel), 0) << i;
        EXPECT_EQ(HeldPackets(slots[i].m_connection.m_ruv), 0) << i;
    }

    // Slot 3 has neighbours on both sides, whose pools are checked further down.
    CDeviceConnection& connection = slots[3].m_connection;
    for (u8 byte : ZelFrameOf(0x11, {0x01}))
        connection.m_zel.ReceiveChar(byte);
    EXPECT_EQ(HeldPackets(connection.m_zel), kPacketPoolSize);
    // The frame fills the pool of the engine that received it, not that of the other engine in the
    // same connection.
    EXPECT_EQ(HeldPackets(connection.m_ruv), 0);
    for (u8 byte : RuvReplyOf(0xAA, 0x10, 32, {'v', '1'}))
        connection.m_ruv.ReceiveChar(byte);
    EXPECT_EQ(HeldPackets(connection.m_ruv), kPacketPoolSize);
    EXPECT_EQ(HeldPackets(slots[2].m_connection.m_zel) + HeldPackets(slots[4].m_connection.m_ruv), 0);

    // The frames are queued as they always were.
    ASSERT_EQ(connection.m_zel.m_nQueued, 1u);
    ASSERT_EQ(connection.m_ruv.m_nQueued, 1u);
    const CProtocolPacket* direct = connection.m_zel.GetPacket();
    const CProtocolPacket* network = connection.m_ruv.GetPacket();
    // Both pointers are read below, so a missing packet has to end the test here.
    ASSERT_TRUE(direct && network);
    EXPECT_EQ(direct->m_nOpcode, 0x11);
    // The counts cover the payload alone: the one byte 0x01 here, the two characters v1 below.
    EXPECT_EQ(direct->m_nDataCount, 1u);
    EXPECT_EQ(network->m_nOpcode, 0x10);
    EXPECT_EQ(network->m_nDataCount, 2u);
}

} // namespace
