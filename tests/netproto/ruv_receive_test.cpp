/*
 * Feeds raw bytes one at a time to the protocol engine of a real device and checks what the
 * receiver makes of them. Good frames become packets in a queue, which GetPacket hands out oldest
 * first. Bad bytes are dropped and reported as LOG_DETAIL rows in the recording shell. The tests
 * therefore look at three places: the engine's receive and queue counters, the packet taken out,
 * and the logged rows. Receive state lives in the device, so a partial frame or prefix carries
 * over from one Feed to the next until the device is replaced.
 */
#include "link/device.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Bytes = std::vector<u8>;

// Takes the first operand by value, so the shared constants passed in stay unchanged.
Bytes Concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Get Controller Inputs answered by node 3, stamped 11/22 13:44:55.
const Bytes kInputsReply = {0x00, 0x06, 0xAA, 0x3B, 0x00, 0x03, 0x0B, 0x16, 0x0D, 0x2C, 0x37, 0x00};

class RuvReceiveTest : public ::testing::Test {
protected:
    // Also called by hand inside the table test: replacing the device discards receive state and
    // queued packets left by the previous case.
    void SetUp() override {
        device = std::make_unique<CDevice>();
        device->SetKind(17);
    }
    CRuvProtocol& Engine() { return device->m_connection.m_ruv; }
    void Feed(const Bytes& bytes) {
        for (u8 byte : bytes)
            Engine().ReceiveChar(byte);
    }

    // Declared before the device, so it is destroyed after it.
    RecordingShell shell;
    std::unique_ptr<CDevice> device;
};

// One input sequence and the result expected from it; when packets is 0 the packet fields are not
// looked at.
struct ReceiveCase {
    const char* name;
    Bytes bytes;
    int packets; // queued after the bytes
    // Of the first packet.
    u8 type;
    u8 opcode;
    u8 node;
    // Leaves out the pad byte: a one-byte reply has a count of 1, while the data below can still
    // list the pad that follows.
    u32 dataCount;
    Bytes data;                         // the first bytes of m_aData
    std::size_t frameOffset;            // where the first queued frame starts in the bytes
    std::size_t frameLength;            // its length, prefix included
    std::vector<CString> badFrameNodes; // node label of each "Badly Formatted Response Discarded" row
    // A finished frame and a refused one both leave the receiver waiting for a first length byte,
    // so only a case that stops inside a frame overrides this.
    u8 stateAfter = RUV_STATE_AWAITING_LENGTH_MSB;
};

