// Gateway control and gateway software download end to end over loopback TCP: the acknowledgements,
// the Initialize re-read with its message, and the flags the update procedures wait on.
#include "link/app_state.h"
#include "link/device.h"
#include "link/node.h"
#include "tests/support/frames.h"
#include "tests/support/sim_gateway_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
constexpr u8 kGateway = 32;

std::string InitializeBoxText(const char* kind) {
    return std::string("The ") + kind +
           " and RFID controller configurations have been reinitialized. Please cycle power to the entire "
           "network, including RFID controllers, to ensure that the " +
           kind +
           " and all controllers are initialized correctly. \n\nThe first power-up may take a several "
           "minutes to complete all configurations.";
}

// The gateway reads that follow an Initialize acknowledgement, as opcode and P0.
const std::vector<std::pair<u8, u8>> kInitializeReads = {{0x2C, 0}, {0x10, 0}, {0x11, 0}, {0x12, 0},
                                                         {0x16, 0}, {0x15, 0}, {0x1C, 0}};

class GatewayControlTest : public SimGatewaySessionTest {
protected:
    // Opcode and P0 of every frame the gateway received for itself, in order.
    std::vector<std::pair<u8, u8>> GatewayCommands() const {
        std::vector<std::pair<u8, u8>> commands;
        for (const auto& frame : sim.ReceivedFrames())
            if (frame.size() > 8 && frame[1] == kGateway) commands.emplace_back(frame[5], frame[8]);
        return commands;
    }
    std::vector<std::string> MiscLines() const {
        std::vector<std::string> lines;
        for (const LoggedRow& row : shell.rows)
            if (row.kind == 0) lines.push_back(row.detail.str());
        return lines;
    }
    int RowIndex(u8 kind, const CString& detail) const {
        for (std::size_t i = 0; i < shell.rows.size(); ++i)
            if (shell.rows[i].kind == kind && shell.rows[i].detail == detail) return int(i);
        return -1;
    }
};

struct Acknowledgement {
    const char* what;
    u8 opcode;
    std::function<void()> send;
    std::vector<CString> responses;
};

TEST_F(GatewayControlTest, EachControlCommandIsAcknowledged) {
    // No builder sends Reset, Reinitialize Subnet or Set IP Address; their bare frames stand in.
    const auto bare = [this](u8 opcode) { return [this, opcode] { SendBare(opcode); }; };
    const Acknowledgement cases[] = {
        {"reset", 0x61, bare(0x61), {"Resetting..."}},
        {"initialize all controllers",
         0x62,
         [this] { connection().InitializeAllControllers(); },
         {"Initialize All Controllers Complete"}},
        {"delete all controller macros",
         0x63,
         [this] { connection().DeleteAllControllerMacros(); },
         {"Delete All Controller Macros Complete"}},
        {"start subnet", 0x70, [this] { connection().StartSubnet(); }, {"Start Subnet Complete"}},
        {"move controller",
         0x71,
         [this] { connection().MoveController(2, 5); },
         {"Move Controller Complete"}},
        {"reinitialize subnet", 0x72, bare(0x72), {"Reinitialize Subnet Complete"}},
        {"set IP address writes no entry", 0x78, bare(0x78), {}},
        {"clear pending responses",
         0x79,
         [this] { connection().ClearPendingResponses(); },
         {"Clear Pending Responses Complete"}},
    };
    Connect();
    for (const Acknowledgement& ack : cases) {
        SCOPED_TRACE(ack.what);
        shell.Clear();
        sim.ClearReceivedFrames();
        record(kGateway).m_nLastOpcode = 0;
        ack.send();
        Settle();
        EXPECT_EQ(OpcodesTo(kGateway), Bytes{ack.opcode});
        EXPECT_EQ(shell.Details(LOG_RESPONSE), ack.responses);
        EXPECT_EQ(record(kGateway).m_bResponse, 1);
        EXPECT_EQ(record(kGateway).m_nLastOpcode, ack.opcode);
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
        EXPECT_TRUE(shell.messageBoxes.empty());
        EXPECT_TRUE(shell.refreshedPages.empty());
    }
    EXPECT_TRUE(sim.State().nodes[5].present); // the move reached the gateway
}

