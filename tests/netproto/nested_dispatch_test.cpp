// Nested dispatch: every wait pumps, so reply handlers that send run the dispatchers again. A handled
// packet must keep its bytes however deep that goes, the nesting must stay bounded, and what waits
// at the bound is handled once the handlers above return.
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/sim_gateway_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kRereadOpcodes[] = {0x30, 0x33, 0x38, 0x39, 0x35};

class NestedDispatchTest : public SimGatewaySessionTest {
protected:
    // Connects a gateway of the kind to the simulator, whose subnet holds the given nodes.
    void Start(u8 kind, std::initializer_list<u8> present, bool virtualTime = false) {
        sim.Update([present](SimGatewayState& s) {
            for (u8 address = 1; address <= kSimSubnetNodes; ++address)
                s.nodes[address].present = false;
            for (u8 address : present) {
                s.nodes[address].present = true;
                s.nodes[address].status = 4;
                s.nodes[address].name = "Station " + std::to_string(address);
            }
        });
        Connect(kind, 1, virtualTime);
    }
};

// Kinds whose re-reads wait from the first node on, and kinds whose first node goes without waiting
// (its replies then arrive during the next node's waits).
TEST_F(NestedDispatchTest, AGatewayListingSixteenNodesReadsEveryOne) {
    for (u8 kind : {7, 17}) {
        SCOPED_TRACE(int(kind));
        Start(kind, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
        connection().GetControllerList();
        loop->RunUntilSettled([&] { return sim.ReceivedFrames().size(); });
        for (u8 address = 1; address <= 16; ++address) {
            SCOPED_TRACE(int(address));
            EXPECT_EQ(record(address).m_nKind, kNodeKindBehindGateway);
            EXPECT_EQ(record(address).m_nStatus, 4);
            EXPECT_EQ(record(address).m_strName, CString(("Station " + std::to_string(address)).c_str()));
            const std::vector<u8> opcodes = OpcodesTo(address);
            for (u8 opcode : kRereadOpcodes)
                EXPECT_NE(std::find(opcodes.begin(), opcodes.end(), opcode), opcodes.end()) << int(opcode);
        }
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
        loop.reset();
    }
}

// The list handler reads its statuses while its re-reads wait: a reply dispatched in between must
// not show through, even one that lands where the list's bytes were.
TEST_F(NestedDispatchTest, TheListHandlerKeepsItsOwnStatuses) {
    Start(7, {1, 3});
    bool nested = false;
    auto tick = shell.pump;
    shell.pump = [&] {
        if (!nested && connection().m_ruv.m_nHeldPackets == 1) {
            nested = true;
            // A name of sixteen bytes that read as "has a problem" where the list's statuses were.
            DispatchNow(RuvReplyOf(0xAA, 0x30, 1, Bytes(16, 0x02)));
        }
        tick();
    };
    connection().GetControllerList();
    loop->RunUntilSettled([&] { return sim.ReceivedFrames().size(); });

    ASSERT_TRUE(nested);
    for (u8 address : {1, 3})
        EXPECT_EQ(record(address).m_nKind, kNodeKindBehindGateway) << int(address);
    for (u8 address = 1; address <= 16; ++address) {
        if (address == 1 || address == 3) continue;
        EXPECT_EQ(record(address).m_nStatus, 0) << int(address);
        EXPECT_NE(record(address).m_nKind, kNodeKindBehindGateway) << int(address);
        EXPECT_TRUE(OpcodesTo(address).empty()) << int(address);
    }
    EXPECT_EQ(OpcodesTo(3).size(), std::size(kRereadOpcodes));
}

// The Get Macro List handler asks for the name of each macro its own reply lists, however many
// replies were dispatched during those waits.
TEST_F(NestedDispatchTest, TheMacroListHandlerAsksOnlyForItsOwnMacros) {
    Start(17, {1, 2});
    sim.Update([](SimGatewayState& s) { s.nodes[2].macroLengths = {0, 0, 0, 0, 0, 0, 9, 0}; });
    bool nested = false;
    auto tick = shell.pump;
    shell.pump = [&] {
        if (!nested && connection().m_ruv.m_nHeldPackets == 1) {
            nested = true;
            DispatchNow(RuvReplyOf(0xAA, 0x35, 2, {0, 0, 0, 0, 0, 0, 9, 0}));
        }
        tick();
    };
    for (u8 byte : RuvReplyOf(0xAA, 0x35, 1, {5, 0, 7, 0, 0, 0, 0, 0}))
        connection().m_ruv.ReceiveChar(byte);
    loop->RunUntilSettled([&] { return sim.ReceivedFrames().size(); });

    ASSERT_TRUE(nested);
    std::vector<u8> askedOfNode1;
    for (const auto& frame : sim.ReceivedFrames())
        if (frame.size() > 8 && frame[1] == 1 && frame[5] == 0x3D) askedOfNode1.push_back(frame[8]);
    EXPECT_EQ(askedOfNode1, (std::vector<u8>{1, 3}));
    EXPECT_EQ(record(1).m_aMacroLength[1], 5);
    EXPECT_EQ(record(1).m_aMacroLength[3], 7);
    EXPECT_EQ(record(2).m_aMacroLength[7], 9);
    std::vector<CString> macroListNodes;
    for (const LoggedRow& row : shell.RowsOfKind(LOG_RESPONSE))
        if (row.detail.Find("Get Macro List") == 0) macroListNodes.push_back(row.node);
    EXPECT_EQ(macroListNodes, (std::vector<CString>{"Node 1", "Node 2"}));
}

// The information reply that ends an identification asks a UHF reader for its UHF configuration;
// the same reply again while that request waits only parses.
TEST_F(NestedDispatchTest, AnIdentificationAsksForTheUhfConfigurationOnce) {
    Start(17, {1});
    sim.Update(
        [](SimGatewayState& s) { s.nodes[1].controller.state.config[SimConfig::kControllerType] = 11; });
    Bytes info = {11, 3, 0, 0, 1, 0,    0xBE, 0xEF, 0x12, 0x34, 0, 0, 0,
                  0,  0, 0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0,    0, 0};
    record(1).m_bIdentifying = 1;
    int nested = 0;
    auto tick = shell.pump;
    shell.pump = [&] {
        if (nested == 0 && connection().m_ruv.m_nHeldPackets == 1) {
            ++nested;
            DispatchNow(RuvReplyOf(0xAA, 0x38, 1, info));
        }
        tick();
    };
    for (u8 byte : RuvReplyOf(0xAA, 0x38, 1, info))
        connection().m_ruv.ReceiveChar(byte);
    loop->RunUntilSettled([&] { return sim.ReceivedFrames().size(); });

    ASSERT_EQ(nested, 1);
    EXPECT_EQ(OpcodesTo(1), std::vector<u8>{0xC1});
    EXPECT_EQ(record(1).m_bIdentifying, 0);
    EXPECT_EQ(record(1).m_config.m_nControllerType, 11);
    EXPECT_EQ(shell.Details(LOG_RESPONSE).size(), 3u); // both information replies and the configuration
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// A gateway that repeats a node's comeback while the re-read it started still waits: the node is
// read once, each repeat is logged, and the repeats nest no further re-reads.
TEST_F(NestedDispatchTest, RepeatedComebacksDuringAReReadReadTheNodeOnce) {
    struct Case {
        u8 node;
        std::vector<u8> reads; // what the simulator receives for the node
    };
    for (const Case& c : {Case{2, {0x30, 0x33, 0x38, 0x39, 0x35}}, Case{31, {0x38}}}) {
        SCOPED_TRACE(int(c.node));
        sim.SetDelayMs(0);
        Start(17, {1, c.node});
        sim.SetDelayMs(200); // time for several repeats within each wait
        record(c.node).m_nStatus = NODE_INACTIVE;
        constexpr int kRepeats = 20;
        int repeated = 0;
        int deepest = 0;
        auto tick = shell.pump;
        shell.pump = [&] {
            deepest = std::max(deepest, PacketQueue::DispatchDepth());
            // Every wait of the re-read sees the node go and come back once more. With the queue
            // empty, each frame is dispatched right here, nested in that wait.
            if (repeated < kRepeats && connection().m_ruv.IsRereading(c.node) &&
                connection().m_ruv.m_nQueued == 0) {
                ++repeated;
                DispatchNow(RuvReplyOf(0xFE, 0x04, c.node));
                DispatchNow(RuvReplyOf(0xFE, 0x01, c.node));
            }
            tick();
        };
        for (u8 byte : RuvReplyOf(0xFE, 0x01, c.node))
            connection().m_ruv.ReceiveChar(byte);
        loop->RunUntilSettled([&] { return sim.ReceivedFrames().size(); });

        ASSERT_EQ(repeated, kRepeats);
        EXPECT_EQ(OpcodesTo(c.node), c.reads);
        EXPECT_LE(deepest, 2);
        const CString busy = FormatText("Node %d is being read already: no second read", c.node);
        const std::vector<CString> details = shell.Details(LOG_DETAIL);
        EXPECT_EQ(std::count(details.begin(), details.end(), busy), kRepeats);
        EXPECT_EQ(shell.Details(LOG_NOTIFICATION).size(), std::size_t(2 * kRepeats + 1));
        EXPECT_EQ(record(c.node).m_nStatus, NODE_HEALTHY);
        EXPECT_FALSE(connection().m_ruv.IsRereading(c.node));
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
        loop.reset();
    }
}

// A peer that answers every wait with another reply whose handler waits again: the nesting stops at
// its bound, and every reply is still handled once the handlers above have returned.
TEST_F(NestedDispatchTest, AStreamOfRepliesThatWaitNestsOnlyToTheBound) {
    Start(17, {1}, true);
    // Only the replies fed here end the waits: the simulator's own answers would end them as soon
    // as a quick machine delivers them, and the nesting would not reach its bound.
    sim.StaySilent(true);
    connection().m_dResponseTimeout = 0.5;
    constexpr int kReplies = 200;
    int sent = 0;
    int deepest = 0;
    auto tick = shell.pump;
    shell.pump = [&] {
        deepest = std::max(deepest, PacketQueue::DispatchDepth());
        if (sent < kReplies) {
            ++sent;
            for (u8 byte : RuvReplyOf(0xAA, 0x35, 1, {0, 0, 0, 0, 0, 0, 0, 4}))
                connection().m_ruv.ReceiveChar(byte);
        }
        tick();
    };
    for (u8 byte : RuvReplyOf(0xAA, 0x35, 1, {0, 0, 0, 0, 0, 0, 0, 4}))
        connection().m_ruv.ReceiveChar(byte);
    loop->RunUntil([&] { return sent == kReplies && connection().m_ruv.m_nQueued == 0; }, 600.0);

    // How deep it gets before the waits run out depends on timing; that it nests, and no deeper
    // than the bound, does not.
    EXPECT_GT(deepest, 1);
    EXPECT_LE(deepest, kMaxDispatchDepth);
    EXPECT_EQ(PacketQueue::DispatchDepth(), 0);
    EXPECT_EQ(connection().m_ruv.m_nHeldPackets, 0u);
    int handled = 0;
    for (const LoggedRow& row : shell.RowsOfKind(LOG_RESPONSE))
        handled += row.detail.Find("Get Macro List") == 0;
    EXPECT_EQ(handled, kReplies + 1);
    EXPECT_FALSE(shell.HasRow(LOG_DETAIL, "Internal Packet Queue Overflow Error"));
}

} // namespace
