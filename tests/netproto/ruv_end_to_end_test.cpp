// The network protocol end to end over loopback TCP: the connection's command methods send, the
// simulated gateway answers for itself and for the controllers on its subnet, and the socket
// notifications feed the network engine that ends each wait.
#include "link/device.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace {

class RuvEndToEndTest : public ::testing::Test {
protected:
    RuvEndToEndTest() {
        loop = std::make_unique<TestLoop>(shell, false, 1);
        device().SetKind(17);
        device().m_strPort = "127.0.0.1";
        connection().ConnectTcp("127.0.0.1", gateway.Port());
        EXPECT_TRUE(loop->RunUntil([&] { return connection().m_bConnected == 1; }, 30.0));
        // The controller list re-reads its nodes without waiting; let those exchanges finish first.
        loop->RunUntilSettled([&] { return gateway.ReceivedFrames().size(); });
        gateway.ClearReceivedFrames();
        shell.Clear();
    }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& record(u8 node) { return device().m_aNodes[node]; }
    std::vector<u8> LastFrameReceived() {
        gateway.WaitForFrames(1, std::chrono::seconds(2));
        auto frames = gateway.ReceivedFrames();
        return frames.empty() ? std::vector<u8>{} : frames.back();
    }
    // The pages work on a controller behind the gateway, which decides the passthrough rule.
    void WorkOnNode(u8 node, const char* gatewayVersion) {
        g_pCurrentNode = &record(node);
        record(32).m_strSoftwareVersion = gatewayVersion;
    }

    SimGateway gateway;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

TEST_F(RuvEndToEndTest, GatewayLevelCommandsAreAnswered) {
    connection().GetSoftwareVersion();
    EXPECT_EQ(record(32).m_bResponding, 1);
    connection().GetName();
    EXPECT_EQ(record(32).m_bResponding, 1);
    connection().GetTime();
    EXPECT_EQ(record(32).m_bResponding, 1);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    auto responses = shell.RowsOfKind(LOG_RESPONSE);
    ASSERT_EQ(responses.size(), 3u);
    for (const auto& row : responses)
        EXPECT_EQ(row.node, "Node 32");
}

TEST_F(RuvEndToEndTest, ANodeCommandReachesTheControllerBehindTheGateway) {
    WorkOnNode(2, "NGA-TCP v1.2A.0");
    connection().GetControllerInputs(2);
    EXPECT_EQ(LastFrameReceived(), RuvCommandFrameOf(2, 0x3B));
    EXPECT_EQ(record(2).m_bResponding, 1);
    EXPECT_EQ(record(2).m_nLastOpcode, 0x3B);
    EXPECT_EQ(shell.RowsOfKind(LOG_RESPONSE).size(), 1u);
    EXPECT_EQ(shell.RowsOfKind(LOG_RESPONSE).at(0).node, "Node 2");
}

TEST_F(RuvEndToEndTest, PassthroughBeforeTheVersionSwitchAndNativeAfterIt) {
    WorkOnNode(2, "NGA-TCP v1.1H.6");
    connection().TagWriteAfi(2, nullptr, 1000, 0x05);
    std::vector<u8> sent = LastFrameReceived();
    ASSERT_GE(sent.size(), 20u);
    EXPECT_EQ(sent[5], 0x7A);
    // The direct Tag Write AFI frame travels inside, after the 14 header bytes.
    EXPECT_EQ(std::vector<u8>(sent.begin() + 14, sent.begin() + 14 + 5),
              (std::vector<u8>{0x02, 0x02, 0x00, 0x0D, 0xB8}));
    EXPECT_EQ(record(2).m_nLastOpcode, 0x7A);
    EXPECT_EQ(record(2).m_bResponding, 1);

    gateway.ClearReceivedFrames();
    WorkOnNode(2, "NGA-TCP v1.1H.7");
    connection().TagWriteAfi(2, nullptr, 1000, 0x05);
    EXPECT_EQ(LastFrameReceived()[5], 0xB8);
    EXPECT_EQ(record(2).m_bResponse, 1);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

TEST_F(RuvEndToEndTest, ANotificationArrivingWhileACommandWaitsIsFiledUnderItsNode) {
    WorkOnNode(2, "NGA-TCP v1.2A.0");
    gateway.SetDelayMs(300);
    std::thread notifier([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gateway.SendNotification(3, 0x01);
    });
    record(3).m_nLastNotificationCode = 0xFF;
    connection().GetControllerInputs(2);
    notifier.join();
    EXPECT_EQ(record(2).m_bResponding, 1);
    EXPECT_EQ(record(3).m_bNotification, 1);
    EXPECT_EQ(record(3).m_nLastNotificationCode, 0x01);
    EXPECT_EQ(shell.RowsOfKind(LOG_NOTIFICATION).size(), 1u);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

TEST_F(RuvEndToEndTest, AReplyCarriesTheGatewaysTimeStamp) {
    gateway.Update([](SimGatewayState& s) { s.time = {0x07, 0xEA, 12, 24, 10, 11, 12}; });
    connection().GetSoftwareVersion();
    auto responses = shell.RowsOfKind(LOG_RESPONSE);
    ASSERT_EQ(responses.size(), 1u);
    const std::vector<u8>& frame = responses[0].raw;
    ASSERT_GE(frame.size(), 12u);
    EXPECT_EQ(std::vector<u8>(frame.begin() + 6, frame.begin() + 11), (std::vector<u8>{12, 24, 10, 11, 12}));
    // A handled packet leaves the ring for the first spare of the pool.
    CProtocolPacket* packet = connection().m_ruv.m_apPackets[kPacketRingSize];
    EXPECT_EQ(std::vector<u8>(packet->m_aTimestamp, packet->m_aTimestamp + 5),
              (std::vector<u8>{12, 24, 10, 11, 12}));
}

} // namespace
