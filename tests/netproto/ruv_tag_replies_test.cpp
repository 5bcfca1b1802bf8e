// Network replies of the tag commands: the Response entry's message and tag data, the node's last
// read and write bookkeeping, the sounds, and the multi-tag list entries the replies fill.
#include "link/app_state.h"
#include "link/device.h"
#include "platform/clock.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kNode = 3;
// Eight bytes is the ID length that replies are held to here unless the controller is a UHF
// reader; a shorter one is reported as invalid.
const Bytes kId8 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
const std::string kId8Text = "0102030405060708";
// Planted as the last read before each case, so a reply that must not store a read can be seen to
// have left it alone.
constexpr const char* kOldRead = "earlier read";

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RuvTagRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppState(&app);
        // Read times come from this clock, so a test moves time itself and never waits.
        SetClock(&clock);
        app.m_bSoundOn = 1;
        app.m_bHexDisplay = 1;
        // The demo window has to count as open for the texts sent to it to be checked.
        shell.demoWindowOpen = true;
        gateway = std::make_unique<CDevice>();
        gateway->SetKind(17);
        g_pCurrentDevice = gateway.get();
        // The node that answers is also the one the pages show, so a case that turns it into a UHF
        // reader changes both the stored type and the wording at once.
        g_pCurrentNode = &Node();
        Node().m_strLastReadData = kOldRead;
    }
    // Only clears pointers, so it can run more than once and without a gateway; the table test
    // below relies on that.
    void TearDown() override {
        g_pCurrentNode = nullptr;
        g_pCurrentDevice = nullptr;
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    CNode& Node() { return gateway->m_aNodes[kNode]; }
    MultitagList& List() { return Node().m_multitag; }
    void Reply(u8 opcode, const Bytes& data = {}) {
        // Takes the path of received data: each byte goes through ReceiveChar, and one
        // ProcessNextPacket then dispatches the single packet they formed. Without that call
        // nothing would be logged or stored.
        for (u8 byte : RuvReplyOf(0xAA, opcode, kNode, data))
            gateway->m_connection.m_ruv.ReceiveChar(byte);
        gateway->m_connection.m_ruv.ProcessNextPacket();
    }
    std::vector<LoggedRow> Responses() const { return shell.RowsOfKind(LOG_RESPONSE); }
    void FillList(int count) {
        for (int i = 0; i < count; ++i) {
            // The index is part of the ID, so all entries differ: entry 5 is E0 00 05 00 00 00 00
            // 55. Only these 8 bytes are written; the rest of the entry keeps what it had.
            const Bytes id = {0xE0, u8(i >> 8), u8(i), 0, 0, 0, 0, 0x55};
            std::copy(id.begin(), id.end(), List().m_aTagId[i]);
        }
        List().m_nCount = u8(count);
    }
    Bytes EntryId(int entry) {
        // Returns the entry at its full size, padding included, so leftovers behind a short ID
        // show in a comparison.
        return Bytes(List().m_aTagId[entry], List().m_aTagId[entry] + kTagIdMaxLength);
    }
    int TagReadSounds() const {
        return int(std::count(shell.sounds.begin(), shell.sounds.end(), SoundId::TagRead));
    }

    CAppState app;
    VirtualClock clock{1767225600};
    RecordingShell shell;
    std::unique_ptr<CDevice> gateway;
};

using Setup = std::function<void(CAppState&, CNode&)>;
// Changes nothing: SetUp has already chosen hexadecimal display, and the fresh node is not set to
// the UHF type.
const Setup kHfHex = [](CAppState&, CNode&) {};
const Setup kAscii = [](CAppState& app, CNode&) { app.m_bHexDisplay = 0; };
const Setup kReducedUids = [](CAppState&, CNode& node) { node.m_config.m_nOptions2 |= kOption2ReducedUids; };
const Setup kUhfShown = [](CAppState& app, CNode& node) {
    app.m_bHexDisplay = 0; // the TID is hexadecimal whatever the mode
    node.m_config.m_nControllerType = kControllerTypeUhf;
};

