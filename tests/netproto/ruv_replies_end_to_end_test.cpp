// The network replies end to end: the connection's commands go over loopback TCP (or a serial
// gateway's pseudo-terminal) to the simulated gateway, whose nodes answer from their controllers,
// and whose events come back as notifications; the records, the log and the tree follow.
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<u8>;
using SimSetup = std::function<void(SimGatewayState&)>;

constexpr u8 kRereadOpcodes[] = {0x30, 0x33, 0x38, 0x39, 0x35};
// Condition, input mask and levels, mode, action, its parameter, output levels, two further words.
const std::array<u8, 15> kTrigger = {2, 0, 1, 0, 1, 1, 3, 0, 4, 0, 2, 0, 0, 0, 0};

class RuvRepliesEndToEndTest : public ::testing::Test {
protected:
    ~RuvRepliesEndToEndTest() override {
        loop.reset();
        unsetenv("QUILLMARK_SERIAL_PORTS");
    }

    // Connects a gateway of the kind over the line; the connect ends with the controller list and
    // the re-reads of the nodes it lists, which have settled on return.
    void Start(SimLine line, u8 kind, const SimSetup& setup = {}, bool virtualTime = false) {
        sim = std::make_unique<SimGateway>(line);
        ASSERT_TRUE(sim->IsOpen());
        sim->Update([&](SimGatewayState& s) {
            s.serialBaud = 2; // 38400, as the serial connect below
            if (kind == 18 || kind == 19) s.kind = SimHubKind::Hub;
            if (setup) setup(s);
        });
        if (line == SimLine::Pty) SetSerialPortsEnv({CString(sim->SlavePath().c_str())});
        loop = std::make_unique<TestLoop>(shell, virtualTime, 1);
        loop->State().m_bSoundOn = 1;
        device().SetKind(kind);
        if (line == SimLine::Tcp) {
            device().m_strPort = "127.0.0.1";
            ASSERT_EQ(connection().ConnectTcp("127.0.0.1", sim->Port()), 2);
            ASSERT_TRUE(sim->WaitForClient(5000ms));
            ASSERT_TRUE(loop->RunUntil([&] { return connection().m_bConnected == 1; }, 30.0));
        } else {
            device().m_strPort = "Com1";
            ASSERT_EQ(connection().ConnectCom(1, 38400), 2);
        }
        Settle();
    }
    void Settle() {
        loop->RunUntilSettled([&] { return sim->ReceivedFrames().size(); });
    }
    // Runs until the condition holds; false when it never did.
    bool RunUntil(const std::function<bool()>& condition) { return loop->RunUntil(condition, 20.0); }
    void Forget() {
        Settle();
        shell.Clear();
        shell.treeRebuilds = 0;
        shell.sounds.clear();
        shell.statusUpdates.clear();
        shell.itemImageUpdates.clear();
        sim->ClearReceivedFrames();
    }
    std::vector<u8> OpcodesTo(u8 node) const {
        std::vector<u8> opcodes;
        for (const auto& frame : sim->ReceivedFrames())
            if (frame.size() > 5 && frame[1] == node) opcodes.push_back(frame[5]);
        return opcodes;
    }
    bool StatusShownFor(CNode& node) const {
        return std::any_of(shell.statusUpdates.begin(), shell.statusUpdates.end(), [&](const auto& update) {
            return update.first == &node && update.second == TRUE;
        });
    }

    void Flood(SimLine line);

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& node(u8 address) { return device().m_aNodes[address]; }

