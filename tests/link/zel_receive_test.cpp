/*
 * Pushes bytes one at a time through a device's ZEL receiver and checks which frames end up in its
 * packet queue, which are dropped with a log row, and how the queue ring behaves when drained and
 * when full. A frame is 02 02, a two-byte length with the high byte first, the opcode, the data
 * and 03; the length counts the opcode and the data. Results come from the engine's counters and
 * the recording shell. The bad-frame row is written once per engine, so a test that expects
 * another needs a new device.
 */
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ZelReceiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<CDevice>();
        device->SetKind(2);
    }
    CZelProtocol& Engine() { return device->m_connection.m_zel; }
    void Feed(const std::vector<u8>& bytes) {
        for (u8 byte : bytes)
            Engine().ReceiveChar(byte);
    }

    RecordingShell shell;
    std::unique_ptr<CDevice> device;
};

struct ReceiveCase {
    const char* name;
    std::vector<u8> bytes;
    int packets;          // queued after the bytes
    u8 opcode;            // of the first packet
    std::vector<u8> data; // m_aData of the first packet: data bytes and the end byte
    int badFrameLines;    // "Badly Formatted Response Discarded" rows
    u8 stateAfter;
    // Bytes dropped ahead of the good frame: 6 for the wrong-end-byte case, whose first six bytes
    // are discarded. Zero also serves the cases that queue nothing, where it is not read.
    std::size_t frameOffset = 0; // where the first good frame starts in the bytes
};

TEST_F(ZelReceiveTest, ByteSequencesTable) {
    const std::vector<u8> inputs = {0x02, 0x02, 0x00, 0x01, 0x11, 0x03};
    const ReceiveCase cases[] = {
        {"opcode only goes from opcode straight to end byte", inputs, 1, 0x11, {0x03}, 0, ZEL_STATE_READY},
        {"two data bytes",
         {0x02, 0x02, 0x00, 0x03, 0x10, 0x80, 0xFF, 0x03},
         1,
         0x10,
         {0x80, 0xFF, 0x03},
         0,
         ZEL_STATE_READY},
        {"start and end bytes inside data are data",
         ZelFrameOf(0x05, {0x02, 0x03, 0x02}),
         1,
         0x05,
         {0x02, 0x03, 0x02, 0x03},
         0,
         ZEL_STATE_READY},
        {"two frames in one read",
         Concat({inputs, ZelFrameOf(0x12, {0x07})}),
         2,
         0x11,
         {0x03},
         0,
         ZEL_STATE_READY},
        {"LEN 0 rejected at the low byte", {0x02, 0x02, 0x00, 0x00}, 0, 0, {}, 1, ZEL_STATE_READY},
        {"LEN 2120 rejected", {0x02, 0x02, 0x08, 0x48}, 0, 0, {}, 1, ZEL_STATE_READY},
        {"wrong end byte, then a good frame",
         Concat({{0x02, 0x02, 0x00, 0x01, 0x11, 0x04}, inputs}),
         1,
         0x11,
         {0x03},
         1,
         ZEL_STATE_READY,
         6},
        {"second start byte missing", Concat({{0x02, 0x05}, inputs}), 1, 0x11, {0x03}, 1, ZEL_STATE_READY, 2},
        {"noise before the first frame", Concat({{0x55}, inputs}), 1, 0x11, {0x03}, 1, ZEL_STATE_READY, 1},
        {"0x02 where the end byte belongs is not a new start",
         std::vector<u8>{0x02, 0x02, 0x00, 0x01, 0x11, 0x02, 0x02, 0x00, 0x01, 0x11, 0x03},
         0,
         0,
         {},
         1,
         ZEL_STATE_READY},
        {"partial frame waits for more",
         {0x02, 0x02, 0x00, 0x05, 0x06, 0x01},
         0,
         0,
         {},
         0,
         ZEL_STATE_AWAITING_DATA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already run SetUp once; running it again per row replaces the device, so the
        // queue is empty and the once-per-engine bad-frame flag is clear. Without it only the
        // first bad row could log its line.
        SetUp();
        shell.Clear();
        Feed(c.bytes);
        EXPECT_EQ(Engine().m_nQueued, u32(c.packets));
        EXPECT_EQ(Engine().m_nRxState, c.stateAfter);
        EXPECT_EQ(int(shell.Details(LOG_DETAIL).size()), c.badFrameLines);
        if (c.packets) {
            CProtocolPacket* packet = Engine().GetPacket();
            ASSERT_NE(packet, nullptr);
            EXPECT_EQ(packet->m_nOpcode, c.opcode);
            // The end byte is stored after the data but not counted: for {0x80, 0xFF, 0x03} the
            // count is 2 and the frame length 3 + 5 = 8.
            EXPECT_EQ(packet->m_nDataCount, u32(c.data.size() - 1));
            EXPECT_EQ(std::vector<u8>(packet->m_aData, packet->m_aData + c.data.size()), c.data);
            EXPECT_EQ(packet->m_nFrameLength, u32(c.data.size() + 5));
            auto frameStart = c.bytes.begin() + std::ptrdiff_t(c.frameOffset);
            EXPECT_EQ(std::vector<u8>(packet->m_aFrame, packet->m_aFrame + packet->m_nFrameLength),
                      std::vector<u8>(frameStart, frameStart + packet->m_nFrameLength));
        }
    }
}

// A frame adds six bytes to its data: two start bytes, two length bytes, the opcode and the end
// byte. With the largest data count, that end byte lands in the last slot of the buffer.
TEST_F(ZelReceiveTest, LargestFrameFillsTheBufferExactly) {
    std::vector<u8> data(ZelFrame::kMaxDataCount, 0xA5);
    std::vector<u8> frame = ZelFrameOf(0x05, data);
    ASSERT_EQ(frame.size(), kFrameBufferSize);
    Feed(frame);
    CProtocolPacket* packet = Engine().GetPacket();
    ASSERT_NE(packet, nullptr);
    EXPECT_EQ(packet->m_nFrameLength, u32(kFrameBufferSize));
    EXPECT_EQ(packet->m_nDataCount, ZelFrame::kMaxDataCount);
    EXPECT_EQ(packet->m_aFrame[kFrameBufferSize - 1], 0x03);
}

TEST_F(ZelReceiveTest, BadFrameLineIsWrittenOncePerEngineWithTheBytesSoFar) {
    Feed({0x55});
    Feed({0x02, 0x02, 0x00, 0x00});
    auto details = shell.RowsOfKind(LOG_DETAIL);
    // The zero length is a second bad frame, yet adds no row; the one row holds only the 0x55 that
    // caused it.
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].detail, "Badly Formatted Response Discarded");
    EXPECT_EQ(details[0].raw, std::vector<u8>{0x55});
    EXPECT_EQ(Engine().m_bBadFrameLogged, 1);
}

