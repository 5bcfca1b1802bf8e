/*
 * Sends replies to tag commands through a device's receiver and dispatcher and checks what they
 * leave behind: log rows, counters, last read and write values, the multitag list, sounds and page
 * refreshes. Most tests go through Reply, which frames an opcode with its data and has that packet
 * processed before it returns, so the checks can follow directly. The code under test reaches its
 * surroundings through global pointers, which the fixture sets before each test and clears
 * afterwards. Table tests start each case on a new device, while the others let state build up
 * over several replies.
 */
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

const std::vector<u8> kId8 = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
// IDs are printed without blanks, whereas hex data has a blank after each byte, as in "41 42 ".
// The expected texts below rely on that difference.
const char* const kId8Text = "0102030405060708";

// Takes the first vector by value, so appending never changes a shared constant such as kId8.
std::vector<u8> Join(std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Counts up from first, so a shifted or leftover byte shows in the expected text: Bytes(12, 0xE2)
// gives E2 to ED.
std::vector<u8> Bytes(std::size_t count, u8 first) {
    std::vector<u8> bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = u8(first + i);
    return bytes;
}

class ZelTagRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The globals point at members of this fixture, and gtest builds a new fixture for each
        // test, so they have to be set every time.
        SetAppState(&app);
        SetClock(&clock);
        // Sound and hex display are on by default here; a test that needs them off clears the flag
        // itself.
        app.m_bSoundOn = 1;
        app.m_bHexDisplay = 1;
        NewDevice();
    }
    // Runs before the fixture's members are destroyed, so no global is left pointing at a dead
    // object.
    void TearDown() override {
        g_pCurrentNode = nullptr;
        g_pCurrentDevice = nullptr;
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    // Gives a case a fresh node, list and counters. The old device dies at the assignment, so both
    // current pointers must be moved to the new one, and references obtained from Node() or List()
    // before the call are no longer valid. The app state and the clock carry over.
    void NewDevice() {
        device = std::make_unique<CDevice>();
        device->SetKind(2);
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &Node();
        // Comes last so that nothing recorded for an earlier case is counted in the next one.
        shell.Clear();
    }
    CNode& Node() { return device->m_aNodes[kControllerNodeAddress]; }
    MultitagList& List() { return Node().m_multitag; }

    // One reply through the real receiver and dispatcher.
    void Reply(u8 opcode, const std::vector<u8>& data = {}) {
        for (u8 byte : ZelFrameOf(opcode, data))
            device->m_connection.m_zel.ReceiveChar(byte);
        // Receiving the bytes and acting on them are separate steps; one call here matches the one
        // frame fed in above.
        device->m_connection.m_zel.ProcessNextPacket();
    }
    std::vector<LoggedRow> Responses() const { return shell.RowsOfKind(LOG_RESPONSE); }
    // The placeholder turns an absent row into a readable mismatch; calling back() on an empty
    // vector would be undefined.
    std::string LastTagData() const {
        auto rows = Responses();
        return rows.empty() ? std::string("<no response>") : rows.back().tagData.str();
    }
    // Gives each entry a distinct ID by putting its index into bytes 1 and 2: entry 7 becomes E0
    // 00 07 00 00 00 00 55. The count must fit both the array and the u8 it is stored in. No
    // result text is written, so the tests can tell later which entries received one.
    void FillList(int count) {
        for (int i = 0; i < count; ++i) {
            std::vector<u8> id = {0xE0, u8(i >> 8), u8(i), 0, 0, 0, 0, 0x55};
            std::copy(id.begin(), id.end(), List().m_aTagId[i]);
        }
        List().m_nCount = u8(count);
    }
    // Returns the full width of the entry, including the bytes after a shorter ID, so the tests
    // can check that those are zero.
    std::vector<u8> EntryId(int entry) const {
        const auto& id = device->m_aNodes[kControllerNodeAddress].m_multitag.m_aTagId[entry];
        return {id, id + kTagIdMaxLength};
    }

    CAppState app;
    // Starts above zero, so a time stamp taken from the clock differs from the 0 of one that was
    // never set.
    VirtualClock clock{1767225600};
    RecordingShell shell;
    // Declared last and therefore destroyed first, while the app state, clock and shell still
    // exist.
    std::unique_ptr<CDevice> device;
};