struct TagCase {
    const char* name;
    u8 opcode;
    Bytes data;
    Setup setup;
    const char* detail; // nullptr: no Response entry
    std::string tagData;
    int reads;
    int writes;
    int sounds;
    bool setsLastRead; // last read, its time and the demo window
};

TEST_F(RuvTagRepliesTest, EachFamilyLogsStoresAndPlaysAsItShould) {
    // With reduced UIDs the data starts after 4 ID bytes while the ID is still shown with 8. Of
    // the 12 bytes 01 to 0C, the entry names 01 to 08 as the ID and lists 05 to 0C as 8 data
    // bytes, so the two overlap. Elsewhere the count is that of the reply's bytes: 41 42 43 00
    // reads "ABC" in ASCII but still counts as 4.
    const TagCase cases[] = {
        {"block status", 0x03, {0x00, 0x01}, kAscii, "Tag Read 2 Status Bytes ", "00 01 ", 0, 0, 0, false},
        {"block status by id, no bytes", 0xA0, {}, kHfHex, "Tag Read 0 Status Bytes ", "", 0, 0, 0, false},
        {"read, ascii", 0x05, {0x41, 0x42, 0x43, 0x00}, kAscii, "Tag Read 4 Bytes", "ABC", 1, 0, 1, true},
        {"read, hex",
         0x05,
         {0x41, 0x42, 0x43, 0x00},
         kHfHex,
         "Tag Read 4 Bytes",
         "41 42 43 00 ",
         1,
         0,
         1,
         true},
        {"read without data still counts", 0x05, {}, kHfHex, "Tag Read 0 Bytes", "", 1, 0, 0, false},
        {"read all", 0x95, {0xDE, 0xAD}, kHfHex, "Tag Read 2 Bytes", "DE AD ", 1, 0, 1, true},
        {"read tid by epc", 0xA7, {0x0A}, kHfHex, "Tag Read 1 Bytes", "0A ", 1, 0, 1, true},
        {"read id", 0x07, kId8, kAscii, "Tag ID:0102030405060708 Found", kId8Text, 1, 0, 1, true},
        {"read id without data", 0x07, {}, kHfHex, nullptr, "", 0, 0, 0, false},
        {"read tid of the uhf reader shown",
         0x07,
         {0xE2, 0x00, 0x34, 0x12},
         kUhfShown,
         "Tag Read 4 Bytes",
         "E2 00 34 12 ",
         1,
         0,
         1,
         true},
        {"search", 0x08, {}, kHfHex, "Tag Found", "", 0, 0, 1, false},
        {"continuous read acknowledged",
         0x0D,
         {},
         kHfHex,
         "Start/Stop Continuous Read Mode Complete",
         "",
         0,
         0,
         0,
         false},
        {"continuous read of a tag", 0x9D, {0x41}, kAscii, "Tag Read 1 Bytes", "A", 1, 0, 1, true},
        {"id and data", 0x0E, Join(kId8, {0x41, 0x42}), kHfHex, "Tag ID:0102030405060708 Read 2 Bytes",
         kId8Text + " 41 42 ", 1, 0, 1, true},
        {"id and no data", 0x0E, kId8, kHfHex, "Tag ID:0102030405060708 Found", kId8Text + " ", 1, 0, 1,
         true},
        {"id and data, reduced uids", 0x0E, Join(kId8, {0x09, 0x0A, 0x0B, 0x0C}), kReducedUids,
         "Tag ID:0102030405060708 Read 8 Bytes", kId8Text + " 05 06 07 08 09 0A 0B 0C ", 1, 0, 1, true},
        {"id and data without data plays only", 0x0E, {}, kHfHex, nullptr, "", 0, 0, 1, false},
        {"continuous id and data acknowledged",
         0x0F,
         {},
         kHfHex,
         "Start/Stop Continuous Read Complete",
         "",
         0,
         0,
         1,
         false},
        {"fill", 0x04, {}, kHfHex, "Tag Fill Complete", "", 0, 1, 1, false},
        {"write", 0x06, {}, kHfHex, "Tag Write Complete", "", 0, 1, 1, false},
        {"write data by id", 0xA6, {}, kHfHex, "Tag Write Data By ID Complete", "", 0, 1, 1, false},
        {"set eas", 0xB0, {}, kHfHex, "Tag Set EAS Bit Complete", "", 0, 1, 1, false},
        {"lock afi", 0xB9, {}, kHfHex, "Tag Lock AFI Complete", "", 0, 1, 1, false},
    };
    for (const TagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Runs on top of the SetUp GoogleTest has already done. The new gateway brings a new node,
        // so counters, options and controller type start afresh and the expected reads and writes
        // are totals, not differences.
        SetUp();
        shell.Clear();
        // Sounds and demo texts of the case before would otherwise count towards this one.
        shell.sounds.clear();
        shell.demoText.clear();
        c.setup(app, Node());
        // One second is the resolution of CTime, so a smaller step might not show in a stored
        // time.
        clock.AdvanceMs(1000);
        const CTime before = Node().m_timeLastRead;

        Reply(c.opcode, c.data);

        const auto responses = Responses();
        if (c.detail) {
            ASSERT_EQ(responses.size(), 1u);
            EXPECT_EQ(responses[0].detail.str(), c.detail);
            EXPECT_EQ(responses[0].tagData.str(), c.tagData);
            EXPECT_EQ(responses[0].node, "Node 3");
        } else {
            EXPECT_TRUE(responses.empty());
        }
        EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
        EXPECT_EQ(Node().m_nReadCount, u32(c.reads));
        EXPECT_EQ(Node().m_nWriteCount, u32(c.writes));
        EXPECT_EQ(TagReadSounds(), c.sounds);
        if (c.setsLastRead) {
            // The last read, the demo window and the log entry must all carry the same text, so
            // one expected string serves the three.
            EXPECT_EQ(Node().m_strLastReadData.str(), c.tagData);
            EXPECT_NE(Node().m_timeLastRead.GetTime(), before.GetTime());
            EXPECT_EQ(shell.demoText, std::vector<CString>{CString(c.tagData.c_str())});
        } else {
            EXPECT_EQ(Node().m_strLastReadData, kOldRead);
            EXPECT_TRUE(shell.demoText.empty());
        }
        // The device ends while the application state and the clock are still installed, then the
        // globals are cleared for the next round.
        gateway.reset();
        TearDown();
    }
}

