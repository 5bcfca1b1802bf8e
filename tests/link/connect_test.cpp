// Connecting over a COM port: the probe, the model check and each kind's start-up sequence against a
// simulated controller or serial gateway on a pseudo-terminal, a silent port, and offline connects.
#include "link/device.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The MFR ID text of the simulated controller's default ID, and the name the settings keep for it.
constexpr const char* kControllerNameSetting = "NAME12345678";
constexpr const char* kControllerName = "Dock Door 3";

std::vector<u8> Opcodes(const std::vector<std::vector<u8>>& frames, std::size_t at) {
    std::vector<u8> opcodes;
    for (const auto& frame : frames)
        if (frame.size() > at) opcodes.push_back(frame[at]);
    return opcodes;
}

// Whether the texts appear among the rows' details in this order, others in between.
bool InOrder(const std::vector<CString>& details, const std::vector<CString>& expected) {
    auto at = details.begin();
    for (const auto& text : expected) {
        at = std::find(at, details.end(), text);
        if (at == details.end()) return false;
        ++at;
    }
    return true;
}

// The connecting slot is slot 0, the current device, as the connect flow makes it.
class ConnectFixture {
protected:
    void Start(const std::vector<CString>& ports, bool virtualTime, u8 kind) {
        SetSerialPortsEnv(ports);
        loop = std::make_unique<TestLoop>(shell, virtualTime, 1);
        loop->State().m_bSoundOn = 1;
        shell.settings[kControllerNameSetting] = kControllerName;
        device().SetKind(kind);
        device().m_strPort = "Com1";
    }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& own() { return device().m_aNodes[device().m_nNodeAddress]; }
    std::vector<CString> MiscInfo() const { return shell.Details(0); }

    // The end of a connect: pages, tree and status text of the own record, then the sound. The
    // dispatchers refresh too while replies come in, so only the last calls are the connect's own.
    void ExpectShownConnected() {
        EXPECT_EQ(connection().m_bConnected, 1);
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
        for (SoundId sound : shell.sounds) EXPECT_EQ(sound, SoundId::Wave242);
        EXPECT_EQ(connection().m_nWaitMode, WAIT_RESPONSE);
        EXPECT_EQ(connection().m_dResponseTimeout, kDefaultResponseTimeout);
    }

    void ExpectRefused() {
        EXPECT_TRUE(shell.HasRow(0, "Connection failed to Com1"));
        EXPECT_FALSE(shell.HasRow(0, "Com1 Closed")); // the handle is closed without the line
        EXPECT_EQ(connection().m_bComOpen, 0);
        EXPECT_EQ(loop->State().m_bComPortInUse[1], 0);
        EXPECT_EQ(connection().m_bConnected, 0);
        EXPECT_EQ(shell.treeRebuilds, 0);
        EXPECT_TRUE(shell.sounds.empty());
    }

    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

// One direct controller kind against a controller that reports a controller type.
struct DirectKindCase {
    u8 kind;
    u8 reportedType;
    u8 result;
    std::vector<u8> opcodes; // what the controller receives, the probe first
    u8 typeAfter;            // the own record's controller type once connected
};

const DirectKindCase kDirectKinds[] = {
    {0, 3, 2, {0x37, 0x38}, 3},
    {0, 2, 1, {0x37}, 0},
    {1, 4, 2, {0x37, 0x38}, 4},
    {2, 2, 2, {0x37, 0x38}, 2},
    {2, 11, 1, {0x37}, 0},
    {3, 2, 2, {0x37, 0x38}, 2},
    {4, 2, 2, {0x37, 0x38, 0x5D}, 2},
    {5, 2, 2, {0x37, 0x38, 0x5B}, 2},
    {8, 2, 2, {0x37, 0x38, 0x6E}, 2},
    {9, 11, 2, {0x37, 0x38, 0xC1}, 11},
    {10, 11, 2, {0x37, 0x38, 0xC1}, 11},
    {10, 2, 1, {0x37}, 0},
    {20, 12, 2, {0x37, 0x38}, 12},
    {21, 1, 2, {0x37, 0x38}, 1},
    {21, 9, 2, {0x37, 0x38}, 9},
    {22, 2, 2, {0x37, 0x38, 0x5D}, 14},
    {22, 14, 1, {0x37}, 0}, // the offline placeholder type is no model on a real port
    {23, 2, 2, {0x37, 0x38, 0x6E}, 13},
    {23, 13, 1, {0x37}, 0},
    {97, 5, 2, {0x37, 0x38, 0x5B, 0xC1}, 5}, // not checked: any type connects
    {98, 0, 2, {0x37, 0x38, 0x5D, 0xC1}, 0},
};

class DirectKindConnect : public ConnectFixture, public ::testing::TestWithParam<DirectKindCase> {
protected:
    DirectKindConnect() {
        // Fieldbus answers the simulator does not give by itself, each long enough to be taken.
        sim.AnswerWith(0x5B, {0x21, 0x02});
        sim.AnswerWith(0x5D, {0x05, 0x20, 0x10});
        std::vector<u8> profinet(38, 0);
        profinet[1] = 0x20;
        profinet[3] = 0x10;
        sim.AnswerWith(0x6E, profinet);
        sim.Update(
            [](SimControllerState& s) { s.config[SimConfig::kControllerType] = GetParam().reportedType; });
        // The pseudo-terminal's bytes take real time, so the probe's second is a real one.
        Start({sim.SlavePath()}, false, GetParam().kind);
    }
    ~DirectKindConnect() override { loop.reset(); } // the port closes before its simulator goes