using NodeSetup = std::function<void(CNode&)>;
const NodeSetup kHf = [](CNode&) {};
// Sets only this bit and keeps the other options. With it, a 4-byte reply to 0x07 is a complete ID
// instead of being too short.
const NodeSetup kReducedUids = [](CNode& node) { node.m_config.m_nOptions2 |= kOption2ReducedUids; };

// One reply to a new device and the traces it should leave. As the counters start at zero, reads
// and writes are the totals after that single reply; writes also decides whether a last write time
// is expected.
struct TagReplyCase {
    const char* name;
    u8 opcode;
    std::vector<u8> data;
    NodeSetup setup;
    const char* detail; // nullptr: the reply writes no Response entry
    const char* tagData;
    int reads;
    int writes;
    bool sound;
    bool setsLastRead; // last read data, time and the demo window text
};

TEST_F(ZelTagRepliesTest, RepliesOfTheReadWriteFillAndSearchFamilies) {
    const std::string id8(kId8Text);
    // Replies with no data differ by opcode: 0x05 still counts a read, 0x07 leaves no row and no
    // sound, 0x0E leaves no row but sounds, and 0x0D and 0x0F log an acknowledgement that only
    // 0x0F sounds for. With reduced UIDs, 0x0E prints bytes 0 to 7 as the ID but starts the data
    // at byte 4, so 12 bytes give 8 data bytes and bytes 4 to 7 appear twice.
    const TagReplyCase cases[] = {
        {"fill", 0x04, {}, kHf, "Tag Fill Complete", "", 0, 1, true, false},
        {"write", 0x06, {0x00}, kHf, "Tag Write Complete", "", 0, 1, true, false},
        {"lock blocks by id", 0x91, {}, kHf, "Tag Lock Blocks By ID Complete", "", 0, 1, true, false},
        {"fill by id", 0x94, {}, kHf, "Tag Fill By ID Complete", "", 0, 1, true, false},
        {"write data by id", 0x96, {}, kHf, "Tag Write Data By ID Complete", "", 0, 1, true, false},
        {"set eas", 0xB0, {}, kHf, "Tag Set EAS Bit Complete", "", 0, 1, true, false},
        {"clear eas", 0xB1, {}, kHf, "Tag Clear EAS Bit Complete", "", 0, 1, true, false},
        {"lock eas", 0xB2, {}, kHf, "Tag Lock EAS Bit Complete", "", 0, 1, true, false},
        {"write afi", 0xB8, {}, kHf, "Tag Write AFI Complete", "", 0, 1, true, false},
        {"lock afi", 0xB9, {}, kHf, "Tag Lock AFI Complete", "", 0, 1, true, false},
        {"write dsfid", 0xBE, {}, kHf, "Tag Write DSFID Complete", "", 0, 1, true, false},
        {"lock dsfid", 0xBF, {}, kHf, "Tag Lock DSFID Complete", "", 0, 1, true, false},
        {"read", 0x05, {0x41, 0x42, 0x43, 0x00}, kHf, "Tag Read 4 Bytes", "41 42 43 00 ", 1, 0, true, true},
        {"read without data still counts", 0x05, {}, kHf, "Tag Read 0 Bytes", "", 1, 0, false, false},
        {"read all", 0x85, {0xDE, 0xAD}, kHf, "Tag Read 2 Bytes", "DE AD ", 1, 0, true, true},
        {"read data by id", 0x95, {0x7F}, kHf, "Tag Read 1 Bytes", "7F ", 1, 0, true, true},
        {"read tid by epc", 0x97, {0x10, 0x20}, kHf, "Tag Read 2 Bytes", "10 20 ", 1, 0, true, true},
        {"read id", 0x07, kId8, kHf, "Tag ID:0102030405060708 Found", kId8Text, 1, 0, true, true},
        {"read id with reduced uids",
         0x07,
         {0x0A, 0x0B, 0x0C, 0x0D},
         kReducedUids,
         "Tag ID:0A0B0C0D Found",
         "0A0B0C0D",
         1,
         0,
         true,
         true},
        {"read id without data is silent", 0x07, {}, kHf, nullptr, "", 0, 0, false, false},
        {"inventory", 0x87, kId8, kHf, "Tag ID:0102030405060708 Found", kId8Text, 1, 0, true, true},
        {"search shows an empty id", 0x08, kId8, kHf, "Tag ID: Found", "", 0, 0, true, false},
        {"continuous read acknowledged",
         0x0D,
         {},
         kHf,
         "Start/Stop Continuous Read Complete",
         "",
         0,
         0,
         false,
         false},
        {"continuous read of a tag", 0x0D, {0xAA, 0xBB}, kHf, "Tag Read 2 Bytes", "AA BB ", 1, 0, true, true},
        {"multitag continuous read", 0x8D, {0x01}, kHf, "Tag Read 1 Bytes", "01 ", 1, 0, true, true},
        {"id and data, id only", 0x0E, kId8, kHf, "Tag ID:0102030405060708 (Read 0 Bytes)",
         "0102030405060708 ", 1, 0, true, true},
        {"id and data, two data bytes", 0x0E, Join(kId8, {0xAA, 0xBB}), kHf,
         "Tag ID:0102030405060708 (Read 2 Bytes)", "0102030405060708AA BB ", 1, 0, true, true},
        {"id and data, reduced uids show bytes 4 to 7 twice", 0x0E, Bytes(12, 0x01), kReducedUids,
         "Tag ID:0102030405060708 (Read 8 Bytes)", "010203040506070805 06 07 08 09 0A 0B 0C ", 1, 0, true,
         true},
        {"id and data without data is silent but sounds", 0x0E, {}, kHf, nullptr, "", 0, 0, true, false},
        {"continuous id and data acknowledged",
         0x0F,
         {},
         kHf,
         "Start/Stop Continuous Read Complete",
         "",
         0,
         0,
         true,
         false},
        {"continuous id and data", 0x0F, Join(kId8, {0x31}), kHf, "Tag ID:0102030405060708 (Read 1 Bytes)",
         "010203040506070831 ", 1, 0, true, true},
        {"id and data all", 0x82, Join(kId8, {0x31}), kHf, "Tag ID:0102030405060708 (Read 1 Bytes)",
         "010203040506070831 ", 1, 0, true, true},
        {"id and data all without data is silent", 0x82, {}, kHf, nullptr, "", 0, 0, true, false},
        {"multitag continuous id and data acknowledged",
         0x8E,
         {},
         kHf,
         "Start/Stop Continuous Read Complete",
         "",
         0,
         0,
         true,
         false},
        {"lock blocks", 0x27, {0x01}, kHf, "Tag Lock Blocks Complete", "", 0, 0, false, false},
        {"block status keeps its trailing blank",
         0x29,
         {0x00, 0x01, 0xFF},
         kHf,
         "Tag Read 3 Status Bytes ",
         "00 01 FF ",
         0,
         0,
         false,
         false},
        {"block status by id", 0x90, {0x0F}, kHf, "Tag Read 1 Status Bytes ", "0F ", 0, 0, false, false},
    };

    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        NewDevice();
        // The demo window receives text only while it is open, so the demoText checks below depend
        // on this.
        shell.demoWindowOpen = true;
        test.setup(Node());
        // A marker value: if it survives, the reply left the last read data alone, which an empty
        // string could not prove.
        Node().m_strLastReadData = "old";

        Reply(test.opcode, test.data);

        auto rows = Responses();
        if (test.detail) {
            // Must be an ASSERT because rows[0] is read next. A failure here ends the whole test,
            // so later cases do not run.
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].detail.str(), test.detail);
            EXPECT_EQ(rows[0].tagData.str(), test.tagData);
            // The row keeps the complete frame as received, not just the data bytes.
            EXPECT_EQ(rows[0].raw, ZelFrameOf(test.opcode, test.data));
        } else {
            // Looks at rows of every kind, so a silent reply may not write a detail or error line
            // either.
            EXPECT_TRUE(shell.rows.empty());
        }
        EXPECT_EQ(Node().m_nReadCount, u32(test.reads));
        EXPECT_EQ(Node().m_nWriteCount, u32(test.writes));
        EXPECT_EQ(Node().m_timeLastWrite.GetTime(), test.writes ? clock.WallNow() : 0);
        // Compares the whole list, so a sound played twice fails as well.
        EXPECT_EQ(shell.sounds, test.sound ? std::vector<SoundId>{SoundId::TagRead} : std::vector<SoundId>{});
        if (test.setsLastRead) {
            EXPECT_EQ(Node().m_strLastReadData.str(), test.tagData);
            EXPECT_EQ(Node().m_timeLastRead.GetTime(), clock.WallNow());
            ASSERT_EQ(shell.demoText.size(), 1u);
            EXPECT_EQ(shell.demoText[0].str(), test.tagData);
        } else {
            EXPECT_EQ(Node().m_strLastReadData.str(), "old");
            EXPECT_EQ(Node().m_timeLastRead.GetTime(), 0);
            EXPECT_TRUE(shell.demoText.empty());
        }
        // Holds for silent replies too: the opcode is recorded and the command counts as answered.
        EXPECT_EQ(Node().m_nLastOpcode, test.opcode);
        EXPECT_EQ(Node().m_bResponse, 1);
    }
}

