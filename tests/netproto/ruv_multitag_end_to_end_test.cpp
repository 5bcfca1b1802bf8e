// Multi-tag commands to a controller behind a gateway, end to end over loopback TCP: the simulated
// gateway runs each native network command on the node's tag field and sends one reply per tag and
// the statistics, which fill that node's multi-tag list.
#include "link/device.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kNode = 2;
constexpr u16 kTagTimeoutMs = 1000;
// Put into the node's last write text before each command; the AFI test expects to find it again
// as the write result of list entry 99.
const char* const kPending = "Write AFI 0x42";

// Connects one device of a test loop to the simulated gateway. A test lays out the tags with
// Field, sends through RunMultitag, then compares the node's list, the recorded log rows and the
// simulator's own tag state.
class RuvMultitagEndToEndTest : public ::testing::Test {
protected:
    // Frames and rows left by connecting are cleared last, once the gateway's frame count has
    // settled, so that the exact comparisons in the tests see only the traffic of their own
    // commands.
    RuvMultitagEndToEndTest() {
        loop = std::make_unique<TestLoop>(shell, false, 1);
        device().SetKind(17);
        device().m_strPort = "127.0.0.1";
        connection().ConnectTcp("127.0.0.1", gateway.Port());
        EXPECT_TRUE(loop->RunUntil([&] { return connection().m_bConnected == 1; }, 30.0));
        loop->RunUntilSettled([&] { return gateway.ReceivedFrames().size(); });
        // The pages work on the node; a gateway of this version takes the native commands.
        g_pCurrentNode = &node();
        gateway.ClearReceivedFrames();
        shell.Clear();
    }
    // The global points into a device owned by loop, which is destroyed after this body has run,
    // so it is reset here before it can dangle.
    ~RuvMultitagEndToEndTest() override { g_pCurrentNode = nullptr; }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& node() { return device().m_aNodes[kNode]; }
    MultitagList& list() { return node().m_multitag; }
    std::vector<std::string> Texts(u8 kind) const {
        std::vector<std::string> texts;
        for (const CString& text : shell.Details(kind))
            texts.push_back(text.str());
        return texts;
    }
    Bytes EntryId(int entry, std::size_t length = 8) {
        return Bytes(list().m_aTagId[entry], list().m_aTagId[entry] + length);
    }
    // Replaces the node's whole tag field before running change, so change can address the new
    // tags by index and nothing done to earlier tags survives.
    void Field(int count, std::size_t idLength = 8,
               const std::function<void(SimControllerState&)>& change = nullptr) {
        gateway.Update([=](SimGatewayState& s) {
            SimControllerState& controller = s.nodes[kNode].controller.state;
            controller.tags = SimTagField(count, idLength);
            if (change) change(controller);
        });
    }
    // As a multi-tag page runs a command: empty the list, send, pump until the statistics arrive.
    bool RunMultitag(const std::function<void()>& send) {
        list().m_nCount = 0;
        // The wait below ends when this flag turns 1. It must be 0 before the send, because a 1
        // left by the previous command would end the wait before the replies arrive.
        node().m_bTagNotFound = 0;
        node().m_strLastWriteData = kPending;
        shell.Clear();
        send();
        return loop->RunUntil([&] { return node().m_bTagNotFound == 1; }, 20.0);
    }
    std::vector<u8> OpcodesSent() const {
        std::vector<u8> opcodes;
        for (const auto& frame : gateway.ReceivedFrames())
            if (frame.size() > 5) opcodes.push_back(frame[5]);
        return opcodes;
    }

