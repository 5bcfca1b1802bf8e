// Extended continuous read records and the tag memory replies, fed through the real receiver and
// dispatcher.
#include "link/app_state.h"
#include "link/device.h"
#include "link/node.h"
#include "platform/clock.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// The eight bytes stand here in the order they travel, and kIdText is their hexadecimal form
// without separators: 0xE0, 0x04 becomes "E004". The two must change together, because expected
// messages and tag data contain the text while the records contain the bytes.
const Bytes kId = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
const char* const kIdText = "E004010012345678";

// Each test drives one controller node of a fresh device. Reply() puts a frame through the
// receiver and dispatcher, and the results are read back from the node's fields and from the
// recording shell. Reset() gives the node known old values, so ExpectNothingStored() is meaningful
// only after Reset() has run.
class ZelExtendedCrRepliesTest : public ::testing::Test {
protected:
    // Sound is on and the demo window open, so a later check for no sound or no demo text is not
    // met merely because those outputs were off. The device must exist before the two global
    // pointers are set, since Node() refers into its node array.
    void SetUp() override {
        SetAppState(&app);
        SetClock(&clock);
        app.m_bSoundOn = 1;
        device = std::make_unique<CDevice>();
        device->SetKind(2);
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &Node();
        shell.demoWindowOpen = true;
    }
    // The globals are cleared here because the device, clock and app state are destroyed with the
    // fixture, which happens after TearDown. Left set, they would point at dead objects when the
    // next test starts.
    void TearDown() override {
        g_pCurrentNode = nullptr;
        g_pCurrentDevice = nullptr;
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    CNode& Node() { return device->m_aNodes[kControllerNodeAddress]; }
    // The frame goes in byte by byte, then a single ProcessNextPacket() call handles it. A test
    // can therefore check the effects of exactly one reply.
    void Reply(u8 opcode, const Bytes& data = {}) {
        for (u8 byte : ZelFrameOf(opcode, data))
            device->m_connection.m_zel.ReceiveChar(byte);
        device->m_connection.m_zel.ProcessNextPacket();
    }
    // The old values differ from anything the replies produce, so a stray write is visible: a read
    // count of 10 must become 11 or stay 10. The default CTime is zero, which is what
    // ExpectNothingStored() compares with. The display mode and the node's configuration are not
    // reset, so a test that depends on them sets them itself.
    void Reset() {
        shell.Clear();
        Node().m_bResponse = 0;
        Node().m_strLastReadData = "old read";
        Node().m_strLastWriteData = "old write";
        Node().m_nReadCount = 10;
        Node().m_nWriteCount = 20;
        Node().m_timeLastRead = CTime();
        Node().m_timeLastWrite = CTime();
    }
    // Earlier, longer frames leave their bytes in the reused pool packets.
    void SoilPacketPool(u8 byte) {
        // Slots that hold no packet yet are passed over, so the call is allowed before any frame
        // has arrived.
        for (CProtocolPacket* packet : device->m_connection.m_zel.m_apPackets)
            if (packet) std::memset(packet->m_aData, byte, sizeof packet->m_aData);
    }
    void ExpectNothingStored() {
        EXPECT_EQ(Node().m_strLastReadData, "old read");
        EXPECT_EQ(Node().m_strLastWriteData, "old write");
        EXPECT_EQ(Node().m_nReadCount, 10u);
        EXPECT_EQ(Node().m_nWriteCount, 20u);
        EXPECT_EQ(Node().m_timeLastRead.GetTime(), 0);
        EXPECT_TRUE(shell.demoText.empty());
    }

    CAppState app;
    VirtualClock clock;
    RecordingShell shell;
    std::unique_ptr<CDevice> device;
};

// One record and the settings it is decoded under. The data is the reply's payload alone;
// ZelFrameOf() adds the rest of the frame. The tag data can be filled while readsData is false, as
// for a record with only an ID, so one does not follow from the other.
struct RecordCase {
    const char* what;
    Bytes data;
    u8 hexDisplay;
    u8 controllerType;
    u8 options2;
    const char* message;
    const char* tagData;
    bool readsData; // the record carried tag data: last read data, time and counter change
};

// Each case replaces the display mode, controller type and option byte before the reply is sent,
// since the same bytes decode differently under them. The ID takes 8 bytes by default, 4 with
// option bit 0x01 and 12 for controller type 11.
TEST_F(ZelExtendedCrRepliesTest, RecordsAreDecodedIntoTheMessageAndTagData) {
    const CString idPart = FormatText(" ID=%s:", kIdText);
    // The first flag byte selects fields, which follow in bit order: ID 0x01, data 0x02, lock
    // bytes 0x04, AFI 0x08, EAS 0x10, DSFID 0x20, tag size 0x40. The second names operations: EAS
    // set 0x01, EAS cleared 0x02, AFI written 0x04, blocks locked 0x08. Data and lock bytes carry
    // a two-byte count, high byte first. Tag size multiplies both bytes after adding one to each:
    // 27 and 3 give 28 * 4 = 112. The tag data joins ID, data and lock bytes.
    const RecordCase cases[] = {
        {"ID only", Concat({{0x01, 0x00}, kId}), 1, 2, 0,
         "Extended Continuous Read Complete ID=E004010012345678: Operations Performed:None", kIdText, false},
        {"ID and data in ASCII", Concat({{0x03, 0x00}, kId, {0x00, 0x04, 'A', 'B', 'C', 'D'}}), 0, 2, 0,
         "Extended Continuous Read Complete ID=E004010012345678: 4 Data Bytes=ABCD: Operations "
         "Performed:None",
         "E004010012345678ABCD", true},
        {"every field and operation",
         Concat({{0x7F, 0x0F},
                 kId,
                 {0x00, 0x02, 0xDE, 0xAD},
                 {0x00, 0x03, 0x00, 0x01, 0xFF},
                 {0x3A, 0x01, 200},
                 {0xFF, 0xFF}}),
         1, 2, 0,
         "Extended Continuous Read Complete ID=E004010012345678: 2 Data Bytes=DE AD : 3 Lock Bytes=00 01 FF "
         ": "
         "AFI=3A: EAS=1: DSFID=200: Tag Size=0: Operations Performed: EAS Set: EAS Cleared: AFI Written: "
         "Blocks Locked:",
         "E004010012345678DE AD 00 01 FF ", true},
        {"operations only",
         {0x00, 0x05},
         1,
         2,
         0,
         "Extended Continuous Read Complete Operations Performed: EAS Set: AFI Written:",
         "",
         false},
        {"tag size",
         {0x40, 0x00, 27, 3},
         1,
         2,
         0,
         "Extended Continuous Read Complete Tag Size=112: Operations Performed:None",
         "",
         false},
        {"empty data and lock fields",
         {0x06, 0x08, 0x00, 0x00, 0x00, 0x00},
         1,
         2,
         0,
         "Extended Continuous Read Complete 0 Data Bytes=: 0 Lock Bytes=: Operations Performed: Blocks "
         "Locked:",
         "",
         true},
        {"reduced UIDs",
         {0x09, 0x00, 0xA1, 0xA2, 0xA3, 0xA4, 0x07},
         1,
         2,
         0x01,
         "Extended Continuous Read Complete ID=A1A2A3A4: AFI=07: Operations Performed:None",
         "A1A2A3A4",
         false},
        {"UHF EPC", Concat({{0x11, 0x00}, Bytes(12, 0x30), {0x00}}), 1, 11, 0,
         "Extended Continuous Read Complete ID=303030303030303030303030: EAS=0: Operations Performed:None",
         "303030303030303030303030", false},
        // Bits the record table does not name, and bytes after the last field, change nothing.
        {"unnamed bits and trailing bytes",
         {0xA0, 0xF0, 0x05, 0x99, 0x99},
         1,
         2,
         0,
         "Extended Continuous Read Complete DSFID=5: Operations Performed:None",
         "",
         false},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        // With old bytes of 0x5A in the packets, a decoder that read past the end of the record
        // would show them in the message or the tag data.
        SoilPacketPool(0x5A);
        app.m_bHexDisplay = c.hexDisplay;
        Node().m_config.m_nControllerType = c.controllerType;
        Node().m_config.m_nOptions2 = c.options2;

        Reply(0x9F, c.data);

        auto responses = shell.RowsOfKind(LOG_RESPONSE);
        // This must be an ASSERT, because the lines below index the first row. A failure leaves
        // the whole test, so the remaining cases do not run.
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].detail, c.message);
        EXPECT_EQ(responses[0].tagData, c.tagData);
        EXPECT_EQ(responses[0].raw, ZelFrameOf(0x9F, c.data));
        // The one response is the only row of any kind, so a decoded record adds no detail line.
        EXPECT_EQ(shell.rows.size(), 1u);
        // The case with empty data and lock fields also takes this branch: a data field of zero
        // bytes still counts as a read. It replaces the last read data with an empty string,
        // raises the count and sends one empty text to the demo window.
        if (c.readsData) {
            EXPECT_EQ(shell.demoText, std::vector<CString>{c.tagData});
            EXPECT_EQ(Node().m_strLastReadData, c.tagData);
            EXPECT_EQ(Node().m_nReadCount, 11u);
            EXPECT_EQ(Node().m_timeLastRead.GetTime(), clock.WallNow());
        } else {
            ExpectNothingStored();
        }
        // Checked outside the branches because a record that reads data must still leave the write
        // side alone.
        EXPECT_EQ(Node().m_strLastWriteData, "old write");
        EXPECT_TRUE(shell.sounds.empty()); // a record plays no sound
        EXPECT_TRUE(shell.refreshedPages.empty());
        EXPECT_EQ(Node().m_bResponse, 1);
    }
}