// Calls HandleTagReply directly with each possible opcode and looks only at its return value,
// which tells whether the opcode was claimed. Side effects pile up on the one device and are
// ignored.
TEST_F(ZelTagRepliesTest, ClaimsExactlyTheTagOperationOpcodes) {
    std::vector<int> claimed;
    CProtocolPacket packet;
    // An int, since a u8 would wrap from 255 to 0 and the loop would never end.
    for (int opcode = 0; opcode < 256; ++opcode) {
        packet.m_nOpcode = u8(opcode);
        ZelReply reply{packet, PacketData(packet), Node(), device.get(), CTime(), {}, u8(opcode), 8, {}};
        if (device->m_connection.m_zel.HandleTagReply(reply)) claimed.push_back(opcode);
    }
    // Has to stay in ascending order, because the loop collects the claimed opcodes that way.
    const std::vector<int> expected = {0x04, 0x05, 0x06, 0x07, 0x08, 0x0D, 0x0E, 0x0F, 0x27, 0x29,
                                       0x82, 0x85, 0x87, 0x8D, 0x8E, 0x90, 0x91, 0x94, 0x95, 0x96,
                                       0x97, 0xB0, 0xB1, 0xB2, 0xB8, 0xB9, 0xBE, 0xBF};
    EXPECT_EQ(claimed, expected);
}

