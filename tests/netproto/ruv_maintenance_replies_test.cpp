// Maintenance replies end to end over loopback TCP: inactive-ID scanning, the register image, the
// configuration image in 128-byte segments, Start Host Bus, the UHF settings and received strings.
#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "tests/support/frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_gateway_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
constexpr u8 kGateway = 32;
constexpr std::size_t kSegment = 128;

class MaintenanceRepliesTest : public SimGatewaySessionTest {
protected:
    CAppState& app() { return loop->State(); }
    Bytes ConfigBuffer() { return Bytes(app().m_ConfigBlock, app().m_ConfigBlock + kSegment); }
    Bytes SimSegment(u16 block) {
        const Bytes image = sim.State().configImage;
        return Bytes(image.begin() + long(block * kSegment), image.begin() + long((block + 1) * kSegment));
    }
    // A configuration image of the given blocks whose every block differs from the others.
    void GiveSimImage(std::size_t blocks) {
        sim.Update([blocks](SimGatewayState& s) {
            s.configImage.resize(blocks * kSegment);
            for (std::size_t i = 0; i < s.configImage.size(); ++i)
                s.configImage[i] = u8(i * 31 + i / kSegment + 7);
        });
    }
    bool Logged(u8 kind, const char* detail) const { return shell.HasRow(kind, detail); }
    int MiscCount(const char* text) const {
        return int(std::count_if(shell.rows.begin(), shell.rows.end(),
                                 [&](const LoggedRow& row) { return row.kind == 0 && row.detail == text; }));
    }
};

TEST_F(MaintenanceRepliesTest, InactiveIdScanningIsSwitchedOnAndOff) {
    Connect();
    connection().SetInactiveIdScanningMode(1);
    EXPECT_TRUE(sim.State().inactiveIdScanning);
    connection().SetInactiveIdScanningMode(0);
    EXPECT_FALSE(sim.State().inactiveIdScanning);
    SendBare(0x84);
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Set Inactive ID Scanning Mode Complete",
                                    "Set Inactive ID Scanning Mode Complete", "Test Opcode Complete"}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// The reply fills the register window from the controller's registers; the rest of the image keeps
// its values, and every register reply tells the register page to show the image again.
TEST_F(MaintenanceRepliesTest, TheRegisterImageComesFromTheController) {
    Connect();
    CNode& node = record(2);
    std::memset(node.m_aRegisters, 0xEE, sizeof node.m_aRegisters);

    connection().GetRegisters(2);
    EXPECT_EQ(app().m_bRegisterImageReceived, 1);
    for (u32 r = 0; r < kRegisterImageSize; ++r) {
        const bool inWindow = r >= kRegisterWindowFirst && r <= kRegisterWindowLast;
        ASSERT_EQ(node.m_aRegisters[r], inWindow ? u8(r ^ 0xA5) : 0xEE) << "register " << r;
    }

    app().m_bRegisterImageReceived = 0;
    connection().SetRegisters(2, 0x20, 0x77);
    EXPECT_EQ(app().m_bRegisterImageReceived, 1);
    EXPECT_EQ(node.m_aRegisters[0x20], u8(0x20 ^ 0xA5)); // the image changes only with a read
    connection().GetRegisters(2);
    EXPECT_EQ(node.m_aRegisters[0x20], 0x77);

    for (bool save : {true, false}) {
        app().m_bRegisterImageReceived = 0;
        save ? connection().SaveRegisterValues(2) : connection().RestoreDefaultRegistersValues(2);
        EXPECT_EQ(app().m_bRegisterImageReceived, 1) << save;
    }
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Get Registers Complete", "Set Registers Complete",
                                    "Get Registers Complete", "Save Register Value(s) Complete",
                                    "Restore Default Registers Values Complete"}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

TEST_F(MaintenanceRepliesTest, AShortRegisterReplyLeavesTheImageWhole) {
    Connect();
    CNode& node = record(2);
    std::memset(node.m_aRegisters, 0xEE, sizeof node.m_aRegisters);
    sim.AnswerWith(0x7C, Bytes(10, 0x01));
    connection().GetRegisters(2);
    EXPECT_EQ(app().m_bRegisterImageReceived, 0);
    for (u32 r = 0; r < kRegisterImageSize; ++r)
        ASSERT_EQ(node.m_aRegisters[r], 0xEE) << "register " << r;
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              std::vector<CString>{"Invalid Get Registers reply received (10 bytes, needs 45)"});
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
}