TEST_F(RuvTagRepliesTest, ARepliedIdTooShortIsReportedAndShowsNoTag) {
    // Three bytes cannot hold an 8-byte ID. Both opcodes report that as a detail line and leave
    // the counter and the list untouched, instead of showing a partial tag.
    Reply(0x07, {0x01, 0x02, 0x03});
    Reply(0x0E, {0x01, 0x02, 0x03});
    EXPECT_TRUE(Responses().empty());
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              (std::vector<CString>{"Invalid tag ID received (3 bytes, tag ID has 8)",
                                    "Invalid tag ID and data received (3 bytes, tag ID has 8)"}));
    EXPECT_EQ(Node().m_nReadCount, 0u);
    EXPECT_EQ(List().m_nCount, 0);
}

TEST_F(RuvTagRepliesTest, InventoryAppendsEveryTagAsItCame) {
    const Bytes other = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    Reply(0x97, kId8);
    Reply(0x97, other);
    Reply(0x97, kId8);
    // The repeated ID is not merged: three replies make three entries. Each 8-byte ID is padded
    // with zeros to the 12 bytes of an entry.
    ASSERT_EQ(List().m_nCount, 3);
    EXPECT_EQ(EntryId(0), Join(kId8, {0, 0, 0, 0}));
    EXPECT_EQ(EntryId(1), Join(other, {0, 0, 0, 0}));
    EXPECT_EQ(EntryId(2), Join(kId8, {0, 0, 0, 0}));
    EXPECT_EQ(Node().m_nReadCount, 3u);
    EXPECT_EQ(Responses().back().detail, "Tag ID:0102030405060708 Found");
}