TEST_F(ZelTagRepliesTest, SoundAndDemoWindowOnlyWhenEnabled) {
    app.m_bSoundOn = 0;
    shell.demoWindowOpen = false;
    Reply(0x05, {0x01});
    Reply(0x06);
    EXPECT_TRUE(shell.sounds.empty());
    EXPECT_TRUE(shell.demoText.empty());
    // Switching off the sound and closing the window affects only those outputs; the read is still
    // stored.
    EXPECT_EQ(Node().m_strLastReadData.str(), "01 ");
}

// Inventory does not look for an ID already in the list: kId8, other, kId8 gives three entries.
// The 0x82 replies tested further down do match by ID.
TEST_F(ZelTagRepliesTest, InventoryAppendsEveryReplyEvenDuplicates) {
    const std::vector<u8> other = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    Reply(0x87, kId8);
    Reply(0x87, other);
    Reply(0x87, kId8);

    ASSERT_EQ(List().m_nCount, 3);
    // An 8-byte ID is followed by four zero bytes in its 12-byte entry.
    EXPECT_EQ(EntryId(0), Join(kId8, {0, 0, 0, 0}));
    EXPECT_EQ(EntryId(1), Join(other, {0, 0, 0, 0}));
    EXPECT_EQ(EntryId(2), Join(kId8, {0, 0, 0, 0}));
    EXPECT_EQ(Node().m_nReadCount, 3u);
    EXPECT_EQ(shell.refreshedPages.size(), 3u);
}