    std::unique_ptr<SimGateway> sim;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

// What the simulator's node holds, and what its record must hold after the list's re-read.
struct ListedNode {
    u8 address;
    const char* name;
    u8 controllerType;
    const char* softwareVersion;
    u8 macro;
    const char* macroName;
    bool asksForUhfConfiguration;
};

struct ListCase {
    const char* name;
    SimLine line;
    u8 kind;
};

// A controller list reads every listed node whole: identity, configuration, triggers and macro
// names; the identification ends with each node's information, a UHF reader's with its UHF
// configuration.
TEST_F(RuvRepliesEndToEndTest, AControllerListReadsEachListedNodeWhole) {
    const ListedNode nodes[] = {
        {1, "Dock Door", 2, "2.2.D.5", 2, "Open Gate", false},
        {3, "Portal", kControllerTypeUhf, "3.1.0.7", 8, "Count", true},
    };
    const ListCase cases[] = {
        {"tcp gateway, first node without waits", SimLine::Tcp, 17},
        {"industrial gateway, every re-read waits", SimLine::Tcp, 15},
        {"serial gateway on a pseudo-terminal", SimLine::Pty, 13},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        shell.Clear();
        Start(c.line, c.kind, [&](SimGatewayState& s) {
            for (u8 a = 1; a <= kSimSubnetNodes; ++a)
                s.nodes[a].present = false;
            for (const ListedNode& n : nodes) {
                SimSubnetNode& sn = s.nodes[n.address];
                sn.present = true;
                sn.name = n.name;
                auto& config = sn.controller.state.config;
                config[SimConfig::kControllerType] = n.controllerType;
                if (n.controllerType == kControllerTypeUhf) {
                    config[SimConfig::kVersion] = 3;
                    config[SimConfig::kVersion + 1] = 1;
                    config[SimConfig::kVersion + 2] = 0;
                    config[SimConfig::kVersion + 3] = 7;
                }
                sn.controller.state.triggers[0] = kTrigger;
                sn.macroLengths[n.macro - 1] = 4;
                sn.macroNames[n.macro - 1] = n.macroName;
            }
        });
        for (const ListedNode& n : nodes) {
            SCOPED_TRACE(n.name);
            CNode& record = node(n.address);
            EXPECT_EQ(record.m_nKind, kNodeKindBehindGateway);
            EXPECT_EQ(record.m_nStatus, NODE_HEALTHY);
            EXPECT_EQ(record.m_strName, n.name);
            EXPECT_EQ(record.m_config.m_nControllerType, n.controllerType);
            EXPECT_EQ(record.m_strSoftwareVersion, n.softwareVersion);
            EXPECT_EQ(record.m_strMfrId, "12345678");
            EXPECT_EQ(record.m_aTrigger[1].m_nCondition, 2);
            EXPECT_EQ(record.m_aTrigger[1].m_wActionParam, 4);
            EXPECT_EQ(record.m_aMacroLength[n.macro], 4);
            EXPECT_EQ(record.m_aMacroName[n.macro], n.macroName);
            EXPECT_EQ(record.m_bIdentifying, 0);
            const std::vector<u8> opcodes = OpcodesTo(n.address);
            EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), 0xC1), n.asksForUhfConfiguration ? 1 : 0);
            for (u8 opcode : kRereadOpcodes)
                EXPECT_EQ(std::count(opcodes.begin(), opcodes.end(), opcode), 1) << int(opcode);
        }
        EXPECT_EQ(node(2).m_nStatus, 0);
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
        EXPECT_TRUE(shell.RowsOfKind(LOG_ERROR).empty());
        loop.reset();
        sim.reset();
    }
}

// Notifications that the gateway sends on demand: each sets its node's status, and the tree and
// status text follow the node.
TEST_F(RuvRepliesEndToEndTest, StatusNotificationsMoveTheNodeAndItsTreeItem) {
    struct Case {
        u8 code;
        const char* message;
        u8 status;
        bool leavesTree;
    };
    const Case cases[] = {
        {2, "Node 2 Has Problem", NODE_HAS_PROBLEM, false},
        {3, "Node Stopped Responding", NODE_STOPPED_RESPONDING, false},
        {5, "Node 2 Missed Poll", NODE_HEALTHY, false},
        {6, "Unidentified Notification Message from Node 2", NODE_HEALTHY, false},
        {7, "Node 2 Configuration Failed", NODE_INACTIVE, true},
    };
    Start(SimLine::Tcp, 17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        node(2).m_nStatus = NODE_HEALTHY;
        Forget();
        ASSERT_TRUE(sim->SendNotification(2, c.code));
        ASSERT_TRUE(RunUntil([&] { return !shell.RowsOfKind(LOG_NOTIFICATION).empty(); }));
        EXPECT_EQ(shell.Details(LOG_NOTIFICATION), std::vector<CString>{c.message});
        EXPECT_EQ(node(2).m_nStatus, c.status);
        EXPECT_EQ(node(2).m_strLastNotification, c.message);
        EXPECT_EQ(shell.treeRebuilds, c.leavesTree ? 1 : 0);
        EXPECT_EQ(shell.itemImageUpdates,
                  c.leavesTree ? std::vector<CNode*>{} : std::vector<CNode*>{&node(2)});
        EXPECT_TRUE(StatusShownFor(node(2)));
        EXPECT_TRUE(OpcodesTo(2).empty());
    }
}