// A reply with no payload acknowledges the start and is not treated as a record cut short. A
// payload of one byte is already refused, as the next test shows.
TEST_F(ZelExtendedCrRepliesTest, TheStartAcknowledgementIsOneEntry) {
    Reset();
    Reply(0x9F);
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Extended Continuous Read Complete"});
    EXPECT_EQ(shell.rows.size(), 1u);
    ExpectNothingStored();
    EXPECT_EQ(Node().m_bResponse, 1);
}

// The "needs" figure is the total length from the start of the record up to the end of the field
// that does not fit. For the lock bytes that is 2 flag bytes, 2 + 1 for the data, 2 for the count
// and 65535 announced bytes: 65542. A data count of 0x0100 likewise gives 2 + 2 + 256 = 260.
TEST_F(ZelExtendedCrRepliesTest, RecordsThatRunPastTheReplyShowAndKeepNothing) {
    const struct {
        Bytes data;
        const char* detail;
    } cases[] = {
        {{0x01}, "Invalid Extended Continuous Read record received (operation flags: 1 bytes, needs 2)"},
        {Concat({{0x01, 0x00}, Bytes(7, 0x11)}),
         "Invalid Extended Continuous Read record received (tag ID: 9 bytes, needs 10)"},
        {{0x02, 0x00, 0x00}, "Invalid Extended Continuous Read record received (tag data: 3 bytes, needs 4)"},
        {{0x02, 0x00, 0x01, 0x00, 'A', 'B', 'C', 'D'},
         "Invalid Extended Continuous Read record received (tag data: 8 bytes, needs 260)"},
        {{0x06, 0x00, 0x00, 0x01, 'A', 0xFF, 0xFF, 0x00},
         "Invalid Extended Continuous Read record received (lock bytes: 8 bytes, needs 65542)"},
        {{0x22, 0x00, 0x00, 0x02, 'A', 'B'},
         "Invalid Extended Continuous Read record received (DSFID: 6 bytes, needs 7)"},
        {{0x48, 0x00, 0x01, 0x02},
         "Invalid Extended Continuous Read record received (tag size: 4 bytes, needs 5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        Reset();
        SoilPacketPool('Z'); // what an unchecked count would read instead
        app.m_bHexDisplay = 0;

        Reply(0x9F, c.data);

        EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{c.detail});
        EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
        // Fields that were complete before the broken one are dropped too. In the DSFID case the
        // data "AB" is whole, yet neither the node nor the demo window receives it.
        ExpectNothingStored();
        EXPECT_EQ(Node().m_bResponse, 1); // the frame still ends a wait
    }
}

