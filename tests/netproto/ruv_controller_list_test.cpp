// The Get Controller List reply: node statuses, the re-reads of every present node and the wait
// modes they go out with, and the end to end path against the simulated gateway.
#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kListOpcode = 0x13;
// The order matters: the expected frames are built by walking this array once per present node.
// The last entry, 0x35, is the Get Macro List request, the one that goes out without waiting.
constexpr u8 kRereadOpcodes[] = {0x30, 0x33, 0x38, 0x39, 0x35};

// Remembers the connection's wait mode at every Command row, which is the mode the send used.
class WaitModeShell : public RecordingShell {
public:
    // The mode has to be sampled while the row is being added, because later sends change
    // m_nWaitMode and by the end of a dispatch only the final value is left.
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
        // Rows logged before a connection is attached are still recorded by the base class but add
        // no mode.
        if (kind == LOG_COMMAND && connection) commandWaitModes.push_back(connection->m_nWaitMode);
    }
    CDeviceConnection* connection = nullptr;
    std::vector<u8> commandWaitModes;
};

// Byte i of the result is the status of node i + 1. Resizing pads with 0 or cuts off: {4, 0, 0, 2}
// becomes 16 bytes with nodes 5 to 16 at 0, while {0, 0, 4, 4} with a count of 2 keeps only {0,
// 0}.
Bytes ListOf(std::initializer_list<u8> leading, std::size_t count = 16) {
    Bytes statuses(leading);
    statuses.resize(count, 0);
    return statuses;
}

class RuvControllerListTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppState(&app);
        app.m_bSoundOn = 1;
        UseKind(17);
    }
    // The global state points at a fixture member, so it is cleared before that member is
    // destroyed.
    void TearDown() override { SetAppState(nullptr); }

    // Replaces the whole device, so references taken from Node() before the call dangle
    // afterwards. Tests that loop over cases call it again to start each pass with fresh node
    // records.
    void UseKind(u8 kind) {
        gateway = std::make_unique<CDevice>();
        gateway->SetKind(kind);
        // Commands are logged but neither written nor waited for.
        gateway->m_connection.m_nTransport = 0;
        // The reply arrives while the list command waits for any response.
        gateway->m_connection.m_nWaitMode = WAIT_ANY_RESPONSE;
        // Must follow every replacement of the gateway, otherwise the shell would read the wait
        // mode of a destroyed connection.
        shell.connection = &gateway->m_connection;
    }
    CNode& Node(u8 address) { return gateway->m_aNodes[address]; }
    // Receiving only queues the packet; the handler runs in ProcessNextPacket. The recorded modes
    // are cleared between the two, so they cover just the sends made by the handler. A failed
    // assertion here leaves this helper, not the calling test.
    void DispatchList(const Bytes& statuses) {
        for (u8 byte : RuvReplyOf(0xAA, kListOpcode, 32, statuses))
            gateway->m_connection.m_ruv.ReceiveChar(byte);
        ASSERT_EQ(gateway->m_connection.m_ruv.m_nQueued, 1u);
        shell.commandWaitModes.clear();
        gateway->m_connection.m_ruv.ProcessNextPacket();
    }
    std::vector<Bytes> CommandFrames() const {
        std::vector<Bytes> frames;
        for (const auto& row : shell.RowsOfKind(LOG_COMMAND))
            frames.push_back(row.raw);
        return frames;
    }
    // Groups by node first, then by opcode: {1, 4} gives ten frames, the five for node 1 followed
    // by the five for node 4.
    static std::vector<Bytes> RereadsOf(std::initializer_list<u8> nodes) {
        std::vector<Bytes> frames;
        for (u8 node : nodes)
            for (u8 opcode : kRereadOpcodes)
                frames.push_back(RuvCommandFrameOf(node, opcode));
        return frames;
    }

    CAppState app;
    WaitModeShell shell;
    // Declared last so that it is destroyed first, while the shell and the application state still
    // exist.
    std::unique_ptr<CDevice> gateway;
};