// The list has 100 entries of 12 bytes: a reply never writes past either.
TEST_F(RuvTagRepliesTest, InventoryKeepsToTheEntriesAndTheirSize) {
    // As a UHF reader's reply, all 14 bytes are accepted as an ID, which makes it longer than an
    // entry.
    Node().m_config.m_nControllerType = kControllerTypeUhf;
    Bytes longId(14);
    for (std::size_t i = 0; i < longId.size(); ++i)
        longId[i] = u8(0xA0 + i);
    Reply(0x97, longId);
    ASSERT_EQ(List().m_nCount, 1);
    EXPECT_EQ(EntryId(0), Bytes(longId.begin(), longId.begin() + 12));
    // The thirteenth byte, 0xAC, would land here if the copy ran on past the 12 bytes of entry 0.
    EXPECT_EQ(List().m_aTagId[1][0], 0);

    shell.Clear();
    FillList(kMultitagEntries);
    // Kept to show that the tag arriving at a full list does not overwrite the last entry either.
    const Bytes last = EntryId(kMultitagEntries - 1);
    Reply(0x97, Bytes(12, 0xC0));
    EXPECT_EQ(List().m_nCount, kMultitagEntries);
    EXPECT_EQ(EntryId(kMultitagEntries - 1), last);
    EXPECT_EQ(Responses().size(), 1u); // the tag is still reported
    EXPECT_EQ(
        shell.Details(LOG_DETAIL),
        std::vector<CString>{"Tag list full (100 entries): further tags of this command are not listed"});
}

TEST_F(RuvTagRepliesTest, IdAndDataOfAllTagsFilesTheResultUnderItsId) {
    const Bytes other = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    Reply(0x92, Join(kId8, {0x41, 0x42}));
    Reply(0x9E, Join(other, {0x43}));
    Reply(0x92, Join(kId8, {0x44})); // the same tag again replaces its result
    // These replies look their ID up before adding it, unlike the inventory above: three replies
    // give two entries, and the third one's 44 takes the place of 41 42.
    ASSERT_EQ(List().m_nCount, 2);
    EXPECT_EQ(List().m_aReadResult[0], "44 ");
    EXPECT_EQ(List().m_aReadResult[1], "43 ");

    FillList(kMultitagEntries);
    // This ID matches none of the 100 entries, so it would need a new one. The single detail line
    // expected also shows that the three replies before it logged none.
    Reply(0x92, Join(Bytes(8, 0xC0), {0x45}));
    EXPECT_EQ(List().m_nCount, kMultitagEntries);
    EXPECT_EQ(
        shell.Details(LOG_DETAIL),
        std::vector<CString>{"Tag list full (100 entries): further tags of this command are not listed"});
}

// The multi-tag page names the entry it works on before a by-ID command.
TEST_F(RuvTagRepliesTest, ByIdRepliesFillTheEntryThePageWorksOn) {
    FillList(3);
    Node().m_nTagIndex = 2;
    // A write reply carries no data, so the text filed as the entry's write result is taken from
    // here.
    Node().m_strLastWriteData = "write in progress";
    Reply(0xA5, {0x41, 0x42});
    Reply(0xA6);
    EXPECT_EQ(List().m_aReadResult[2], "41 42 ");
    EXPECT_EQ(List().m_aWriteResult[2], "write in progress");

    // An index past the list names no entry.
    Node().m_nTagIndex = 3;
    Reply(0xA5, {0x43});
    Reply(0xA4);
    // Walks all 100 slots, not just the 3 in use, because a result filed by a bad index would land
    // beyond the count.
    for (int i = 0; i < kMultitagEntries; ++i)
        if (i != 2) EXPECT_TRUE(List().m_aReadResult[i].IsEmpty() && List().m_aWriteResult[i].IsEmpty()) << i;
    // Both write replies count, the second one although it found no entry for its result.
    EXPECT_EQ(Node().m_nWriteCount, 2u);
}

} // namespace