// Read block by block as the save procedure does, each segment equals the gateway's memory.
TEST_F(MaintenanceRepliesTest, TheConfigurationImageIsReadInSegments) {
    Connect();
    GiveSimImage(4);
    std::vector<CString> expected;
    for (u16 block = 0; block < 4; ++block) {
        SCOPED_TRACE(block);
        connection().GetConfigurationSegment(block);
        EXPECT_EQ(app().m_bConfigBlockReceived, 1);
        EXPECT_EQ(ConfigBuffer(), SimSegment(block));
        expected.push_back(FormatText("Get Configuration Segment Complete (Block=%d)", block));
    }
    EXPECT_EQ(shell.Details(LOG_RESPONSE), expected);
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// A late answer for another block stores nothing and does not end the wait; the block asked for,
// which follows it, is the one kept.
TEST_F(MaintenanceRepliesTest, AReplyForAnotherBlockIsNotStored) {
    Connect();
    GiveSimImage(3);
    sim.Update([](SimGatewayState& s) { s.configStaleReplyFirst = true; });
    for (u16 block : {2, 0}) {
        SCOPED_TRACE(block);
        shell.Clear();
        const int stale = block == 0 ? 1 : block - 1;
        connection().GetConfigurationSegment(block);
        EXPECT_EQ(ConfigBuffer(), SimSegment(block));
        EXPECT_EQ(
            shell.Details(LOG_DETAIL),
            std::vector<CString>{FormatText(
                "Get Configuration Segment reply for block %d ignored (block %d requested)", stale, block)});
        EXPECT_EQ(shell.Details(LOG_RESPONSE),
                  std::vector<CString>{FormatText("Get Configuration Segment Complete (Block=%d)", block)});
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    }
    // Once stored, a repeat of the same block is no longer asked for either.
    shell.Clear();
    DispatchNow(RuvReplyOf(0xAA, 0x83, kGateway, Bytes(kSegment, 0x99), {0, 0, 0, 0, 0}));
    EXPECT_EQ(ConfigBuffer(), SimSegment(0));
    EXPECT_EQ(
        shell.Details(LOG_DETAIL),
        std::vector<CString>{"Get Configuration Segment reply for block 0 ignored (no block requested)"});
}

// A segment that never comes leaves an empty buffer, never the one before it.
TEST_F(MaintenanceRepliesTest, AMissingSegmentLeavesNoEarlierBytes) {
    Connect(17, 1, true);
    connection().GetConfigurationSegment(0);
    ASSERT_EQ(ConfigBuffer(), SimSegment(0));
    sim.StaySilent(true);
    connection().GetConfigurationSegment(1);
    EXPECT_EQ(app().m_bConfigBlockReceived, 0);
    EXPECT_EQ(ConfigBuffer(), Bytes(kSegment, 0));
    EXPECT_EQ(shell.Details(LOG_TIMEOUT),
              std::vector<CString>{"Get Configuration Segment Response Timeout (Opcode=0x83)"});
}

// A short segment is stored as far as it goes and zero after it, with a line saying so.
TEST_F(MaintenanceRepliesTest, AShortSegmentIsZeroFilled) {
    Connect();
    connection().GetConfigurationSegment(0);
    ASSERT_EQ(ConfigBuffer(), SimSegment(0));
    // The simulator stamps a scripted answer with its clock's month and day, which the start-up
    // set: that is the block it answers for.
    const SimGatewayState state = sim.State();
    const u16 block = u16(state.time[2] << 8 | state.time[3]);
    sim.AnswerWith(0x83, Bytes(10, 0xC3));
    shell.Clear();
    connection().GetConfigurationSegment(block);
    Bytes expected(kSegment, 0);
    std::fill(expected.begin(), expected.begin() + 10, 0xC3);
    EXPECT_EQ(ConfigBuffer(), expected);
    EXPECT_EQ(app().m_bConfigBlockReceived, 1);
    EXPECT_EQ(
        shell.Details(LOG_DETAIL),
        std::vector<CString>{FormatText(
            "Get Configuration Segment reply carries 10 of 128 bytes; the rest of block %d is zero", block)});
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              std::vector<CString>{FormatText("Get Configuration Segment Complete (Block=%d)", block)});
}