TEST_F(RuvReceiveTest, ByteSequencesTable) {
    // LEN counts 16-bit words over the whole frame: 8 words are 16 bytes, and 12 of header leave 4
    // for data. DATABYTES says 3, so the fourth is padding.
    const Bytes odd = {0x00, 0x08, 0xAA, 0x05, 0x00, 0x04, 0, 0, 0, 0, 0, 0x03, 0xD0, 0xD1, 0xD2, 0x00};
    const Bytes noise = [] {
        Bytes bytes;
        // Stops short of 0xFF, which would start a prefix, and begins above 4, the highest first
        // length byte accepted. Each byte is thus refused on its own.
        for (int b = 0x05; b <= 0xFE; ++b)
            bytes.push_back(u8(b));
        return bytes;
    }();
    // The empty label is what a row logged against node record 0 carries.
    const CString none;
    const CString node1 = "Node 1";
    // After a refusal the search resumes at the next byte. With 00 06 55 in front, the third byte
    // is refused, so the reply is found at offset 3 with its usual 12 bytes. Consecutive refusals
    // share one row until a valid TYPE arrives, which is why 05 00 06 55 logs once, but 05, a
    // whole reply and 07 log twice.
    const ReceiveCase cases[] = {
        {"reply without data", kInputsReply, 1, 0xAA, 0x3B, 3, 0, {}, 0, 12, {}},
        {"prefix is kept in the frame, not in the data",
         Concat({0xFF, 0x03}, RuvReplyOf(0xAA, 0x05, 3, {0x41})),
         1,
         0xAA,
         0x05,
         3,
         1,
         {0x41, 0x00},
         0,
         16,
         {}},
        {"odd DATABYTES: the last byte is the pad",
         odd,
         1,
         0xAA,
         0x05,
         4,
         3,
         {0xD0, 0xD1, 0xD2, 0x00},
         0,
         16,
         {}},
        {"even data", RuvReplyOf(0xFE, 0x08, 7, {1, 2}), 1, 0xFE, 0x08, 7, 2, {1, 2}, 0, 14, {}},
        {"LEN 6 carries no data whatever DATABYTES says",
         {0x00, 0x06, 0xFF, 0x05, 0x00, 0x02, 0, 0, 0, 0, 0, 0x05},
         1,
         0xFF,
         0x05,
         2,
         0,
         {},
         0,
         12,
         {}},
        {"two frames in one read",
         Concat(kInputsReply, RuvReplyOf(0xAA, 0x30, 4, {9})),
         2,
         0xAA,
         0x3B,
         3,
         0,
         {},
         0,
         12,
         {}},
        {"LENhi 5 refused at once, against node record 0",
         Concat({0x05}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         1,
         12,
         {none}},
        {"LEN 5 too short, against node record 1",
         Concat({0x00, 0x05}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         2,
         12,
         {node1}},
        {"TYPE 0x55 refused against node record 1",
         Concat({0x00, 0x06, 0x55}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         3,
         12,
         {node1}},
        {"NODE 33 refused against node record 0",
         Concat({0x00, 0x06, 0xAA, 0x3B, 0x00, 0x21}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         6,
         12,
         {none}},
        {"actual node 33 refused",
         Concat({0xFF, 0x21}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         2,
         12,
         {none}},
        {"a second bad frame right after the first adds no line",
         Concat({0x05, 0x00, 0x06, 0x55}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         4,
         12,
         {none}},
        {"a valid TYPE ends the bad run",
         Concat(Concat({0x05}, kInputsReply), {0x07}),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         1,
         12,
         {none, none}},
        {"noise 0x05..0xFE writes one line, then a frame is received",
         Concat(noise, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         noise.size(),
         12,
         {none}},
        {"LEN that would pass the buffer with its prefix",
         Concat({0xFF, 0x01, 0x04, 0x26}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         4,
         12,
         {node1}},
        {"a further prefix restarts the frame at itself",
         Concat({0xFF, 0x01, 0xFF, 0x02}, kInputsReply),
         1,
         0xAA,
         0x3B,
         3,
         0,
         {},
         2,
         14,
         {}},
        {"partial frame waits for more",
         {0xFF, 0x03, 0x00, 0x07, 0xAA, 0x05},
         0,
         0,
         0,
         0,
         0,
         {},
         0,
         0,
         {},
         RUV_STATE_AWAITING_INSTANCE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already run this once; the repeat gives each case a fresh engine. The
        // shell is not replaced, so its rows are cleared separately.
        SetUp();
        shell.Clear();
        Feed(c.bytes);
        EXPECT_EQ(Engine().m_nQueued, u32(c.packets));
        EXPECT_EQ(Engine().m_nRxState, c.stateAfter);
        auto details = shell.RowsOfKind(LOG_DETAIL);
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // position.
        ASSERT_EQ(details.size(), c.badFrameNodes.size());
        for (std::size_t i = 0; i < details.size(); ++i) {
            EXPECT_EQ(details[i].detail, "Badly Formatted Response Discarded");
            EXPECT_EQ(details[i].node, c.badFrameNodes[i]);
        }
        // With nothing queued GetPacket returns null, so the packet checks would fail.
        if (!c.packets) continue;
        CProtocolPacket* packet = Engine().GetPacket();
        ASSERT_NE(packet, nullptr);
        EXPECT_EQ(packet->m_nType, c.type);
        EXPECT_EQ(packet->m_nOpcode, c.opcode);
        EXPECT_EQ(packet->m_nNode, c.node);
        EXPECT_EQ(packet->m_nDataCount, c.dataCount);
        // Compares as many bytes as the case lists, not m_nDataCount, so the pad byte can be
        // checked too.
        EXPECT_EQ(Bytes(packet->m_aData, packet->m_aData + c.data.size()), c.data);
        ASSERT_EQ(packet->m_nFrameLength, u32(c.frameLength));
        auto start = c.bytes.begin() + std::ptrdiff_t(c.frameOffset);
        EXPECT_EQ(Bytes(packet->m_aFrame, packet->m_aFrame + c.frameLength),
                  Bytes(start, start + std::ptrdiff_t(c.frameLength)));
    }
}

TEST_F(RuvReceiveTest, HeaderFieldsAndTimestampAreKept) {
    Feed(Concat({0xFF, 0x03}, kInputsReply));
    CProtocolPacket* packet = Engine().GetPacket();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->m_nInstance, 0);
    // The five stamp bytes sit just before DATABYTES; the two prefix bytes shift them in the frame
    // but must not shift them here.
    EXPECT_EQ(Bytes(packet->m_aTimestamp, packet->m_aTimestamp + 5), (Bytes{0x0B, 0x16, 0x0D, 0x2C, 0x37}));
    EXPECT_EQ(packet->m_nFrameLength, 14u);
}

TEST_F(RuvReceiveTest, BadFrameLineCarriesTheBytesSoFar) {
    Feed({0x00, 0x06, 0x55});
    auto details = shell.RowsOfKind(LOG_DETAIL);
    ASSERT_EQ(details.size(), 1u);
    // The row includes the byte that caused the refusal, and the receive count is back at zero
    // afterwards.
    EXPECT_EQ(details[0].raw, (Bytes{0x00, 0x06, 0x55}));
    EXPECT_EQ(Engine().m_nRxCount, 0u);
}

TEST_F(RuvReceiveTest, LargestFrameFillsTheBufferExactly) {
    // 12 is the header without a prefix, so header and data together leave no spare byte.
    Bytes data(kFrameBufferSize - 12, 0xA5);
    Bytes frame = RuvReplyOf(0xAA, 0x05, 3, data);
    frame[11] = 0x00; // DATABYTES holds only the low byte of the count
    ASSERT_EQ(frame.size(), kFrameBufferSize);
    Feed(frame);
    CProtocolPacket* packet = Engine().GetPacket();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->m_nFrameLength, u32(kFrameBufferSize));
    // With DATABYTES at 0 the count has to come from LEN, less the header.
    EXPECT_EQ(packet->m_nDataCount, u32(kFrameBufferSize - 12));
    // One word more is refused at LENlo.
    shell.Clear();
    // 0x0427 words are 2126 bytes, two more than the buffer holds. The refusal comes before any of
    // the frame's body is sent.
    Feed({0x04, 0x27});
    EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Badly Formatted Response Discarded"));
}

TEST_F(RuvReceiveTest, FloodOfPrefixesKeepsTheBufferBounded) {
    u32 most = 0;
    for (int i = 0; i < 3000; ++i) {
        Engine().ReceiveChar(0xFF);
        Engine().ReceiveChar(0x03);
        most = std::max(most, Engine().m_nRxCount);
    }
    // Each new prefix replaces the one held, so the count never grows past its two bytes.
    EXPECT_LE(most, 2u);
    Feed(kInputsReply);
    CProtocolPacket* packet = Engine().GetPacket();
    ASSERT_NE(packet, nullptr);
    // The last prefix of the flood is still held and joins the reply: 2 + 12 bytes.
    EXPECT_EQ(packet->m_nFrameLength, 14u);
    EXPECT_EQ(packet->m_aFrame[0], 0xFF);
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
}

TEST_F(RuvReceiveTest, QueueRingReturnsToZeroWhenEmptied) {
    EXPECT_EQ(Engine().GetPacket(), nullptr);
    EXPECT_EQ(Engine().m_nReadPos, 0);
    EXPECT_EQ(Engine().m_nWritePos, 0);
    for (int i = 0; i < 3; ++i)
        Feed(RuvReplyOf(0xAA, u8(0x30 + i), 1));
    // Three frames were added and none read; the positions go back to zero only once the last
    // packet is taken.
    EXPECT_EQ(Engine().m_nWritePos, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Engine().GetPacket()->m_nOpcode, u8(0x30 + i));
    EXPECT_EQ(Engine().m_nReadPos, 0);
    EXPECT_EQ(Engine().m_nWritePos, 0);
    EXPECT_EQ(Engine().GetPacket(), nullptr);
}

TEST_F(RuvReceiveTest, RingWrapsAndAFullQueueRefusesTheNewFrameKeepingTheUnreadOnes) {
    for (int i = 0; i < 250; ++i)
        Feed(RuvReplyOf(0xAA, 0x01, 1));
    // Leaves one packet unread on purpose: emptying the queue would reset both positions and the
    // ring would never wrap.
    for (int i = 0; i < 249; ++i)
        Engine().GetPacket();
    ASSERT_EQ(Engine().m_nQueued, 1u);
    // The write position goes from 250 past the end to 249, where the read position stands. Equal
    // positions also mean empty, so m_nQueued has to tell full from empty.
    for (int i = 0; i < 255; ++i)
        Feed(RuvReplyOf(0xAA, u8(i), 2));
    ASSERT_EQ(Engine().m_nQueued, 256u);

    Feed(RuvReplyOf(0xAA, 0xEE, 3, {0x41}));
    EXPECT_EQ(Engine().m_nQueued, 256u);
    auto details = shell.RowsOfKind(LOG_DETAIL);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].detail, "Internal Packet Queue Overflow Error");
    EXPECT_EQ(details[0].node, CString()); // node record 0
    EXPECT_EQ(details[0].raw, RuvReplyOf(0xAA, 0xEE, 3, {0x41}));
    // Calling it directly on the full queue shows the refusal code that ReceiveChar's caller does
    // not see here.
    EXPECT_EQ(Engine().AddPacket(), 0xF1);

    // The oldest packet comes out first, then opcodes 0 to 254 across the wrap, which shows that
    // the refused frame overwrote none of them.
    EXPECT_EQ(Engine().GetPacket()->m_nOpcode, 0x01);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(Engine().GetPacket()->m_nOpcode, u8(i));
    EXPECT_EQ(Engine().GetPacket(), nullptr);
    // Reception still works after an overflow and a complete drain.
    Feed(kInputsReply);
    EXPECT_EQ(Engine().GetPacket()->m_nOpcode, 0x3B);
}

} // namespace