TEST_F(ZelReceiveTest, QueueRingReturnsToZeroWhenEmptied) {
    EXPECT_EQ(Engine().GetPacket(), nullptr);
    EXPECT_EQ(Engine().m_nReadPos, 0);
    for (int i = 0; i < 3; ++i)
        Feed(ZelFrameOf(u8(0x20 + i)));
    EXPECT_EQ(Engine().m_nWritePos, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Engine().GetPacket()->m_nOpcode, u8(0x20 + i));
    // After three reads the position would stand at 3; taking the last packet sets both positions
    // back to 0.
    EXPECT_EQ(Engine().m_nReadPos, 0);
    EXPECT_EQ(Engine().m_nWritePos, 0);
    EXPECT_EQ(Engine().GetPacket(), nullptr);
}

TEST_F(ZelReceiveTest, RingWrapsAndAFullQueueRefusesTheNewFrameKeepingTheUnreadOnes) {
    // Move the positions near the wrap first.
    for (int i = 0; i < 250; ++i)
        Feed(ZelFrameOf(0x01));
    // One packet stays unread, since draining the queue would reset both positions and the ring
    // would not wrap: writing goes on from 250 and passes the end of the 256 slots.
    for (int i = 0; i < 249; ++i)
        Engine().GetPacket();
    ASSERT_EQ(Engine().m_nQueued, 1u);
    for (int i = 0; i < 255; ++i)
        Feed(ZelFrameOf(u8(i)));
    ASSERT_EQ(Engine().m_nQueued, 256u);
    Feed(ZelFrameOf(0xEE, {0x41}));
    EXPECT_EQ(Engine().m_nQueued, 256u);
    EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Internal Packet Queue Overflow Error"));
    EXPECT_EQ(Engine().GetPacket()->m_nOpcode, 0x01);
    for (int i = 0; i < 255; ++i)
        ASSERT_EQ(Engine().GetPacket()->m_nOpcode, u8(i));
    EXPECT_EQ(Engine().GetPacket(), nullptr);
    // Receiving goes on normally afterwards.
    Feed(ZelFrameOf(0x11));
    EXPECT_EQ(Engine().GetPacket()->m_nOpcode, 0x11);
}

} // namespace