TEST_F(MaintenanceRepliesTest, TheConfigurationImageIsWrittenInSegments) {
    Connect();
    Bytes image(3 * kSegment);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = u8(255 - i % 251);
    connection().StartConfigurationDownload();
    for (u16 block = 0; block < 3; ++block)
        connection().DownloadConfigurationSegment(block, image.data() + block * kSegment);
    connection().FinalizeConfiguration();
    EXPECT_EQ(sim.State().configImage, image);
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Start Configuration Download Complete",
                                    "Download Configuration Segment Complete (Block=0)",
                                    "Download Configuration Segment Complete (Block=1)",
                                    "Download Configuration Segment Complete (Block=2)",
                                    "Finalize Configuration Complete"}));
    for (u16 block = 0; block < 3; ++block) {
        connection().GetConfigurationSegment(block);
        EXPECT_EQ(ConfigBuffer(),
                  Bytes(image.begin() + block * kSegment, image.begin() + (block + 1) * kSegment));
    }

    shell.Clear();
    DispatchNow(RuvReplyOf(0xAA, 0x81, kGateway, {}, {0x01, 0x02, 0, 0, 0}));
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              std::vector<CString>{"Download Configuration Segment Complete (Block=258)"});
}

// The answering connection is closed once, whichever device is current; the slot stays, and the
// user can connect again, also when the read that brought the reply cut off the next frame.
TEST_F(MaintenanceRepliesTest, StartHostBusClosesTheConnectionOnceAndAllowsAReconnect) {
    Connect(17, 2);
    CDevice& current = loop->Slot(1);
    current.SetKind(17);
    current.m_connection.m_bConnected = 1;
    g_pCurrentDevice = &current;
    // The start of another frame behind the reply, received before the reply is dispatched.
    const Bytes next = RuvReplyOf(0xAA, 0x10, kGateway, {'v', '1'});
    bool cut = false;
    auto tick = shell.pump;
    shell.pump = [&] {
        CRuvProtocol& ruv = connection().m_ruv;
        if (!cut && ruv.m_nQueued && ruv.m_apPackets[ruv.m_nReadPos]->m_nOpcode == 0x85) {
            cut = true;
            for (std::size_t i = 0; i < 6; ++i)
                ruv.ReceiveChar(next[i]);
        }
        tick();
    };

    connection().StartHostBus();
    ASSERT_TRUE(cut);
    EXPECT_TRUE(sim.State().hostBusStarted);
    EXPECT_EQ(connection().m_bConnected, 0);
    EXPECT_FALSE(connection().m_socket.IsOpen());
    EXPECT_EQ(current.m_connection.m_bConnected, 1);
    EXPECT_EQ(device().m_nKind, 17);
    EXPECT_EQ(record(kGateway).m_nKind, 17);
    std::vector<std::string> order;
    for (const LoggedRow& row : shell.rows)
        if (row.kind != LOG_COMMAND) order.push_back(row.detail.str());
    EXPECT_EQ(order, (std::vector<std::string>{"Start Host Bus Complete", "Serial Com Discontinued",
                                               "Connection Closed"}));

    shell.pump = tick;
    shell.Clear();
    ASSERT_EQ(connection().ConnectTcp("127.0.0.1", sim.Port()), 2);
    ASSERT_TRUE(loop->RunUntil([&] { return connection().m_bConnected == 1; }, 30.0));
    Settle();
    EXPECT_TRUE(shell.removedDevices.empty());
    EXPECT_FALSE(Logged(0, "Device Connected, but not responding"));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    EXPECT_TRUE(Logged(LOG_RESPONSE, "Clear Pending Responses Complete"));

    // Two replies queued together: the second finds the connection closed.
    shell.Clear();
    DispatchNow(Concat({RuvReplyOf(0xAA, 0x85, kGateway), RuvReplyOf(0xAA, 0x85, kGateway)}));
    connection().m_ruv.ProcessNextPacket();
    EXPECT_EQ(connection().m_bConnected, 0);
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>(2, "Start Host Bus Complete"));
    EXPECT_EQ(MiscCount("Serial Com Discontinued"), 1);
    EXPECT_EQ(MiscCount("Connection Closed"), 1);
}