    SimController sim;
};

TEST_P(DirectKindConnect, ProbesChecksTheModelAndReadsWhatTheKindShows) {
    const DirectKindCase& c = GetParam();
    EXPECT_EQ(connection().ConnectCom(1, 115200), c.result);
    EXPECT_EQ(Opcodes(sim.ReceivedFrames(), 4), c.opcodes);
    EXPECT_TRUE(InOrder(MiscInfo(), {"Com1 Opened", "Connecting to Com1 (115200 Baud)"}));
    if (c.result == 1) {
        ExpectRefused();
        EXPECT_FALSE(shell.HasRow(0, "Connection Successful to Com1"));
        return;
    }
    EXPECT_TRUE(InOrder(MiscInfo(), {"Connecting to Com1 (115200 Baud)", "Connection Successful to Com1"}));
    EXPECT_EQ(connection().m_bComOpen, 1);
    EXPECT_EQ(own().m_nStatus, NODE_HEALTHY);
    EXPECT_EQ(own().m_config.m_nControllerType, c.typeAfter);
    EXPECT_EQ(own().m_strName, kControllerName);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    EXPECT_TRUE(shell.RowsOfKind(LOG_ERROR).empty());
    ExpectShownConnected();
}

std::string DirectKindName(const ::testing::TestParamInfo<DirectKindCase>& info) {
    return "Kind" + std::to_string(info.param.kind) + "Type" + std::to_string(info.param.reportedType);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DirectKindConnect, ::testing::ValuesIn(kDirectKinds), DirectKindName);

// A serial gateway: probed with Get Software Version, not checked, then read whole.
struct GatewayKindCase {
    u8 kind;
    std::vector<u8> opcodes; // gateway-level commands received, the probe first
};

const GatewayKindCase kComGateways[] = {
    {13, {0x10, 0x79, 0x10, 0x26, 0x16, 0x12, 0x14, 0x11, 0x15, 0x1C, 0x1E, 0x13}},
    {14, {0x10, 0x79, 0x10, 0x26, 0x16, 0x12, 0x14, 0x11, 0x15, 0x1C, 0x1F, 0x1E, 0x13}},
    {16, {0x10, 0x79, 0x10, 0x26, 0x16, 0x12, 0x14, 0x11, 0x15, 0x1C, 0x18, 0x1E, 0x13}},
};

class ComGatewayConnect : public ConnectFixture, public ::testing::TestWithParam<GatewayKindCase> {
protected:
    ComGatewayConnect() : sim(SimLine::Pty) {
        sim.Update([](SimGatewayState& s) { s.serialBaud = 2; });
        Start({sim.SlavePath()}, false, GetParam().kind);
    }
    ~ComGatewayConnect() override { loop.reset(); }

    SimGateway sim;
};

TEST_P(ComGatewayConnect, ProbesTheGatewayAndRunsItsSequence) {
    ASSERT_TRUE(sim.IsOpen());
    EXPECT_EQ(connection().ConnectCom(1, 38400), 2);
    std::vector<std::vector<u8>> toGateway;
    for (const auto& frame : sim.ReceivedFrames())
        if (frame.size() > 5 && frame[1] == kGatewayNodeAddress) toGateway.push_back(frame);
    EXPECT_EQ(Opcodes(toGateway, 5), GetParam().opcodes);
    EXPECT_TRUE(InOrder(MiscInfo(),
                        {"Com1 Opened", "Connecting to Com1 (38400 Baud)", "Connection Successful to Com1"}));
    EXPECT_EQ(own().m_nAddress, kGatewayNodeAddress);
    EXPECT_EQ(own().m_nSerialBaud, 2); // the index of 38400, which the gateway also reports
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    ExpectShownConnected();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ComGatewayConnect, ::testing::ValuesIn(kComGateways),
                         [](const ::testing::TestParamInfo<GatewayKindCase>& info) {
                             return "Kind" + std::to_string(info.param.kind);
                         });

// A port with nothing attached, on the virtual clock: the settle time and the probe's second pass
// without real waiting.
class SilentPortConnect : public ConnectFixture, public ::testing::Test {
protected:
    SilentPortConnect() { Start({pty.SlavePath()}, true, 2); }
    ~SilentPortConnect() override { loop.reset(); }