// A node that goes inactive leaves the tree; when it is back it is set up afresh, read as a list
// reads it, and shown again.
TEST_F(RuvRepliesEndToEndTest, ANodeThatGoesInactiveAndComesBackIsReadAgain) {
    Start(SimLine::Tcp, 17, [](SimGatewayState& s) { s.nodes[2].name = "Kiosk"; });
    ASSERT_EQ(node(2).m_strName, "Kiosk");
    Forget();

    ASSERT_TRUE(sim->SetNodeActive(2, false));
    ASSERT_TRUE(RunUntil([&] { return node(2).m_nStatus == NODE_INACTIVE; }));
    EXPECT_EQ(shell.Details(LOG_NOTIFICATION), std::vector<CString>{"Node 2 Inactive"});
    EXPECT_EQ(shell.treeRebuilds, 1);
    EXPECT_TRUE(StatusShownFor(node(2)));

    node(2).m_strName = "Stale";
    Forget();
    ASSERT_TRUE(sim->SetNodeActive(2, true));
    ASSERT_TRUE(RunUntil([&] { return node(2).m_nStatus == NODE_HEALTHY; }));
    Settle();
    EXPECT_EQ(OpcodesTo(2), std::vector<u8>(std::begin(kRereadOpcodes), std::end(kRereadOpcodes)));
    EXPECT_EQ(node(2).m_strName, "Kiosk");
    EXPECT_EQ(node(2).m_nKind, kNodeKindBehindGateway);
    EXPECT_EQ(node(2).m_strSoftwareVersion, "2.2.D.5");
    ASSERT_FALSE(shell.rows.empty());
    EXPECT_EQ(shell.rows[0].detail, "Node 2 is Healthy");
    EXPECT_GE(shell.treeRebuilds, 1);
    EXPECT_TRUE(StatusShownFor(node(2)));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// Tags arriving and leaving at nodes, and a hub's lines: the words of the hub's own record.
TEST_F(RuvRepliesEndToEndTest, TagAndHubLineEventsReachTheHubsRecord) {
    Start(SimLine::Tcp, 19, [](SimGatewayState& s) {
        s.notificationMask = 0xFFFF;
        s.nodes[3].present = true;
    });
    CNode& hub = node(kGatewayNodeAddress);
    Forget();

    ASSERT_TRUE(sim->PlaceTag(3, 0));
    ASSERT_TRUE(RunUntil([&] { return hub.m_wTagPresence == 0x0004; }));
    EXPECT_EQ(shell.Details(LOG_NOTIFICATION), std::vector<CString>{"Tag Present at Node 3"});
    EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::TagRead});
    ASSERT_TRUE(sim->PlaceTag(3, -1));
    ASSERT_TRUE(RunUntil([&] { return hub.m_wTagPresence == 0; }));
    EXPECT_EQ(node(3).m_wTagPresence, 0);

    ASSERT_TRUE(sim->SetHubInput(2, true));
    ASSERT_TRUE(RunUntil([&] { return hub.m_wHubInputs == 0x0002; }));
    // Outputs that a command sets come back as one notification per line after its reply.
    connection().SetHubOutputs(0x0005, 0x0005);
    ASSERT_TRUE(RunUntil([&] { return hub.m_wHubOutputs == 0x0005; }));
    const std::vector<CString> notes = shell.Details(LOG_NOTIFICATION);
    EXPECT_EQ(std::vector<CString>(notes.end() - 3, notes.end()),
              (std::vector<CString>{"Input B Set at Node 32", "Output A Set at Node 32",
                                    "Output C Set at Node 32"}));
    EXPECT_EQ(shell.treeRebuilds, 0);
}