// The value is read high byte first from however many bytes arrive, up to four: 00 01 02 gives 1 *
// 256 + 2 = 258. It is unsigned, so four 0xFF bytes print as 4294967295 and not as -1.
TEST_F(ZelExtendedCrRepliesTest, CountersReportTheirNewValue) {
    const struct {
        u8 opcode;
        Bytes data;
        const char* message;
        const char* tagData;
    } cases[] = {
        {0xD0, {0x00, 0x01, 0x02}, "Tag Increment Memory Complete. New Value=258", "00 01 02 "},
        {0xD0, {0x05}, "Tag Increment Memory Complete. New Value=5", "05 "},
        {0xD1,
         {0xFF, 0xFF, 0xFF, 0xFF},
         "Tag Decrement Memory Complete. New Value=4294967295",
         "FF FF FF FF "},
        {0xD1, {0x00, 0x00}, "Tag Decrement Memory Complete. New Value=0", "00 00 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Reset();
        app.m_bHexDisplay = 0; // the counter bytes are hexadecimal whatever the display mode

        Reply(c.opcode, c.data);

        auto responses = shell.RowsOfKind(LOG_RESPONSE);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].detail, c.message);
        EXPECT_EQ(responses[0].tagData, c.tagData);
        EXPECT_EQ(shell.rows.size(), 1u);
        // A counter change counts as a read and a write at once, so both texts, both counts and
        // both times move.
        EXPECT_EQ(Node().m_strLastReadData, c.tagData);
        EXPECT_EQ(Node().m_strLastWriteData, c.tagData);
        EXPECT_EQ(Node().m_nReadCount, 11u);
        EXPECT_EQ(Node().m_nWriteCount, 21u);
        EXPECT_EQ(Node().m_timeLastRead.GetTime(), clock.WallNow());
        EXPECT_EQ(Node().m_timeLastWrite.GetTime(), clock.WallNow());
        EXPECT_EQ(shell.demoText, std::vector<CString>{c.tagData});
        EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::TagRead});
        EXPECT_TRUE(shell.refreshedPages.empty());
        EXPECT_EQ(Node().m_bResponse, 1);
    }
}