TEST_F(RuvControllerListTest, PresentNodesBecomeControllersAndAreReadInOrder) {
    Node(4) = CNode(); // a record never set up
    Node(2).m_nKind = 7;
    Node(2).m_nStatus = 4;
    Node(17).m_nStatus = 4;
    // Nodes 1 and 4 get statuses 4 and 2, and both count as present since any nonzero status does.
    // Node 2 drops from 4 to 0, and node 17 lies beyond the 16 bytes.
    DispatchList(ListOf({4, 0, 0, 2}));

    EXPECT_EQ(Node(1).m_nStatus, 4);
    EXPECT_EQ(Node(4).m_nStatus, 2);
    for (u8 present : {1, 4}) {
        EXPECT_EQ(Node(present).m_nKind, kNodeKindBehindGateway);
        EXPECT_EQ(Node(present).m_bIdentifying, 1);
    }
    EXPECT_EQ(Node(4).m_strLabel, "Node 4");
    EXPECT_EQ(Node(4).m_pDevice, gateway.get());
    // An absent node only changes its status.
    EXPECT_EQ(Node(2).m_nStatus, 0);
    EXPECT_EQ(Node(2).m_nKind, 7);
    EXPECT_EQ(Node(2).m_bIdentifying, 0);
    EXPECT_EQ(Node(17).m_nStatus, 4);

    // The list's own entry comes before any re-read.
    ASSERT_FALSE(shell.rows.empty());
    EXPECT_EQ(shell.rows[0].kind, LOG_RESPONSE);
    EXPECT_EQ(shell.rows[0].detail, "Get Controller List Complete");
    EXPECT_EQ(CommandFrames(), RereadsOf({1, 4}));
    auto commands = shell.RowsOfKind(LOG_COMMAND);
    EXPECT_EQ(commands.back().node, "Node 4");

    EXPECT_EQ(gateway->m_connection.m_nWaitMode, WAIT_RESPONSE);
    EXPECT_EQ(shell.treeRebuilds, 1);
    EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::Wave242});
    // Searched for by address, since other pages may be refreshed as well.
    EXPECT_NE(std::find(shell.refreshedPages.begin(), shell.refreshedPages.end(), &Node(32)),
              shell.refreshedPages.end());
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
}

// Every Get Macro List goes out without waiting and leaves mode 2, so only the first present node's
// first four re-reads see the mode the handler chose.
TEST_F(RuvControllerListTest, RereadWaitModesFollowTheDeviceKind) {
    struct Case {
        u8 kind;
        u8 firstNodeMode;
    };
    for (Case c : {Case{17, WAIT_NONE}, Case{13, WAIT_NONE}, Case{15, WAIT_ANY_RESPONSE},
                   Case{18, WAIT_ANY_RESPONSE}}) {
        SCOPED_TRACE(int(c.kind));
        UseKind(c.kind);
        shell.Clear();
        DispatchList(ListOf({4, 0, 0, 2}));
        const u8 m = c.firstNodeMode;
        // Ten sends for nodes 1 and 4. Node 1 sends four in the chosen mode and its macro list in
        // WAIT_NONE; that send leaves WAIT_RESPONSE behind, which node 4's first four use before
        // its own macro list.
        EXPECT_EQ(shell.commandWaitModes,
                  (std::vector<u8>{m, m, m, m, WAIT_NONE, WAIT_RESPONSE, WAIT_RESPONSE, WAIT_RESPONSE,
                                   WAIT_RESPONSE, WAIT_NONE}));
        EXPECT_EQ(gateway->m_connection.m_nWaitMode, WAIT_RESPONSE);
    }
}