// Tag commands answered by the node's own controller from its tag.
TEST_F(RuvRepliesEndToEndTest, TagCommandsAreAnsweredFromTheNodesTag) {
    struct Case {
        const char* name;
        std::function<void(CDeviceConnection&)> send;
        const char* detail;
        const char* tagData;
    };
    const u8 written[] = {0xAA, 0xBB};
    const Case cases[] = {
        {"read", [](CDeviceConnection& c) { c.TagRead(1, 4, 3, 500); }, "Tag Read 3 Bytes", "04 05 06 "},
        {"write", [&](CDeviceConnection& c) { c.TagWrite(1, 4, 2, 500, written); }, "Tag Write Complete", ""},
        {"read what was written", [](CDeviceConnection& c) { c.TagRead(1, 4, 3, 500); }, "Tag Read 3 Bytes",
         "AA BB 06 "},
        {"fill", [](CDeviceConnection& c) { c.TagFill(1, 0, 2, 500, 0x11); }, "Tag Fill Complete", ""},
        {"read id", [](CDeviceConnection& c) { c.TagReadId(1, 500); }, "Tag ID:E004010012345678 Found",
         "E004010012345678"},
        {"search", [](CDeviceConnection& c) { c.TagSearch(1, 500); }, "Tag Found", ""},
        {"block status", [](CDeviceConnection& c) { c.TagGetBlockStatus(1, 0, 3, 500); },
         "Tag Read 3 Status Bytes ", "00 01 00 "},
        {"continuous read started", [](CDeviceConnection& c) { c.ContinuousRead(1, 0, 4, 2, 0, 0); },
         "Start/Stop Continuous Read Mode Complete", ""},
    };
    Start(SimLine::Tcp, 17, [](SimGatewayState& s) {
        s.nodes[1].controller.state.tags[0].lockedBlocks = {0, 1};
    });
    g_pCurrentNode = &node(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Forget();
        c.send(connection());
        const auto responses = shell.RowsOfKind(LOG_RESPONSE);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].detail, c.detail);
        EXPECT_EQ(responses[0].tagData, c.tagData);
        EXPECT_EQ(responses[0].node, "Node 1");
        EXPECT_EQ(node(1).m_bResponding, 1);
    }
    EXPECT_EQ(node(1).m_nReadCount, 3u);
    EXPECT_EQ(node(1).m_nWriteCount, 2u);
    EXPECT_EQ(node(1).m_strLastReadData, "E004010012345678");
}

// An error reply ends the wait of the command it answers, named in its Error entry.
TEST_F(RuvRepliesEndToEndTest, AnErrorReplyEndsTheWaitWithItsName) {
    struct Case {
        const char* name;
        SimSetup setup;
        std::function<void(CDeviceConnection&)> send;
        u8 node;
        const char* message;
        bool tagNotFound;
    };
    const Case cases[] = {
        {"no tag in the field", [](SimGatewayState& s) { s.nodes[1].controller.state.tagInField = -1; },
         [](CDeviceConnection& c) { c.TagReadId(1, 500); }, 1, "Tag Not Found", true},
        {"tag memory out of range", [](SimGatewayState& s) { s.nodes[1].controller.state.tagInField = 0; },
         [](CDeviceConnection& c) { c.TagRead(1, 250, 20, 500); }, 1, "Improper Tag Memory Access Error",
         false},
        {"inactive node", [](SimGatewayState& s) { s.nodes[2].status = 0; },
         [](CDeviceConnection& c) { c.GetControllerInputs(2); }, 2, "Inactive Controller ID Error", false},
        {"node nobody answers for", nullptr, [](CDeviceConnection& c) { c.GetControllerInputs(9); }, 9,
         "Inactive Controller ID Error", false},
    };
    Start(SimLine::Tcp, 17);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.setup) sim->Update(c.setup);
        Forget();
        node(c.node).m_bTagNotFound = 0; // as the pages clear it before a command
        const u32 errors = node(c.node).m_nErrorCount;
        c.send(connection());
        EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{c.message});
        EXPECT_EQ(node(c.node).m_bError, 1);
        EXPECT_EQ(node(c.node).m_nErrorCount, errors + 1);
        EXPECT_EQ(node(c.node).m_strLastError, c.message);
        EXPECT_EQ(node(c.node).m_bTagNotFound, c.tagNotFound);
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    }

    // The same for an error the test has the gateway give, of any code.
    for (u8 code : {0x05, 0x8A, 0xC0, 0xEE}) {
        SCOPED_TRACE(int(code));
        sim->AnswerWithError(0x3C, code);
        Forget();
        connection().GetControllerOutputs(1);
        CString name;
        const bool named = CRuvProtocol::GetErrorName(code, name);
        EXPECT_EQ(shell.Details(LOG_ERROR),
                  std::vector<CString>{named ? FormatText("%s Error", name.GetString()) : name});
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    }
}

