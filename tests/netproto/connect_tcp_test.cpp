// Connecting over TCP: the outcome of the socket connect, the Clear Pending Responses check and the
// start-up sequences of gateways, hubs and industrial controllers, against the simulated gateway on
// a loopback port.
#include "link/device.h"
#include "platform/ctime.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kControllerNameSetting = "NAME12345678";
constexpr const char* kControllerName = "Press Line 2";
constexpr u8 kClearPendingResponses = 0x79;

// Opcodes of the command frames sent to one destination, in order.
std::vector<u8> OpcodesTo(const std::vector<std::vector<u8>>& frames, u8 destination) {
    std::vector<u8> opcodes;
    for (const auto& frame : frames)
        if (frame.size() > 5 && frame[1] == destination) opcodes.push_back(frame[5]);
    return opcodes;
}

class TcpConnectFixture {
protected:
    void Start(u8 kind, bool virtualTime) {
        loop = std::make_unique<TestLoop>(shell, virtualTime, 1);
        loop->State().m_bSoundOn = 1;
        shell.settings[kControllerNameSetting] = kControllerName;
        device().SetKind(kind);
        device().m_strPort = "127.0.0.1";
    }

    // Starts the connect and runs the loop until it has an outcome.
    bool Connect() {
        if (connection().ConnectTcp("127.0.0.1", sim.Port()) != 2) return false;
        if (!sim.WaitForClient(5000ms)) return false;
        return loop->RunUntil([&] { return connection().m_bConnected == 1 || !shell.removedDevices.empty(); },
                              60.0);
    }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& own() { return device().m_aNodes[device().m_nNodeAddress]; }

    void ExpectShownConnected() {
        EXPECT_TRUE(shell.HasRow(0, "Connection Successful!"));
        EXPECT_EQ(connection().m_bConnected, 1);
        EXPECT_TRUE(shell.removedDevices.empty());
        ASSERT_FALSE(shell.refreshedPages.empty());
        EXPECT_EQ(shell.refreshedPages.back(), &own());
        EXPECT_GE(shell.treeRebuilds, 1);
        ASSERT_FALSE(shell.statusUpdates.empty());
        EXPECT_EQ(shell.statusUpdates.back().first, &own());
        EXPECT_EQ(shell.statusUpdates.back().second, BOOL(0));
        // The connect sound ends the connect; a gateway's controller list reply may have played it
        // once before.
        ASSERT_FALSE(shell.sounds.empty());
        EXPECT_LE(shell.sounds.size(), own().IsController() ? 1u : 2u);
        for (SoundId sound : shell.sounds)
            EXPECT_EQ(sound, SoundId::Wave242);
        EXPECT_EQ(connection().m_dResponseTimeout, kDefaultResponseTimeout);
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    }

    void ExpectGivenUp() {
        EXPECT_TRUE(shell.HasRow(0, "Device Connected, but not responding"));
        EXPECT_EQ(shell.messageBoxes, std::vector<CString>{"Device Connected, but not responding"});
        EXPECT_EQ(shell.removedDevices, std::vector<CDevice*>{&device()});
        EXPECT_EQ(device().m_nKind, kDeviceKindFree);
        EXPECT_EQ(connection().m_bConnected, 0);
        EXPECT_TRUE(shell.sounds.empty());
        EXPECT_EQ(connection().m_dResponseTimeout, kDefaultResponseTimeout);
    }