TEST_F(RuvControllerListTest, OnlyNodesOneToSixteenAreListed) {
    // Parentheses give twenty bytes of value 4; braces would give the two bytes 20 and 4. The last
    // four bytes would reach nodes 17 to 20 if the handler did not stop at 16.
    Bytes statuses(20, 4);
    Node(17).m_nStatus = 0;
    Node(17).m_bIdentifying = 0;
    DispatchList(statuses);
    for (u8 address = 1; address <= 16; ++address)
        EXPECT_EQ(Node(address).m_nStatus, 4) << int(address);
    EXPECT_EQ(Node(17).m_nStatus, 0);
    EXPECT_EQ(Node(17).m_bIdentifying, 0);
    EXPECT_EQ(CommandFrames().size(), 16u * 5u);
    EXPECT_EQ(CommandFrames().back(), RuvCommandFrameOf(16, 0x35));
}

TEST_F(RuvControllerListTest, AShortListChangesOnlyTheNodesItCovers) {
    for (std::size_t count : {0u, 2u, 4u}) {
        SCOPED_TRACE(count);
        UseKind(17);
        shell.Clear();
        // Status 1 appears nowhere in the list sent below, so a node still holding it was not
        // touched.
        for (u8 n : {1, 3, 4})
            Node(n).m_nStatus = 1;
        DispatchList(ListOf({0, 0, 4, 4}, count));
        EXPECT_EQ(Node(1).m_nStatus, count >= 1 ? 0 : 1);
        EXPECT_EQ(Node(3).m_nStatus, count >= 3 ? 4 : 1);
        EXPECT_EQ(Node(4).m_nStatus, count >= 4 ? 4 : 1);
        // With four bytes, nodes 3 and 4 are present and get five re-reads each. With fewer there
        // are none, although both still hold a nonzero status: the re-reads follow the received
        // bytes, not the stored statuses.
        EXPECT_EQ(CommandFrames().size(), count >= 4 ? 10u : 0u);
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Get Controller List Complete"});
        // The rest of the handler runs as after any list.
        EXPECT_EQ(gateway->m_connection.m_nWaitMode, WAIT_RESPONSE);
        EXPECT_EQ(shell.treeRebuilds, 1);
    }
}

TEST_F(RuvControllerListTest, ConnectSoundOnlyWhileSoundsAreOn) {
    app.m_bSoundOn = 0;
    DispatchList(ListOf({4}));
    EXPECT_TRUE(shell.sounds.empty());
    EXPECT_EQ(shell.treeRebuilds, 1);
}

TEST(RuvControllerListEndToEnd, ListedNodesOfTheSimulatedGatewayBecomeControllers) {
    SimGateway sim;
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(17);
    device.m_strPort = "127.0.0.1";
    // Starting from absent means that a gateway kind seen later can only come from the list, and
    // node 3 shows that an unlisted node stays absent.
    for (u8 address : {1, 2, 3})
        device.m_aNodes[address].m_nKind = kNodeKindAbsent;
    device.m_connection.ConnectTcp("127.0.0.1", sim.Port());
    ASSERT_TRUE(loop.RunUntil([&] { return device.m_connection.m_bConnected == 1; }, 30.0));
    // Drops the rows logged while connecting, so the final check sees only the list exchange.
    shell.Clear();

    // The results are checked right after this returns, without running the loop again, so the
    // reply must be handled within the call.
    device.m_connection.GetControllerList();

    for (u8 address : {1, 2}) {
        EXPECT_EQ(device.m_aNodes[address].m_nKind, kNodeKindBehindGateway) << int(address);
        EXPECT_EQ(device.m_aNodes[address].m_nStatus, 4) << int(address);
    }
    EXPECT_EQ(device.m_aNodes[3].m_nStatus, 0);
    EXPECT_EQ(device.m_aNodes[3].m_nKind, kNodeKindAbsent);
    EXPECT_EQ(device.m_connection.m_nWaitMode, WAIT_RESPONSE);
    EXPECT_TRUE(shell.HasRow(LOG_RESPONSE, "Get Controller List Complete"));
}

} // namespace