// The acknowledgement reads the gateway again, in order, each read after the previous one's wait;
// then the box and the misc-info line, which name the device that was reinitialized even when
// another device is current.
TEST_F(GatewayControlTest, InitializeReadsTheGatewayAgainThenAsksForAPowerCycle) {
    Connect(17, 2);
    loop->Slot(1).SetKind(19);
    g_pCurrentDevice = &loop->Slot(1);
    std::size_t rowsAtBox = 0;
    shell.onMessageBox = [&](const CString&) { rowsAtBox = shell.rows.size(); };

    connection().Initialize();
    Settle();

    EXPECT_EQ(sim.State().initializeCount, 1);
    EXPECT_EQ(sim.State().subnetBaud, 0);
    std::vector<std::pair<u8, u8>> expected{{0x60, 0}};
    expected.insert(expected.end(), kInitializeReads.begin(), kInitializeReads.end());
    EXPECT_EQ(GatewayCommands(), expected);
    EXPECT_EQ(shell.messageBoxes, std::vector<CString>{InitializeBoxText("Gateway").c_str()});
    EXPECT_EQ(MiscLines(), std::vector<std::string>{"# Gateway and all controller configurations defaulted"});

    // The acknowledgement is logged before the first read is sent; the reads are answered before
    // the box, and the misc-info line follows it.
    const int ack = RowIndex(LOG_RESPONSE, "Initialize Complete");
    const int firstRead = RowIndex(LOG_COMMAND, "Set Subnet Baud Rate (Baud=9600)");
    const int lastReadAnswer = RowIndex(LOG_RESPONSE, "Get Subnet Baud Rate Complete (Baud:9600)");
    const int misc = RowIndex(0, "# Gateway and all controller configurations defaulted");
    ASSERT_GE(ack, 0);
    EXPECT_LT(ack, firstRead);
    EXPECT_GE(lastReadAnswer, 0);
    EXPECT_LT(lastReadAnswer, int(rowsAtBox));
    EXPECT_GE(misc, int(rowsAtBox));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// A reply dispatched while the first read waits does not disturb the sequence: the reads still go
// out once each and in order, and the box and line come once, after them.
TEST_F(GatewayControlTest, InitializeKeepsItsSequenceWhenAReplyIsDispatchedInsideIt) {
    Connect();
    bool nested = false;
    auto tick = shell.pump;
    shell.pump = [&] {
        if (!nested && connection().m_ruv.m_nHeldPackets == 1 && shell.messageBoxes.empty()) {
            nested = true;
            DispatchNow(RuvReplyOf(0xAA, 0x11, kGateway, {'O', 't', 'h', 'e', 'r'}));
        }
        tick();
    };
    connection().Initialize();
    Settle();

    ASSERT_TRUE(nested);
    std::vector<std::pair<u8, u8>> expected{{0x60, 0}};
    expected.insert(expected.end(), kInitializeReads.begin(), kInitializeReads.end());
    EXPECT_EQ(GatewayCommands(), expected);
    EXPECT_EQ(record(kGateway).m_strName, "Sim Gateway"); // the handler's own read came after
    EXPECT_EQ(shell.messageBoxes, std::vector<CString>{InitializeBoxText("Gateway").c_str()});
    EXPECT_EQ(MiscLines(), std::vector<std::string>{"# Gateway and all controller configurations defaulted"});
    EXPECT_EQ(PacketQueue::DispatchDepth(), 0);
    EXPECT_EQ(connection().m_ruv.m_nHeldPackets, 0u);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// The gateway update as its procedure drives it: each step clears a flag, sends and finds the flag
// set by the acknowledgement; the segments reach the gateway whole, and each is logged.
TEST_F(GatewayControlTest, AGatewayUpdateIsAcknowledgedSegmentBySegment) {
    Connect();
    CNode& gateway = record(kGateway);
    ASSERT_EQ(loop->State().m_bSlowDownload, 0);
    Bytes image(3 * 128);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = u8(i * 7 + 3);

    gateway.m_bDownloadBeginAck = 0;
    connection().StartDownload(0x0003, 0x0180);
    EXPECT_EQ(gateway.m_bDownloadBeginAck, 1);
    for (u16 segment = 0; segment < 3; ++segment) {
        SCOPED_TRACE(segment);
        gateway.m_bDownloadBlockAck = 0;
        connection().DownloadSoftwareSegment(segment, image.data() + segment * 128);
        EXPECT_EQ(gateway.m_bDownloadBlockAck, 1);
    }
    gateway.m_bDownloadBeginAck = 0;
    connection().FinalizeUpdate();

    const SimGatewayState state = sim.State();
    EXPECT_EQ(state.softwareSegments, 3);
    EXPECT_EQ(state.softwareImage, image);
    EXPECT_TRUE(state.softwareFinalized);
    EXPECT_EQ(gateway.m_bDownloadBeginAck, 0);
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Start Download Complete", "Download Software Complete",
                                    "Download Software Complete", "Download Software Complete",
                                    "Finalize Update Complete"}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

TEST_F(GatewayControlTest, AnErrorReplySetsNoAcknowledgement) {
    Connect();
    CNode& gateway = record(kGateway);
    sim.AnswerWithError(0x73, 0x84);
    sim.AnswerWithError(0x74, 0x84);
    sim.AnswerWithError(0x76, 0x84);
    const Bytes segment(128, 0x5A);
    connection().StartDownload(1, 2);
    connection().DownloadSoftwareSegment(0, segment.data());
    connection().BeginDownloadMode(3);
    EXPECT_EQ(gateway.m_bDownloadBeginAck, 0);
    EXPECT_EQ(gateway.m_bDownloadBlockAck, 0);
    EXPECT_EQ(connection().m_bDownloadMode, 0);
    EXPECT_EQ(shell.RowsOfKind(LOG_ERROR).size(), 3u);
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
}

// Download mode belongs to the connection; its end clears the begin acknowledgement of every node
// record of that device, and of no other.
TEST_F(GatewayControlTest, DownloadModeMarksTheConnectionAndItsEndClearsItsRecords) {
    Connect(17, 2);
    CDevice& other = loop->Slot(1);
    other.SetKind(17);
    other.m_connection.m_bDownloadMode = 1;
    for (CNode& node : other.m_aNodes)
        node.m_bDownloadBeginAck = 1;

    connection().BeginDownloadMode(3);
    EXPECT_EQ(connection().m_bDownloadMode, 1);
    EXPECT_EQ(sim.State().downloadModeNode, 3);
    for (CNode& node : device().m_aNodes)
        node.m_bDownloadBeginAck = 1;
    connection().EndDownloadMode();

    EXPECT_EQ(connection().m_bDownloadMode, 0);
    EXPECT_EQ(sim.State().downloadModeNode, 0);
    EXPECT_EQ(record(0).m_bDownloadBeginAck, 1); // no node has address 0
    for (u8 address = 1; address <= kGateway; ++address)
        EXPECT_EQ(record(address).m_bDownloadBeginAck, 0) << int(address);
    EXPECT_EQ(other.m_connection.m_bDownloadMode, 1);
    for (const CNode& node : other.m_aNodes)
        EXPECT_EQ(node.m_bDownloadBeginAck, 1);
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Begin Download Mode Complete", "End Download Mode Complete"}));
}

} // namespace