// With no free entry the new ID is dropped from the list, but the reply is still logged and
// counted. The detail names A0 to A7, the first 8 of the 12 bytes sent.
TEST_F(ZelTagRepliesTest, InventoryIntoAFullListKeepsTheListAndStillLogs) {
    FillList(kMultitagEntries);
    const std::vector<u8> before = EntryId(kMultitagEntries - 1);

    Reply(0x87, Bytes(12, 0xA0));

    EXPECT_EQ(List().m_nCount, kMultitagEntries);
    EXPECT_EQ(EntryId(kMultitagEntries - 1), before);
    ASSERT_EQ(Responses().size(), 1u);
    EXPECT_EQ(Responses()[0].detail.str(), "Tag ID:A0A1A2A3A4A5A6A7 Found");
    EXPECT_EQ(Node().m_nReadCount, 1u);
}

// Traces two tags through four replies. kId8 takes entry 0 with "41 42 " and other takes entry 1
// with "43 "; the third reply changes entry 0 to "44 " and the 0x8E reply changes entry 1 to "45
// 46 ". The list stays at two entries while the read count reaches 4.
TEST_F(ZelTagRepliesTest, IdAndDataAllFilesTheResultUnderItsId) {
    const std::vector<u8> other = {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
    Reply(0x82, Join(kId8, {0x41, 0x42}));
    Reply(0x82, Join(other, {0x43}));
    Reply(0x82, Join(kId8, {0x44})); // same tag again: its result is replaced
    Reply(0x8E, Join(other, {0x45, 0x46}));

    ASSERT_EQ(List().m_nCount, 2);
    EXPECT_EQ(EntryId(0), Join(kId8, {0, 0, 0, 0}));
    EXPECT_EQ(EntryId(1), Join(other, {0, 0, 0, 0}));
    EXPECT_EQ(List().m_aReadResult[0].str(), "44 ");
    EXPECT_EQ(List().m_aReadResult[1].str(), "45 46 ");
    EXPECT_EQ(Node().m_nReadCount, 4u);
}

TEST_F(ZelTagRepliesTest, IdAndDataAllIntoAFullList) {
    FillList(kMultitagEntries);
    // Copied out of entry 7 so that the second reply matches it exactly. FillList's IDs begin with
    // E0, so the C0 to C7 tag sent first cannot match any of them.
    std::vector<u8> known(List().m_aTagId[7], List().m_aTagId[7] + 8);

    Reply(0x82, Join(Bytes(8, 0xC0), {0x41})); // new tag: no entry, no result text anywhere
    EXPECT_EQ(List().m_nCount, kMultitagEntries);
    for (int i = 0; i < kMultitagEntries; ++i)
        EXPECT_TRUE(List().m_aReadResult[i].IsEmpty()) << i;
    EXPECT_EQ(Responses().size(), 1u);

    Reply(0x82, Join(known, {0x42})); // a listed tag still gets its result
    EXPECT_EQ(List().m_aReadResult[7].str(), "42 ");
    EXPECT_EQ(List().m_nCount, kMultitagEntries);
}

// For a write the expected text is the node's last write data, as the reply carries none; for a
// read it is the reply's own data in hex.
struct TagIndexCase {
    const char* name;
    u8 opcode;
    std::vector<u8> data;
    bool writeResult; // else the read result
    const char* text;
};

TEST_F(ZelTagRepliesTest, ResultTextsGoToTheEntryInProgressOnlyWhenItExists) {
    const TagIndexCase cases[] = {
        {"write data by id", 0x96, {}, true, "pending write"},
        {"write", 0x06, {}, true, "pending write"},
        {"set eas", 0xB0, {}, true, "pending write"},
        {"read data by id", 0x95, {0x01, 0x02}, false, "01 02 "},
        {"read tid by epc", 0x97, {0x03}, false, "03 "},
        {"block status by id", 0x90, {0x0F, 0x00}, false, "0F 00 "},
    };
    struct Index {
        int count;
        u8 index;
        bool stored;
    };
    // A result is stored only if the index is below the count. The pairs cover the last valid
    // entry (3, 2), one past the end (3, 3), an empty list, a longer list's last entry (100, 99)
    // and an index far beyond the count (100, 200).
    const Index indexes[] = {{3, 2, true}, {3, 3, false}, {0, 0, false}, {100, 99, true}, {100, 200, false}};

    for (const auto& test : cases) {
        for (const auto& index : indexes) {
            SCOPED_TRACE(std::string(test.name) + " count " + std::to_string(index.count) + " index " +
                         std::to_string(index.index));
            NewDevice();
            FillList(index.count);
            Node().m_nTagIndex = index.index;
            // Set before the reply because this is the text the write cases must find in the
            // entry.
            Node().m_strLastWriteData = "pending write";

            Reply(test.opcode, test.data);

            const auto& results = test.writeResult ? List().m_aWriteResult : List().m_aReadResult;
            int filled = 0;
            // Goes over the whole array, not just the listed entries, so a text stored past the
            // count is noticed too.
            for (int entry = 0; entry < kMultitagEntries; ++entry)
                filled += !results[entry].IsEmpty();
            if (index.stored) {
                EXPECT_EQ(results[index.index].str(), test.text);
                EXPECT_EQ(filled, 1);
            } else {
                EXPECT_EQ(filled, 0);
            }
            // The reply is logged whether or not its result found an entry.
            EXPECT_EQ(Responses().size(), 1u);
        }
    }
}

// Both opcodes count as writes, but only 0x96 refreshes the node's pages. 0x06 goes first, while
// the list of refreshed pages is still empty.
TEST_F(ZelTagRepliesTest, WritesRefreshThePagesOnlyForTheirListedOpcodes) {
    Reply(0x06);
    EXPECT_TRUE(shell.refreshedPages.empty());
    Reply(0x96);
    EXPECT_EQ(shell.refreshedPages, std::vector<CNode*>{&Node()});
    EXPECT_EQ(Node().m_nWriteCount, 2u);
}

// With hex display off, 41 42 43 00 is shown as "ABC", without the zero byte. IDs and block status
// bytes stay in hex, so a 0x0E reply mixes both forms in one text.
TEST_F(ZelTagRepliesTest, AsciiDisplayRendersDataButNotIdsOrStatus) {
    app.m_bHexDisplay = 0;
    Reply(0x05, {0x41, 0x42, 0x43, 0x00});
    EXPECT_EQ(LastTagData(), "ABC");
    Reply(0x0E, Join(kId8, {0x48, 0x69}));
    EXPECT_EQ(LastTagData(), "0102030405060708Hi");
    Reply(0x07, kId8);
    EXPECT_EQ(LastTagData(), kId8Text);
    Reply(0x29, {0x41, 0x00});
    EXPECT_EQ(LastTagData(), "41 00 ");

    app.m_bHexDisplay = 1;
    Reply(0x05, {0x41, 0x42, 0x43, 0x00});
    EXPECT_EQ(LastTagData(), "41 42 43 00 ");
}

// On a UHF controller the 0x07 reply is treated as tag data: all 12 bytes go to the entry in
// progress, here entry 1, and no ID is appended, so the count stays at 2.
TEST_F(ZelTagRepliesTest, UhfTagReadTidIsHandledAsReadTidByEpc) {
    Node().m_config.m_nControllerType = kControllerTypeUhf;
    FillList(2);
    Node().m_nTagIndex = 1;

    Reply(0x07, Bytes(12, 0xE2));

    ASSERT_EQ(Responses().size(), 1u);
    EXPECT_EQ(Responses()[0].detail.str(), "Tag Read 12 Bytes");
    EXPECT_EQ(Responses()[0].tagData.str(), "E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED ");
    EXPECT_EQ(List().m_aReadResult[1].str(), "E2 E3 E4 E5 E6 E7 E8 E9 EA EB EC ED ");
    EXPECT_EQ(List().m_nCount, 2);
    EXPECT_EQ(shell.refreshedPages, std::vector<CNode*>{&Node()});
    // The node records the opcode that arrived, not the one it was handled as.
    EXPECT_EQ(Node().m_nLastOpcode, 0x07);
    EXPECT_EQ(Node().m_bResponse, 1);
}

// The reduced UIDs option overrides the UHF handling above, so the same 12 bytes are reported as a
// found ID, E2 to E9, and no page is refreshed.
TEST_F(ZelTagRepliesTest, UhfWithReducedUidsKeepsTagReadId) {
    Node().m_config.m_nControllerType = kControllerTypeUhf;
    Node().m_config.m_nOptions2 = kOption2ReducedUids;

    Reply(0x07, Bytes(12, 0xE2));

    ASSERT_EQ(Responses().size(), 1u);
    EXPECT_EQ(Responses()[0].detail.str(), "Tag ID:E2E3E4E5E6E7E8E9 Found");
    EXPECT_TRUE(shell.refreshedPages.empty());
}

TEST_F(ZelTagRepliesTest, ShortReplyAfterALongOneShowsNoStaleBytes) {
    // The queue returns to its first slot whenever it runs empty, so every reply here lands in the
    // pool packet that the longer one before it filled.
    Reply(0x05, Bytes(40, 0x30));

    // Two bytes after forty: only these two may show, although the packet's buffer held more a
    // moment ago.
    Reply(0x05, {0x41, 0x42});
    EXPECT_EQ(LastTagData(), "41 42 ");
    EXPECT_EQ(Node().m_strLastReadData.str(), "41 42 ");

    Reply(0x0E, Join(Bytes(20, 0x50), Bytes(20, 0x70)));
    // The ID takes 8 of the 9 bytes, so the data count must come out as 1 from this reply's
    // length, not from the 40 bytes before it.
    Reply(0x0E, Join(kId8, {0x01}));
    EXPECT_EQ(Responses().back().detail.str(), "Tag ID:0102030405060708 (Read 1 Bytes)");
    EXPECT_EQ(LastTagData(), "010203040506070801 ");

    Node().m_config.m_nOptions2 = kOption2ReducedUids; // 4-byte IDs
    Reply(0x87, Bytes(12, 0x90));
    Reply(0x87, {0x0A, 0x0B, 0x0C, 0x0D});
    ASSERT_EQ(List().m_nCount, 2);
    // The earlier 12-byte reply had 94 to 9B in these positions; they must be zero in the entry of
    // the 4-byte ID.
    EXPECT_EQ(EntryId(1), Join({0x0A, 0x0B, 0x0C, 0x0D}, std::vector<u8>(8, 0)));
}

// Some data but less than an ID is handled differently from no data: a detail line gives the
// received and required lengths, and there is no Response row, list entry, read count or sound.
TEST_F(ZelTagRepliesTest, RepliesTooShortForATagIdWriteADetailLine) {
    const std::vector<u8> threeBytes = {0x01, 0x02, 0x03};
    struct Case {
        u8 opcode;
        const char* detail;
    };
    const Case cases[] = {
        {0x07, "Invalid tag ID received (3 bytes, tag ID has 8)"},
        {0x87, "Invalid tag ID received (3 bytes, tag ID has 8)"},
        {0x0E, "Invalid tag ID and data received (3 bytes, tag ID has 8)"},
        {0x82, "Invalid tag ID and data received (3 bytes, tag ID has 8)"},
        {0x8E, "Invalid tag ID and data received (3 bytes, tag ID has 8)"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.opcode);
        NewDevice();
        Node().m_strLastReadData = "old";

        Reply(test.opcode, threeBytes);

        EXPECT_TRUE(Responses().empty());
        EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{test.detail});
        EXPECT_EQ(List().m_nCount, 0);
        EXPECT_EQ(Node().m_nReadCount, 0u);
        EXPECT_EQ(Node().m_strLastReadData.str(), "old");
        EXPECT_TRUE(shell.sounds.empty());
        EXPECT_EQ(Node().m_bResponse, 1); // the controller did answer
    }
}

} // namespace