// An empty reply has no value to report and is refused. Five bytes are accepted: 01 00 00 00 02
// loses its leading 01 in the number, which becomes 2, while the stored text keeps all five bytes.
TEST_F(ZelExtendedCrRepliesTest, CounterRepliesWithoutOrBeyondAValueSaySo) {
    Reset();
    Reply(0xD0);
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              std::vector<CString>{"Invalid Tag Increment Memory reply received (0 bytes, needs 1)"});
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
    ExpectNothingStored();
    EXPECT_TRUE(shell.sounds.empty());

    // More bytes than the value holds: every byte is shown, and the value is marked as cut.
    Reset();
    Reply(0xD1, {0x01, 0x00, 0x00, 0x00, 0x02});
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              std::vector<CString>{"Tag Decrement Memory Complete. New Value=2"});
    EXPECT_EQ(Node().m_strLastReadData, "01 00 00 00 02 ");
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              std::vector<CString>{"Tag Decrement Memory value has 5 bytes; New Value shows the last 4"});
}

// The two payload bytes appear in neither the message nor the node. Unlike the counter replies,
// this one leaves the read and write data alone and plays no sound.
TEST_F(ZelExtendedCrRepliesTest, TimestampWriteIsLoggedOnly) {
    Reset();
    Reply(0x92, {0x01, 0x02});
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Tag Write Timestamp Complete"});
    EXPECT_EQ(shell.rows.size(), 1u);
    ExpectNothingStored();
    EXPECT_TRUE(shell.sounds.empty());
    EXPECT_TRUE(shell.refreshedPages.empty());
    EXPECT_EQ(Node().m_bResponse, 1);
}

} // namespace