    // Members are destroyed in reverse order, so loop goes first, while the shell and the gateway
    // still exist.
    SimGateway gateway;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

TEST_F(RuvMultitagEndToEndTest, AMultitagReadBehindTheGatewayFillsTheList) {
    // Only tag 3 has a locked block, so its status reads 01 00 and the others 00 00; a result
    // stored at the wrong entry would show.
    Field(5, 8, [](SimControllerState& s) { s.tags[3].lockedBlocks = {1}; });

    ASSERT_TRUE(RunMultitag([&] { connection().TagGetBlockStatusAll(kNode, 0, 1, 0, 0, 2, kTagTimeoutMs); }));

    EXPECT_EQ(OpcodesSent(), std::vector<u8>{0x90});
    ASSERT_EQ(list().m_nCount, 5);
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(EntryId(n), (Bytes{0xE0, 0, 0, 0, 0, 0, 0, u8(n)})) << n;
        EXPECT_EQ(list().m_aReadResult[n].str(), n == 3 ? "01 00 " : "00 00 ") << n;
    }
    auto responses = Texts(LOG_RESPONSE);
    // Five tag replies and one statistics reply make six rows, with the statistics last.
    ASSERT_EQ(responses.size(), 6u);
    EXPECT_EQ(responses[3], "Tag ID:E000000000000003 (Read 2 Status Bytes) ");
    EXPECT_EQ(responses.back(), "Number of Tags: 5");
    EXPECT_EQ(Texts(0).at(0), "# Tags Found: 5,  Tags Read: 5,  Tags Written: 0,  Elapsed Time: 65ms");
    EXPECT_EQ(shell.RowsOfKind(LOG_RESPONSE)[0].node, "Node 2");
    EXPECT_EQ(node().m_nReadCount, 5u);
    EXPECT_TRUE(device().m_aNodes[1].m_multitag.m_nCount == 0); // another node's list is its own
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// The number of tags in the field and the number of detail rows expected: none while the list can
// hold the tags, two for the one tag too many.
struct CapacityCase {
    int tags;
    std::size_t details;
};

TEST_F(RuvMultitagEndToEndTest, AHundredAndOneTagsBehindTheGatewayStopAtTheListsEnd) {
    for (const CapacityCase& test : {CapacityCase{100, 0}, CapacityCase{101, 2}}) {
        SCOPED_TRACE(test.tags);
        Field(test.tags);
        // RunMultitag does not touch the write count, so it is zeroed here for each round to start
        // from nothing.
        node().m_nWriteCount = 0;

        ASSERT_TRUE(RunMultitag([&] { connection().TagWriteAfiAll(kNode, 0, 1, 0, kTagTimeoutMs, 0x42); }));

        ASSERT_EQ(list().m_nCount, kMultitagEntries);
        // With 101 tags the last entry still holds tag 99, so the extra tag neither replaced it
        // nor added an entry. It is still written in the field and included in the write count,
        // which is 101.
        EXPECT_EQ(EntryId(99), (Bytes{0xE0, 0, 0, 0, 0, 0, 0, 99}));
        EXPECT_EQ(list().m_aWriteResult[99].str(), kPending);
        EXPECT_EQ(shell.Details(LOG_DETAIL).size(), test.details);
        EXPECT_EQ(node().m_nWriteCount, u32(test.tags));
        EXPECT_EQ(gateway.State().nodes[kNode].controller.state.tags.back().afi, 0x42);
    }
}

TEST_F(RuvMultitagEndToEndTest, ATagLeavingDuringAFillIsReportedAsLeft) {
    // Tag 0 is filled and then leaves, which adds a row right after its own but no list entry:
    // three tags give five rows with the statistics, and a count of 3.
    Field(3, 8, [](SimControllerState& s) { s.tags[0].leavesDuringCommand = true; });

    ASSERT_TRUE(RunMultitag([&] { connection().TagFillAll(kNode, 0, 1, 0, 0, 4, kTagTimeoutMs, 0x11); }));

    EXPECT_EQ(
        Texts(LOG_RESPONSE),
        (std::vector<std::string>{"Tag ID:E000000000000000 Fill Complete", "Tag ID:E000000000000000 Left",
                                  "Tag ID:E000000000000001 Fill Complete",
                                  "Tag ID:E000000000000002 Fill Complete", "Number of Tags: 3"}));
    EXPECT_EQ(list().m_nCount, 3);
    EXPECT_EQ(node().m_nWriteCount, 3u);
    EXPECT_FALSE(gateway.State().nodes[kNode].controller.state.tags[0].inField);
}

TEST_F(RuvMultitagEndToEndTest, AnEpcInventoryOfAUhfNode) {
    // Set on the node record only; the simulator gets its 12-byte tag IDs from Field.
    node().m_config.m_nControllerType = kControllerTypeUhf;
    Field(4, 12);

    ASSERT_TRUE(RunMultitag([&] { connection().TagReadEpcAll(kNode, kTagTimeoutMs); }));

    ASSERT_EQ(list().m_nCount, 4);
    for (int n = 0; n < 4; ++n)
        EXPECT_EQ(EntryId(n, 12), (Bytes{0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u8(n)})) << n;
    EXPECT_EQ(Texts(LOG_RESPONSE).front(), "Tag Read EPC ALL Complete 300000000000000000000000");
    EXPECT_EQ(node().m_strLastReadData.str(), "300000000000000000000003");
    EXPECT_EQ(node().m_nReadCount, 4u);
}

TEST_F(RuvMultitagEndToEndTest, SingleTagRepliesBehindTheGateway) {
    Field(2);
    const u8 id[8] = {0xE0, 0, 0, 0, 0, 0, 0, 1};

    // The increment 0x0102 is 1 * 256 + 2 = 258. The two bytes at 0x20 read 01 02 afterwards, high
    // byte first, which also shows that they started at zero.
    connection().TagIncrementMemory(kNode, id, 0x20, 2, 0x0102, kTagTimeoutMs);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(Texts(LOG_RESPONSE).back(), "Tag Increment Memory Complete. New Value=258");
    EXPECT_EQ(node().m_strLastWriteData.str(), "01 02 ");
    auto memory = gateway.State().nodes[kNode].controller.state.tags[1].memory;
    EXPECT_EQ(Bytes(memory.begin() + 0x20, memory.begin() + 0x22), (Bytes{0x01, 0x02}));

    connection().TagGetInfoById(kNode, id, kTagTimeoutMs);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(Texts(LOG_RESPONSE).back(), "Tag ID:E000000000000001 Info: DSFID=00: AFI=00: Size=256 Bytes");

    gateway.Update([](SimGatewayState& s) { s.nodes[kNode].controller.state.tags[1].eas = true; });
    list().m_nCount = 2;
    // The alarm text goes to the list entry this index selects; the count of 2 set above makes
    // entry 1 part of the list.
    node().m_nTagIndex = 1;
    connection().TagEasAlarm(kNode, id, kTagTimeoutMs);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(list().m_aReadResult[1].str(), "Tag EAS Alarm!");

    // Frames are not cleared between the three commands, so this checks their order and that none
    // was sent twice.
    EXPECT_EQ(OpcodesSent(), (std::vector<u8>{0xD0, 0xBC, 0xB3}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

} // namespace