    PtyPair pty;
};

TEST_F(SilentPortConnect, NoAnswerWithinTheProbeClosesThePort) {
    const std::int64_t start = Clock().NowMs();
    EXPECT_EQ(connection().ConnectCom(1, 19200), 1);
    EXPECT_GE(Clock().NowMs() - start, 1500);
    ExpectRefused();
    EXPECT_EQ(pty.ReadAvailable(100), ZelFrameOf(0x37, {0x00})); // the probe, and nothing after it
    EXPECT_EQ(connection().m_nWaitMode, WAIT_RESPONSE);
    EXPECT_EQ(connection().m_dResponseTimeout, kDefaultResponseTimeout);
}

TEST_F(SilentPortConnect, AScanStaysQuietAboutAFailedPort) {
    connection().m_bQuiet = 1;
    EXPECT_EQ(connection().ConnectCom(1, 19200), 1);
    EXPECT_FALSE(shell.HasRow(0, "Connection failed to Com1"));
    EXPECT_TRUE(shell.HasRow(0, "Connecting to Com1 (19200 Baud)"));
    EXPECT_EQ(connection().m_bComOpen, 0);
    EXPECT_EQ(connection().m_bQuiet, 1);
}

TEST_F(SilentPortConnect, APortThatCannotBeOpenedIsNotProbed) {
    EXPECT_EQ(connection().ConnectCom(2, 19200), 0);
    EXPECT_TRUE(shell.HasRow(0, "Unable to Initialize Com2"));
    EXPECT_FALSE(shell.HasRow(0, "Connecting to Com2 (19200 Baud)"));
    EXPECT_TRUE(shell.RowsOfKind(LOG_COMMAND).empty());
}

// Offline every kind connects and shows its pages; nothing is opened or written.
class OfflineConnect : public ConnectFixture, public ::testing::TestWithParam<u8> {
protected:
    OfflineConnect() {
        Start({"/nonexistent/ttyQ0"}, true, GetParam());
        connection().m_bOffline = 1;
    }
};

TEST_P(OfflineConnect, EveryKindConnects) {
    if (connection().m_nTransport == TRANSPORT_COM) {
        EXPECT_EQ(connection().ConnectCom(1, 115200), 2);
        EXPECT_TRUE(shell.HasRow(0, "Connection Successful to Com1"));
        EXPECT_EQ(connection().m_bComOpen, 1);
    } else {
        EXPECT_EQ(connection().ConnectTcp("127.0.0.1", 2101), 2);
        EXPECT_TRUE(shell.HasRow(0, "Connection Successful!"));
        EXPECT_FALSE(connection().m_socket.IsOpen());
    }
    EXPECT_FALSE(shell.HasRow(0, "Connection failed to Com1"));
    EXPECT_TRUE(shell.removedDevices.empty());
    EXPECT_FALSE(shell.RowsOfKind(LOG_COMMAND).empty());
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    if (own().IsController()) EXPECT_EQ(own().m_nStatus, NODE_HEALTHY);
    ExpectShownConnected();
}

std::vector<u8> AllKinds() {
    std::vector<u8> kinds;
    for (u8 kind = 0; kind <= 23; ++kind)
        kinds.push_back(kind);
    kinds.push_back(97);
    kinds.push_back(98);
    return kinds;
}

INSTANTIATE_TEST_SUITE_P(Kinds, OfflineConnect, ::testing::ValuesIn(AllKinds()),
                         [](const ::testing::TestParamInfo<u8>& info) {
                             return "Kind" + std::to_string(info.param);
                         });

class OfflineComConnect : public ConnectFixture, public ::testing::Test {
protected:
    OfflineComConnect() { Start({"/nonexistent/ttyQ0"}, true, 2); }
};

TEST_F(OfflineComConnect, TheR55KindsKeepTheTypesTheirPagesNeed) {
    const std::pair<u8, u8> kinds[] = {{22, 14}, {23, 13}};
    for (auto [kind, type] : kinds) {
        device().SetKind(kind);
        connection().m_bOffline = 1;
        EXPECT_EQ(connection().ConnectCom(1, 115200), 2) << int(kind);
        EXPECT_EQ(own().m_config.m_nControllerType, type) << int(kind);
    }
}

TEST_F(OfflineComConnect, TheOwnRecordKeepsTheIndexOfTheBaudRate) {
    connection().m_bOffline = 1;
    const std::pair<u32, u8> rates[] = {{9600, 0}, {19200, 1}, {38400, 2}, {57600, 3}, {115200, 4}};
    for (auto [baud, index] : rates) {
        own().m_nSerialBaud = 0xEE;
        connection().m_bQuiet = 1; // a scan that finds the device ends quiet
        EXPECT_EQ(connection().ConnectCom(1, baud), 2);
        EXPECT_EQ(own().m_nSerialBaud, index) << baud;
        EXPECT_EQ(connection().m_dwBaud, baud);
        EXPECT_EQ(connection().m_bQuiet, 0);
    }
    // A rate outside the table has no index: the field keeps what it held.
    own().m_nSerialBaud = 3;
    EXPECT_EQ(connection().ConnectCom(1, 4800), 2);
    EXPECT_EQ(own().m_nSerialBaud, 3);
    EXPECT_TRUE(shell.HasRow(0, "Connecting to Com1 (4800 Baud)"));
}

} // namespace