// A frame of no reply type is refused by the receiver; what follows it is still understood.
TEST_F(RuvRepliesEndToEndTest, AFrameOfAnUnknownTypeIsRefusedAndTheNextOneTaken) {
    Start(SimLine::Tcp, 17);
    Forget();
    const u8 lastOpcode = node(2).m_nLastOpcode;
    // The receiver looks for a frame again from the byte after the refused one; stamp bytes above 4
    // are no length byte, so the rest of the refused frame ends where the next one begins.
    sim->Update([](SimGatewayState& s) { s.time = {0x07, 0xEA, 12, 24, 10, 11, 12}; });
    ASSERT_TRUE(sim->SendFrame(0x55, 0x3B, 2, {0x01}));
    ASSERT_TRUE(sim->SendNotification(2, 5));
    ASSERT_TRUE(RunUntil([&] { return !shell.RowsOfKind(LOG_NOTIFICATION).empty(); }));
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Badly Formatted Response Discarded"});
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
    EXPECT_EQ(node(2).m_nLastOpcode, lastOpcode);
    EXPECT_EQ(node(2).m_strLastNotification, "Node 2 Missed Poll");
}

// A gateway that floods the line while a command waits: the notifications wait in the line while
// the queue is full, none is refused, and the command's reply, behind all of them, still ends its
// wait, a thousand ticks later. On the real clock: the gateway's bytes arrive in real time.
void RuvRepliesEndToEndTest::Flood(SimLine line) {
    Start(line, line == SimLine::Tcp ? 17 : 13);
    Forget();
    connection().m_dResponseTimeout = 60.0;
    constexpr int kFlood = 1000;
    Bytes flood;
    for (int i = 0; i < kFlood; ++i) {
        const Bytes note = RuvReplyOf(0xFE, 0x05, u8(1 + i % 16));
        flood.insert(flood.end(), note.begin(), note.end());
    }
    sim->SendRaw(flood);

    EXPECT_TRUE(connection().GetControllerInputs(2));

    EXPECT_EQ(node(2).m_bResponding, 1);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    Settle();
    EXPECT_EQ(shell.RowsOfKind(LOG_NOTIFICATION).size(), std::size_t(kFlood));
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty()); // no frame refused, none cut
    for (const CString& text : shell.Details(0))
        EXPECT_LT(text.Find("received bytes lost"), 0) << text.str();
    u32 counted = 0;
    for (u8 n = 1; n <= 16; ++n)
        counted += node(n).m_nNotificationCount;
    EXPECT_EQ(counted, u32(kFlood));
    // The reply came behind every notification.
    const auto& rows = shell.rows;
    auto reply =
        std::find_if(rows.begin(), rows.end(), [](const LoggedRow& r) { return r.kind == LOG_RESPONSE; });
    ASSERT_NE(reply, rows.end());
    EXPECT_EQ(reply->detail, "Get Controller Inputs Complete (Data=00)");
    EXPECT_EQ(std::count_if(reply, rows.end(), [](const LoggedRow& r) { return r.kind == LOG_NOTIFICATION; }),
              0);
}

TEST_F(RuvRepliesEndToEndTest, AFloodOfNotificationsWhileACommandWaitsOverTcp) {
    Flood(SimLine::Tcp);
}

TEST_F(RuvRepliesEndToEndTest, AFloodOfNotificationsWhileACommandWaitsOnASerialLine) {
    Flood(SimLine::Pty);
}

} // namespace