    SimGateway sim;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

struct HubKindCase {
    u8 kind;
    SimHubKind simulated;
};

class GatewayTcpConnect : public TcpConnectFixture, public ::testing::TestWithParam<HubKindCase> {
protected:
    GatewayTcpConnect() {
        sim.Update([](SimGatewayState& s) { s.kind = GetParam().simulated; });
        Start(GetParam().kind, false);
    }
    ~GatewayTcpConnect() override { loop.reset(); }
};

TEST_P(GatewayTcpConnect, ChecksTheGatewayAnswersThenReadsItWhole) {
    ASSERT_TRUE(sim.IsOpen());
    ASSERT_TRUE(Connect());
    const std::vector<u8> sequence = {
        kClearPendingResponses, 0x10, 0x26, 0x16, 0x12, 0x14, 0x11, 0x15, 0x1C, 0x13};
    EXPECT_EQ(OpcodesTo(sim.ReceivedFrames(), kGatewayNodeAddress), sequence);
    EXPECT_EQ(own().m_nAddress, kGatewayNodeAddress);
    // Set Time carried the PC's date.
    const auto time = sim.State().time;
    EXPECT_EQ(time[0] << 8 | time[1], CTime::GetCurrentTime().GetYear());
    ExpectShownConnected();
}

INSTANTIATE_TEST_SUITE_P(Kinds, GatewayTcpConnect,
                         ::testing::Values(HubKindCase{17, SimHubKind::Gateway},
                                           HubKindCase{19, SimHubKind::Hub}),
                         [](const ::testing::TestParamInfo<HubKindCase>& info) {
                             return "Kind" + std::to_string(info.param.kind);
                         });

// The socket is connected before the check starts, so the check's 5 s can pass on the virtual clock.
class SilentGatewayTcpConnect : public TcpConnectFixture, public ::testing::Test {
protected:
    SilentGatewayTcpConnect() {
        sim.StaySilent(true);
        Start(17, true);
    }
    ~SilentGatewayTcpConnect() override { loop.reset(); }
};

TEST_F(SilentGatewayTcpConnect, AGatewayThatDoesNotAnswerIsRemoved) {
    ASSERT_TRUE(sim.IsOpen());
    ASSERT_TRUE(Connect());
    ExpectGivenUp();
    // The virtual clock can run out the check before the simulator's thread has read the frame.
    sim.WaitForFrames(1, std::chrono::seconds(5));
    EXPECT_EQ(OpcodesTo(sim.ReceivedFrames(), kGatewayNodeAddress), std::vector<u8>{kClearPendingResponses});
    ASSERT_EQ(shell.RowsOfKind(LOG_TIMEOUT).size(), 1u);
    EXPECT_NE(shell.RowsOfKind(LOG_TIMEOUT)[0].detail.Find("Response Timeout (Opcode=0x79)"), -1);
}

// An industrial Ethernet controller is node 1 of the simulator, answering in the network protocol.
struct IndustrialCase {
    const char* name;
    u8 kind;
    u8 controllerType;
    u8 version[2];
    u8 backdoor;
    std::vector<u8> opcodes; // commands to node 1, in order
};

const IndustrialCase kIndustrialControllers[] = {
    {"ServiceModeHf", 6, 2, {2, 2}, 1, {0x00, kClearPendingResponses, 0x33, 0x38}},
    {"Hf", 7, 2, {2, 2}, 0, {kClearPendingResponses, 0x33, 0x38}},
    {"Uhf", 11, 11, {2, 2}, 0, {kClearPendingResponses, 0x33, 0x38, 0xC1}},
    {"UhfLoaderOnly", 11, 11, {0, 0}, 0, {kClearPendingResponses, 0x33, 0x38}},
};

class IndustrialTcpConnect : public TcpConnectFixture, public ::testing::TestWithParam<IndustrialCase> {
protected:
    IndustrialTcpConnect() {
        const IndustrialCase& c = GetParam();
        sim.Update([&c](SimGatewayState& s) {
            auto& config = s.nodes[1].controller.state.config;
            config[SimConfig::kControllerType] = c.controllerType;
            config[SimConfig::kVersion] = c.version[0];
            config[SimConfig::kVersion + 1] = c.version[1];
        });
        Start(c.kind, false);
        connection().m_bBackdoorConnect = c.backdoor;
    }
    ~IndustrialTcpConnect() override { loop.reset(); }

    // The record as the configuration and info replies leave it, so the UHF decision and the
    // stored name do not rest on the network reply parsers.
    void PresetAsReported() {
        const IndustrialCase& c = GetParam();
        CNode& record = device().m_aNodes[kControllerNodeAddress];
        record.m_config.m_nControllerType = c.controllerType;
        record.m_config.m_aVersion[0] = c.version[0];
        record.m_config.m_aVersion[1] = c.version[1];
        record.m_strMfrId = "12345678";
    }
};

TEST_P(IndustrialTcpConnect, ChecksNodeOneAnswersThenReadsIt) {
    ASSERT_TRUE(sim.IsOpen());
    PresetAsReported();
    ASSERT_TRUE(Connect());
    EXPECT_EQ(OpcodesTo(sim.ReceivedFrames(), kControllerNodeAddress), GetParam().opcodes);
    EXPECT_TRUE(OpcodesTo(sim.ReceivedFrames(), kGatewayNodeAddress).empty());
    EXPECT_EQ(connection().m_bBackdoorConnect, 0);
    EXPECT_EQ(own().m_nAddress, kControllerNodeAddress);
    EXPECT_EQ(own().m_nStatus, NODE_HEALTHY);
    EXPECT_EQ(own().m_strName, kControllerName);
    ExpectShownConnected();
}

INSTANTIATE_TEST_SUITE_P(Kinds, IndustrialTcpConnect, ::testing::ValuesIn(kIndustrialControllers),
                         [](const ::testing::TestParamInfo<IndustrialCase>& info) {
                             return std::string(info.param.name);
                         });

class AbsentControllerTcpConnect : public TcpConnectFixture, public ::testing::Test {
protected:
    AbsentControllerTcpConnect() {
        sim.Update([](SimGatewayState& s) { s.nodes[1].present = false; });
        Start(11, false);
    }
    ~AbsentControllerTcpConnect() override { loop.reset(); }
};

// An error reply ends the wait at once but is no answer: the device is given up without the 10 s.
TEST_F(AbsentControllerTcpConnect, AnErrorReplyToTheCheckRemovesTheDevice) {
    ASSERT_TRUE(sim.IsOpen());
    ASSERT_TRUE(Connect());
    ExpectGivenUp();
    EXPECT_EQ(OpcodesTo(sim.ReceivedFrames(), kControllerNodeAddress),
              std::vector<u8>{kClearPendingResponses});
    EXPECT_EQ(shell.RowsOfKind(LOG_ERROR).size(), 1u);
}

} // namespace