// A serial gateway: the port is closed and freed, so that the same port can be connected again.
TEST(StartHostBusOnComTest, ThePortIsClosedAndFreedForTheNextConnect) {
    SimGateway sim(SimLine::Pty);
    ASSERT_TRUE(sim.IsOpen());
    RecordingShell shell;
    SetSerialPortsEnv({sim.SlavePath().c_str()});
    {
        TestLoop loop(shell, false, 1);
        CDevice& device = loop.Slot(0);
        CDeviceConnection& connection = device.m_connection;
        device.SetKind(13);
        device.m_strPort = "Com1";
        ASSERT_EQ(connection.ConnectCom(1, 115200), 2);
        loop.RunUntilSettled([&] { return sim.ReceivedFrames().size(); });
        shell.Clear();

        connection.StartHostBus();
        EXPECT_TRUE(sim.State().hostBusStarted);
        EXPECT_EQ(connection.m_bComOpen, 0);
        EXPECT_EQ(connection.m_bConnected, 0);
        EXPECT_EQ(loop.State().m_bComPortInUse[1], 0);
        EXPECT_EQ(device.m_nKind, 13);
        EXPECT_EQ(shell.Details(0), (std::vector<CString>{"Serial Com Discontinued", "Com1 Closed"}));

        shell.Clear();
        EXPECT_EQ(connection.ConnectCom(1, 115200), 2);
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
        loop.RunUntilSettled([&] { return sim.ReceivedFrames().size(); });
    }
    unsetenv("QUILLMARK_SERIAL_PORTS");
}

TEST_F(MaintenanceRepliesTest, UhfSettingsAreReadIntoTheNodeAndSetOnlyLogs) {
    Connect();
    UhfConfigBlock wanted;
    wanted.m_wPower = 300;
    wanted.m_nRegion = 2;
    wanted.m_nQ = 4;
    wanted.m_nSession = 1;
    wanted.m_nChannel = 7;
    connection().SetUhfConfiguration(2, wanted);
    EXPECT_TRUE(shell.refreshedPages.empty());
    u8 wire[kUhfConfigWireSize];
    EncodeUhfConfig(wanted, wire);
    const auto stored = sim.State().nodes[2].controller.state.uhf;
    ASSERT_EQ(Bytes(stored.begin(), stored.end()), Bytes(wire, wire + kUhfConfigWireSize));

    record(2).m_uhf = UhfConfigBlock{};
    connection().GetUhfConfiguration(2);
    u8 read[kUhfConfigWireSize];
    EncodeUhfConfig(record(2).m_uhf, read);
    EXPECT_EQ(Bytes(read, read + kUhfConfigWireSize), Bytes(wire, wire + kUhfConfigWireSize));
    EXPECT_EQ(shell.refreshedPages, std::vector<CNode*>{&record(2)});
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Set UHF Configuration Complete", "Get UHF Configuration Complete"}));
}

// A text a controller sends on its own: control bytes become blanks, and it ends a wait for any reply.
TEST_F(MaintenanceRepliesTest, AReceivedStringIsLoggedWithBlanksForControlBytes) {
    struct Case {
        Bytes data;
        const char* logged;
    };
    const Case cases[] = {
        {{0x4F, 0x4B, 0x0D, 0x0A}, "String Received :OK  "},
        {{}, "String Received :"},
        {{'*', 0x00, 0x1F, 0x20, 0xE9}, "String Received :*   \xE9"},
    };
    Connect();
    app().m_bSoundOn = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logged);
        shell.Clear();
        record(1).m_bResponse = 0;
        sim.SendRaw(RuvReplyOf(0xAA, 0xEE, 1, c.data));
        ASSERT_TRUE(loop->RunUntil([&] { return !shell.RowsOfKind(LOG_RESPONSE).empty(); }, 10.0));
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{c.logged});
        EXPECT_EQ(record(1).m_bResponse, 1);
        EXPECT_EQ(record(1).m_nLastOpcode, 0xEE);
        EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::TagRead});
    }
}

} // namespace
