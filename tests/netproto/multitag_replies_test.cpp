// The multi-tag, EPC and inventory statistics replies of both engines: the direct replies of node
// record 1 and the network replies of a controller behind a gateway run the same steps, so each
// table runs on both.
#include "link/app_state.h"
#include "link/device.h"
#include "link/node.h"
#include "netproto/ruv_protocol.h"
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

// The engine under test, passed to the fixture as the test parameter. Direct feeds frames to the
// device's m_zel, Network to its m_ruv, and the choice also decides the device kind, the node
// record and the opcodes that a test sends.
enum class Engine { Direct, Network };

constexpr u8 kGatewayKind = 17;
// Node() indexes the device's records with this address and the network frames are built with it,
// so both must use the one constant: otherwise the replies would land in a record that the checks
// do not read.
constexpr u8 kNetworkNode = 3;
constexpr u8 kStatisticsOpcode = 0xFF;
const Bytes kId = {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78};
const char* const kIdText = "E004010012345678";
const char* const kPending = "Fill 0xAB";

// The first operand is taken by value, so a shared constant such as kId can be extended without
// being changed.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// count bytes first, first + 1, ...
Bytes Series(std::size_t count, u8 first) {
    Bytes bytes(count);
    // The cast wraps at 256, so a long series restarts at 0 after 0xFF.
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = u8(first + i);
    return bytes;
}

// An 8-byte ID that differs from every other n.
Bytes IdOf(int n) {
    // Only the low 16 bits of n are kept, high byte first, so the IDs differ for n from 0 to
    // 65535. IdOf(1000), for example, ends in 03 E8.
    return {0xE0, 0x04, 0x01, 0x00, 0x00, 0x00, u8(n >> 8), u8(n)};
}

// The 15 bytes of the long statistics form. As the expected log lines show, they are the tag
// count, the status, the mode, the tag limit 20, the elapsed time high byte first (0x1234 = 4660
// ms), 5 passes, last useful pass 4, 9 inventory commands, 3 collisions, 2 late collisions, 1
// framing error, 6 tags waking, 7 tags read and 2 written.
Bytes LongStatistics(u8 count, u8 mode) {
    return {count, 0, mode, 20, 0x12, 0x34, 5, 4, 9, 3, 2, 1, 6, 7, 2};
}

// Runs a check of the node's state at the moment each log entry is written.
class SpyShell : public RecordingShell {
public:
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        // The hook runs before the row is recorded, so it sees the node exactly as the reply
        // handler left it when it asked for the entry.
        if (onAddEntry) onAddEntry();
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
    }
    // Empty unless a test sets it. Clear() belongs to the base class and cannot reset it, so a
    // test whose lambda captures locals has to set it back to nullptr itself.
    std::function<void()> onAddEntry;
};

// Holds the application state, clock, shell and device that a reply works on. A test calls Reply()
// and then compares the node, its tag list and the recorded shell calls. Tables call NewDevice()
// for each case so that no count, text or list entry carries over from the case before.
class MultitagRepliesTest : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        SetAppState(&app);
        SetClock(&clock);
        // Sound and hex display are on for all tests here; the expected sounds and the data texts
        // such as "09 0A 0B 0C " hold for these settings.
        app.m_bSoundOn = 1;
        app.m_bHexDisplay = 1;
        NewDevice();
    }
    // The globals point at members of the fixture, which is destroyed after TearDown, so they are
    // cleared here while their targets still exist.
    void TearDown() override {
        g_pCurrentNode = nullptr;
        g_pCurrentDevice = nullptr;
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    bool Direct() const { return GetParam() == Engine::Direct; }
    void NewDevice() {
        // The assignment builds the new device first and then destroys the old one. Until the two
        // globals are set again below they point at the old device, and any CNode or list
        // reference that a test took earlier is no longer valid.
        device = std::make_unique<CDevice>();
        device->SetKind(Direct() ? 2 : kGatewayKind);
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &Node();
        // Cleared last, so that nothing recorded during the set-up or by an earlier case counts
        // towards the next checks.
        shell.Clear();
    }
    // Looked up anew on each call, so it follows a device replaced by NewDevice(). The index
    // depends on the engine, which lets the tests stay free of addresses.
    CNode& Node() { return device->m_aNodes[Direct() ? kControllerNodeAddress : kNetworkNode]; }
    MultitagList& List() { return Node().m_multitag; }

    // One reply through the engine's real receiver and dispatcher.
    void Reply(u8 opcode, const Bytes& data = {}) {
        // The bytes go in one at a time, as from a port, and then one packet is processed. All
        // effects of the reply can therefore be checked as soon as this returns, and several
        // replies need several calls.
        if (Direct()) {
            for (u8 byte : ZelFrameOf(opcode, data))
                device->m_connection.m_zel.ReceiveChar(byte);
            device->m_connection.m_zel.ProcessNextPacket();
        } else {
            for (u8 byte : RuvReplyOf(0xAA, opcode, kNetworkNode, data))
                device->m_connection.m_ruv.ReceiveChar(byte);
            device->m_connection.m_ruv.ProcessNextPacket();
        }
    }
    // Builds the frame with the same arguments as Reply(), so that the raw bytes of a log entry
    // can be compared with the whole frame and not just with its data. A change to the frame
    // arguments in one has to be made in the other.
    Bytes FrameOf(u8 opcode, const Bytes& data) const {
        return Direct() ? ZelFrameOf(opcode, data) : RuvReplyOf(0xAA, opcode, kNetworkNode, data);
    }
    // Returns a copy, so rows kept by a test do not change when later replies are logged.
    std::vector<LoggedRow> Responses() const { return shell.RowsOfKind(LOG_RESPONSE); }
    // Converted to standard strings so that one comparison covers the number, the order and the
    // wording of the entries, and a failure prints them.
    std::vector<std::string> Texts(u8 kind) const {
        std::vector<std::string> texts;
        for (const CString& text : shell.Details(kind))
            texts.push_back(text.str());
        return texts;
    }
    Bytes EntryId(int entry) {
        // Takes the full width of the ID field whatever the length of the stored ID. An 8-byte ID
        // is thus expected with four zero bytes after it, which shows whether the rest of the
        // field was cleared.
        const u8* id = List().m_aTagId[entry];
        return {id, id + kTagIdMaxLength};
    }
    // Entries that an earlier command left: IDs and both result texts.
    void Prefill(int count) {
        for (int i = 0; i < count; ++i) {
            // The ID fills all 12 bytes and ends in 0xEE, so a new 8-byte ID that is copied over
            // it without clearing the tail shows up in EntryId(). The numbers start at 1000 to
            // stay apart from the small ones that the tests send.
            Bytes id = Join(IdOf(1000 + i), {0xEE, 0xEE, 0xEE, 0xEE});
            std::copy(id.begin(), id.end(), List().m_aTagId[i]);
            List().m_aReadResult[i] = "stale read";
            List().m_aWriteResult[i] = "stale write";
        }
        // There is no bounds check here: count must not exceed kMultitagEntries.
        List().m_nCount = u8(count);
    }

    CAppState app;
    VirtualClock clock{1767225600};
    SpyShell shell;
    std::unique_ptr<CDevice> device;
};

// The returned word becomes the last part of each test name, so a failure tells which engine it
// concerns. GoogleTest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Engines, MultitagRepliesTest, ::testing::Values(Engine::Direct, Engine::Network),
                         [](const ::testing::TestParamInfo<Engine>& info) {
                             return info.param == Engine::Direct ? "Direct" : "Network";
                         });

struct WriteAllCase {
    const char* name;
    u8 directOpcode;
    u8 networkOpcode;
    const char* operation;
    // Whether the network engine refreshes the page after each tag. The direct engine does so for
    // all of these commands, so it needs no column of its own.
    bool networkRefresh;
};

// The page empties the list and sets its pending text; three tags answer, one of them twice, and
// the statistics end the command.
TEST_P(MultitagRepliesTest, PerTagWriteRepliesAppendAnEntryEachWithThePendingText) {
    // The first three commands have a network opcode 0x10 above the direct one; the others use the
    // same opcode in both engines. Lock blocks is the one command here that does not refresh the
    // page behind a gateway.
    const WriteAllCase cases[] = {
        {"lock blocks all", 0x81, 0x91, "Lock Blocks", false},
        {"fill all", 0x84, 0x94, "Fill", true},
        {"write all", 0x86, 0x96, "Write", true},
        {"set eas all", 0xB4, 0xB4, "Set EAS", true},
        {"clear eas all", 0xB5, 0xB5, "Clear EAS", true},
        {"lock eas all", 0xB6, 0xB6, "Lock EAS", true},
        {"write afi all", 0xBA, 0xBA, "Write AFI", true},
        {"lock afi all", 0xBB, 0xBB, "Lock AFI", true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        NewDevice();
        // Filling five entries and then setting the count to 0 leaves old IDs and texts beyond the
        // end of the list. An appended entry has to overwrite all of them, or the "stale read"
        // text would reappear in it.
        Prefill(5);
        List().m_nCount = 0;
        Node().m_strLastWriteData = kPending;
        const u8 opcode = Direct() ? test.directOpcode : test.networkOpcode;

        Reply(opcode, IdOf(1));
        Reply(opcode, IdOf(2));
        Reply(opcode, IdOf(1));
        // The flag stays 0 while tags are answering; the statistics reply sets it, as checked
        // further down.
        EXPECT_EQ(Node().m_bTagNotFound, 0);
        Reply(kStatisticsOpcode, LongStatistics(3, 0));

        const std::string op = test.operation;
        EXPECT_EQ(
            Texts(LOG_RESPONSE),
            (std::vector<std::string>{"Tag ID:E004010000000001 " + op + " Complete",
                                      "Tag ID:E004010000000002 " + op + " Complete",
                                      "Tag ID:E004010000000001 " + op + " Complete", "Number of Tags: 3"}));
        EXPECT_EQ(Responses()[0].tagData.str(), "E004010000000001");
        EXPECT_EQ(Responses()[0].raw, FrameOf(opcode, IdOf(1)));
        // The repeated tag gets an entry of its own: entries are appended in order of arrival and
        // not merged by ID, so the list holds tags 1, 2 and 1.
        ASSERT_EQ(List().m_nCount, 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(EntryId(i), Join(IdOf(i == 1 ? 2 : 1), {0, 0, 0, 0})) << i;
            EXPECT_EQ(List().m_aWriteResult[i].str(), kPending) << i;
            EXPECT_TRUE(List().m_aReadResult[i].IsEmpty()) << i; // nothing of the earlier command
        }
        // Counted once per tag reply. The "tags written" number inside the statistics (2) is not
        // added, otherwise this would be 5.
        EXPECT_EQ(Node().m_nWriteCount, 3u);
        EXPECT_EQ(Node().m_nReadCount, 0u);
        EXPECT_EQ(Node().m_timeLastWrite.GetTime(), clock.WallNow());
        EXPECT_EQ(Node().m_bTagNotFound, 1);
        // One sound for each tag, then a different one for the statistics that end the command.
        EXPECT_EQ(shell.sounds, (std::vector<SoundId>{SoundId::TagRead, SoundId::TagRead, SoundId::TagRead,
                                                      SoundId::Wave246}));
        const bool refresh = Direct() || test.networkRefresh;
        // The three refreshes come from the three tag replies; the statistics reply adds none.
        EXPECT_EQ(shell.refreshedPages.size(), refresh ? 3u : 0u);
        EXPECT_TRUE(shell.Details(LOG_DETAIL).empty());
    }
}

using NodeSetup = std::function<void(CNode&)>;
// Leaves the node as NewDevice() made it, so the cases that use it run with the record's default
// controller type and 8-byte IDs.
const NodeSetup kHf = [](CNode&) {};
// Sets just the one option bit and keeps the others. The list then stores 4-byte IDs, although the
// log text still shows eight bytes as the ID.
const NodeSetup kReducedUids = [](CNode& node) { node.m_config.m_nOptions2 |= kOption2ReducedUids; };
const NodeSetup kUhf = [](CNode& node) { node.m_config.m_nControllerType = kControllerTypeUhf; };

// One reply and everything it may leave behind: the log entry, the list entry, the last read and
// the sounds. Fields that do not apply hold an empty value, with nullptr in lastRead meaning that
// no read is counted.
struct ReadCase {
    const char* name;
    u8 directOpcode;
    u8 networkOpcode;
    Bytes data;
    NodeSetup setup;
    std::string message;        // the Response entry
    std::string networkMessage; // behind a gateway, when the command's name differs there
    const char* tagData;
    int entries;            // list entries after the reply (the list starts empty)
    Bytes entryId;          // of entry 0
    const char* readResult; // of entry 0, or of the page's entry when the reply adds none
    const char* lastRead;   // nullptr: unchanged, and no read counted
    std::vector<SoundId> sounds;
};

TEST_P(MultitagRepliesTest, ReadRepliesOfBothEngines) {
    const Bytes epcBytes = {0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01};
    const char* const epcText = "300000000000000000000001";
    const std::string read = std::string("Tag Read EPC Complete ") + epcText;
    const std::string inventory = std::string("EPC Inventory Complete ") + epcText;
    const std::string inventoryAll = std::string("Tag Read EPC ALL Complete ") + epcText;
    // The block status text takes the first 8 bytes as the ID and the rest as status: 8 bytes give
    // "Read 0", 12 bytes give "Read 4". With reduced UIDs the entry's ID is just the first 4
    // bytes, but the status still starts at byte 8. A tag that left is logged without an entry or
    // a read. An EPC read sets the last read but adds no entry, while an inventory reply does both
    // and drops what follows its 12th byte.
    const ReadCase cases[] = {
        {"block status all of 8 bytes",
         0x80,
         0x90,
         kId,
         kHf,
         "Tag ID:E004010012345678 (Read 0 Status Bytes) ",
         "",
         "E004010012345678 ",
         1,
         Join(kId, {0, 0, 0, 0}),
         "",
         "Tag ID:E004010012345678 (Read 0 Status Bytes) ",
         {SoundId::TagRead}},
        {"block status all with 4-byte ids",
         0x80,
         0x90,
         Series(12, 0x01),
         kReducedUids,
         "Tag ID:0102030405060708 (Read 4 Status Bytes) ",
         "",
         "0102030405060708 09 0A 0B 0C ",
         1,
         Join({1, 2, 3, 4}, Bytes(8, 0)),
         "09 0A 0B 0C ",
         "Tag ID:0102030405060708 (Read 4 Status Bytes) ",
         {SoundId::TagRead}},
        {"tag left",
         0x8F,
         0x9F,
         kId,
         kHf,
         "Tag ID:E004010012345678 Left",
         "",
         kIdText,
         0,
         Bytes(12, 0),
         "",
         nullptr,
         {SoundId::Wave247}},
        {"eas alarm all",
         0xB7,
         0xB7,
         kId,
         kHf,
         "Tag ID:E004010012345678 Eas Alarm!",
         "",
         kIdText,
         1,
         Join(kId, {0, 0, 0, 0}),
         "Tag EAS Alarm!",
         "Tag EAS Alarm!",
         {SoundId::Wave249}},
        {"epc read",
         0xC2,
         0xC2,
         epcBytes,
         kUhf,
         read,
         "",
         epcText,
         0,
         Bytes(12, 0),
         "",
         epcText,
         {SoundId::TagRead}},
        {"epc inventory",
         0xC4,
         0xC4,
         epcBytes,
         kUhf,
         inventory,
         inventoryAll,
         epcText,
         1,
         epcBytes,
         "",
         epcText,
         {SoundId::TagRead}},
        {"epc inventory of 14 bytes keeps 12",
         0xC4,
         0xC4,
         Join(epcBytes, {0xAA, 0xBB}),
         kUhf,
         inventory,
         inventoryAll,
         epcText,
         1,
         epcBytes,
         "",
         epcText,
         {SoundId::TagRead}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        NewDevice();
        shell.demoWindowOpen = true;
        // Has to come before the reply, because the node's options and controller type decide how
        // the data bytes are split.
        test.setup(Node());
        // A value that no reply produces, so that "left unchanged" can be told from "cleared".
        Node().m_strLastReadData = "old";
        const u8 opcode = Direct() ? test.directOpcode : test.networkOpcode;

        Reply(opcode, test.data);

        auto rows = Responses();
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].detail.str(),
                  Direct() || test.networkMessage.empty() ? test.message : test.networkMessage);
        EXPECT_EQ(rows[0].tagData.str(), test.tagData);
        EXPECT_EQ(List().m_nCount, test.entries);
        // Also checked when no entry was added: the list of a new device holds zero bytes, so an
        // ID written without raising the count would be noticed.
        EXPECT_EQ(EntryId(0), test.entryId);
        EXPECT_EQ(List().m_aReadResult[0].str(), test.readResult);
        if (test.lastRead) {
            EXPECT_EQ(Node().m_strLastReadData.str(), test.lastRead);
            EXPECT_EQ(Node().m_nReadCount, 1u);
            EXPECT_EQ(Node().m_timeLastRead.GetTime(), clock.WallNow());
        } else {
            EXPECT_EQ(Node().m_strLastReadData.str(), "old");
            EXPECT_EQ(Node().m_nReadCount, 0u);
        }
        EXPECT_EQ(shell.sounds, test.sounds);
        EXPECT_TRUE(shell.Details(LOG_DETAIL).empty());
        EXPECT_EQ(Node().m_nWriteCount, 0u);
    }
}

TEST_P(MultitagRepliesTest, EpcTextsReachTheDemoWindowAndEveryInventoryReplyAddsAnEntry) {
    shell.demoWindowOpen = true;
    Node().m_config.m_nControllerType = kControllerTypeUhf;
    // The third EPC repeats the first, to show that inventory replies are not merged either.
    const Bytes epcs[] = {Series(12, 0x10), Series(12, 0x20), Series(12, 0x10)};
    for (const Bytes& epc : epcs)
        Reply(0xC4, epc);
    // The two-byte form: a count of 3 and status 0. The count matches the entries already
    // appended, so the list keeps its length.
    Reply(kStatisticsOpcode, {3, 0});

    ASSERT_EQ(List().m_nCount, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(EntryId(i), epcs[i]);
    EXPECT_EQ(Node().m_nReadCount, 3u);
    EXPECT_EQ(shell.demoText.size(), 3u);
    // Series(12, 0x20) runs from 20 to 2B; the demo window gets it without spaces, unlike the
    // texts of other data bytes.
    EXPECT_EQ(shell.demoText[1].str(), "202122232425262728292A2B");
    EXPECT_EQ(shell.refreshedPages.size(), 3u); // an EPC inventory reply refreshes in both protocols
}

TEST_P(MultitagRepliesTest, AnEasAlarmOfOneTagGoesToThePagesEntry) {
    Prefill(3);
    Node().m_nTagIndex = 1;
    // This reply carries no ID, so the entry to change comes from m_nTagIndex, the tag chosen on
    // the page.
    Reply(0xB3);
    EXPECT_EQ(List().m_aReadResult[1].str(), "Tag EAS Alarm!");
    EXPECT_EQ(List().m_aReadResult[0].str(), "stale read");
    EXPECT_EQ(Node().m_strLastReadData.str(), "Tag EAS Alarm!");
    EXPECT_EQ(Node().m_nReadCount, 1u);
    EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::Wave249});

    // With three entries the valid indexes are 0 to 2, so 3 is the first one outside. The alarm is
    // still counted as a read, but entry 3 keeps its empty text and the list does not grow.
    Node().m_nTagIndex = 3; // beyond the list: no entry to change
    Reply(0xB3);
    EXPECT_EQ(List().m_nCount, 3);
    EXPECT_TRUE(List().m_aReadResult[3].IsEmpty());
    EXPECT_EQ(Node().m_nReadCount, 2u);
}

TEST_P(MultitagRepliesTest, TagWriteEpcCountsAWriteButKeepsThePendingText) {
    Node().m_config.m_nControllerType = kControllerTypeUhf;
    Node().m_strLastWriteData = "pending";
    Reply(0xC3);
    EXPECT_EQ(Texts(LOG_RESPONSE), std::vector<std::string>{"Tag Write EPC Complete"});
    EXPECT_EQ(Node().m_nWriteCount, 1u);
    EXPECT_EQ(Node().m_timeLastWrite.GetTime(), clock.WallNow());
    // Unlike a counter reply, this one brings no data that could replace the text, so what the
    // page set before the command stays.
    EXPECT_EQ(Node().m_strLastWriteData.str(), "pending");
    EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::TagRead});
    EXPECT_TRUE(shell.refreshedPages.empty());
}

// Holds no expected values, since all cases must end the same way: a Detail line and an untouched
// node.
struct ShortCase {
    const char* name;
    u8 directOpcode;
    u8 networkOpcode;
    Bytes data;
    NodeSetup setup;
};

// A reply that lacks bytes its steps read names no tag: one Detail line, no entry, no count, no
// sound, and the controller still counts as having answered.
TEST_P(MultitagRepliesTest, ShortRepliesWriteADetailLineAndStoreNothing) {
    // Each case stops just where a step still needs bytes. A UHF tag needs a 12-byte EPC, so 8
    // bytes are too few there. Block status needs 8 bytes even when only 4 are stored as the ID.
    // In an information reply the flags are at index 9, so 9 bytes end right before them; flags
    // 0x07 announce a DSFID, an AFI and two size bytes, 14 bytes in all, and the last case holds
    // 13.
    const ShortCase cases[] = {
        {"fill all without a whole id", 0x84, 0x94, {0x01, 0x02, 0x03}, kHf},
        {"lock eas all without data", 0xB6, 0xB6, {}, kHf},
        {"write all of a uhf tag with 8 bytes", 0x86, 0x96, kId, kUhf},
        {"block status all of 7 bytes", 0x80, 0x90, Series(7, 1), kReducedUids},
        {"tag left without a whole id", 0x8F, 0x9F, {0xE0, 0x04}, kHf},
        {"eas alarm all without a whole id", 0xB7, 0xB7, Series(7, 1), kHf},
        {"info without its flags byte", 0xBD, 0xBD, Series(9, 1), kHf},
        {"info whose flags announce more than it holds", 0xBC, 0xBC,
         Join(Series(9, 1), {0x07, 0x00, 0x00, 0x1B}), kHf},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        NewDevice();
        test.setup(Node());
        // Gives a wrong step something to spoil: two entries with known texts, and index 0 as the
        // page's entry. A reply that appended an entry or wrote to the page's entry would change
        // one of the values checked below.
        Prefill(2);
        Node().m_nTagIndex = 0;
        Node().m_strLastReadData = "old";

        Reply(Direct() ? test.directOpcode : test.networkOpcode, test.data);

        EXPECT_TRUE(Responses().empty());
        ASSERT_EQ(shell.Details(LOG_DETAIL).size(), 1u);
        // Only the common start is compared, because the rest of the line names the command and
        // the byte counts.
        EXPECT_EQ(shell.Details(LOG_DETAIL)[0].Left(11).str(), "Incomplete ");
        EXPECT_EQ(List().m_nCount, 2);
        EXPECT_EQ(List().m_aReadResult[0].str(), "stale read");
        EXPECT_EQ(List().m_aWriteResult[0].str(), "stale write");
        EXPECT_EQ(Node().m_nReadCount + Node().m_nWriteCount, 0u);
        EXPECT_EQ(Node().m_strLastReadData.str(), "old");
        EXPECT_TRUE(shell.sounds.empty());
        // Even an incomplete reply proves that the controller is there, so it must not be taken
        // for a timeout.
        EXPECT_EQ(Node().m_bResponse, 1);
    }
}

// An EPC needs its 12 bytes: a shorter one is logged with an empty EPC, but it is not the last read
// and no list entry is made of it.
TEST_P(MultitagRepliesTest, AnEpcOfElevenBytesIsLoggedButNotStored) {
    Node().m_config.m_nControllerType = kControllerTypeUhf;
    // Both opcodes run on the same node, so the counts checked at the end must still be 0 after
    // the second one.
    for (u8 opcode : {0xC2, 0xC4}) {
        SCOPED_TRACE(opcode);
        shell.Clear();
        Node().m_strLastReadData = "old";
        Reply(opcode, Series(11, 0x30));
        ASSERT_EQ(Responses().size(), 1u);
        // The text ends in a blank because the EPC that would follow it is empty. The entry itself
        // is still written, unlike for the short replies above.
        EXPECT_EQ(Responses()[0].detail.Right(10).str(), " Complete ");
        EXPECT_TRUE(Responses()[0].tagData.IsEmpty());
        EXPECT_EQ(Texts(LOG_DETAIL),
                  std::vector<std::string>{"Incomplete EPC (11 bytes, needs 12): nothing stored"});
        EXPECT_EQ(List().m_nCount, 0);
        EXPECT_EQ(Node().m_strLastReadData.str(), "old");
        EXPECT_EQ(Node().m_nReadCount, 0u);
        EXPECT_TRUE(shell.sounds.empty());
    }
}

// The list holds 100 entries: the 101st tag and those after it add nothing, and say so once per
// command; the next command, after the page has emptied the list, says so again.
TEST_P(MultitagRepliesTest, AFullListAddsNothingAndSaysSoOncePerCommand) {
    const std::string full = "Tag list full (100 entries): further tags of this command are not listed";
    Node().m_strLastWriteData = kPending;
    for (int command = 0; command < 2; ++command) {
        SCOPED_TRACE(command);
        shell.Clear();
        List().m_nCount = 0; // the page empties the list before each command
        // Tags 0 to 99 fill the list; 100, 101 and 102 find it full and together cause one Detail
        // line.
        for (int tag = 0; tag < 103; ++tag)
            Reply(Direct() ? 0x84 : 0x94, IdOf(tag));
        // The count 103 is above the limit as well, which gives the second Detail line; the
        // summary then shows 100, the length of the list, and not the reported 103.
        Reply(kStatisticsOpcode, LongStatistics(103, 1));

        EXPECT_EQ(Texts(LOG_DETAIL),
                  (std::vector<std::string>{full, "Tag count 103 exceeds the tag list (100 entries)"}));
        // 103 tag entries and the one for the statistics.
        EXPECT_EQ(Responses().size(), 104u); // every tag is still logged
        ASSERT_EQ(List().m_nCount, kMultitagEntries);
        EXPECT_EQ(EntryId(99), Join(IdOf(99), {0, 0, 0, 0}));
        EXPECT_EQ(List().m_aWriteResult[99].str(), kPending);
        // Writes are counted even for tags that were not listed, and clearing the shell or the
        // list does not reset the counter: 103 after the first command, 206 after the second.
        EXPECT_EQ(Node().m_nWriteCount, 103u * (command + 1));
        EXPECT_EQ(shell.RowsOfKind(0).front().detail.str(),
                  "# Tags Found: 100,  Tags Read: 7,  Tags Written: 2,  Elapsed Time: 4660ms");
    }
}

// The boundary beside the test above: exactly 100 tags and a reported count of 100 must not bring
// up either of the two warnings.
TEST_P(MultitagRepliesTest, AHundredTagsFillTheListWithoutAWord) {
    for (int tag = 0; tag < kMultitagEntries; ++tag)
        Reply(0xB7, IdOf(tag));
    Reply(kStatisticsOpcode, LongStatistics(100, 0));
    EXPECT_EQ(List().m_nCount, kMultitagEntries);
    EXPECT_TRUE(shell.Details(LOG_DETAIL).empty());
    EXPECT_EQ(List().m_aReadResult[99].str(), "Tag EAS Alarm!");
}

struct StatisticsCase {
    const char* name;
    Bytes data;
    // The entries of kind 0 that follow from the data, in order; empty when the reply gives
    // nothing more to say than the count.
    std::vector<std::string> miscLines;
};

TEST_P(MultitagRepliesTest, InventoryStatisticsInTheirShortAndLongForms) {
    // Two bytes are the count and a status, and the status is logged only when it is not 0. From
    // 15 bytes on the reply is read as the long form, where mode 1 is shown as "16-Slot" and mode
    // 0 as "Single Slot".
    const StatisticsCase cases[] = {
        {"short form with a status", {0x00, 0x05}, {"Status Code: 05"}},
        {"short form without a status", {0x00, 0x00}, {}},
        {"long form, 16-slot",
         LongStatistics(7, 1),
         {"# Tags Found: 7,  Tags Read: 7,  Tags Written: 2,  Elapsed Time: 4660ms",
          "# Anticollision mode: 16-Slot,  Tag Limit: 20,  Passes: 5,  Last Useful Pass #: 4",
          "# Inv commands: 9,  Collisions: 3,  Late Collisions: 2,  Framing Errs: 1,  Tags Waking:6"}},
        {"long form, single slot, bytes after 15 ignored",
         Join(LongStatistics(7, 0), {0xFF, 0xFF, 0xFF}),
         {"# Tags Found: 7,  Tags Read: 7,  Tags Written: 2,  Elapsed Time: 4660ms",
          "# Anticollision mode: Single Slot,  Tag Limit: 20,  Passes: 5,  Last Useful Pass #: 4",
          "# Inv commands: 9,  Collisions: 3,  Late Collisions: 2,  Framing Errs: 1,  Tags Waking:6"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        NewDevice();
        Reply(kStatisticsOpcode, test.data);
        EXPECT_EQ(Texts(LOG_RESPONSE),
                  std::vector<std::string>{"Number of Tags: " + std::to_string(test.data[0])});
        EXPECT_EQ(Texts(0), test.miscLines);
        // The reported count becomes the length of the list even though no tag reply came before
        // it, so 7 reported tags give a length of 7 here.
        EXPECT_EQ(List().m_nCount, test.data[0]);
        EXPECT_EQ(Node().m_bTagNotFound, 1);
        EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::Wave246});
        EXPECT_TRUE(shell.refreshedPages.empty());
        // Bytes 4 and 5 exist only in the long form; after a short reply the time keeps the 0 of
        // the new device.
        EXPECT_EQ(List().m_wElapsedMs, test.data.size() >= 15 ? 0x1234 : 0);
    }
}

// Directly the information replies fill the list; the UHF configuration replies are the direct
// engine's.
class DirectOnlyRepliesTest : public MultitagRepliesTest {};
// A TEST_P runs only for the suite it names, so the tests of the base fixture are not repeated
// here.
INSTANTIATE_TEST_SUITE_P(Direct, DirectOnlyRepliesTest, ::testing::Values(Engine::Direct));

TEST_P(DirectOnlyRepliesTest, TagInformationFillsTheList) {
    shell.demoWindowOpen = true;
    Prefill(2);
    Node().m_nTagIndex = 1;
    // 0xBC answers for the tag chosen on the page: the three bytes after the ID go to entry 1 as
    // hex text, the list keeps its length and no read is counted.
    Reply(0xBC, Join(kId, {0x00, 0x00, 0x41}));
    EXPECT_EQ(Texts(LOG_RESPONSE), std::vector<std::string>{"Tag ID:E004010012345678 Info: "});
    EXPECT_EQ(Responses()[0].tagData.str(), kIdText);
    EXPECT_EQ(List().m_aReadResult[1].str(), "00 00 41 ");
    EXPECT_EQ(List().m_nCount, 2);
    EXPECT_EQ(Node().m_nReadCount, 0u);
    EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::TagRead});

    shell.Clear();
    List().m_nCount = 0;
    // After the ID come one byte, the flags 0x07, the DSFID, the AFI and two size bytes. Both
    // sizes are stored as one less than their value: 0x1B gives 28 blocks and 0x03 gives 4 bytes
    // each, 28 * 4 = 112 bytes.
    const Bytes info = Join(kId, {0x00, 0x07, 0x00, 0x00, 0x1B, 0x03});
    Reply(0xBD, info);
    EXPECT_EQ(Texts(LOG_RESPONSE),
              std::vector<std::string>{"Tag ID:E004010012345678 Info: : DSFID=00: AFI=00: Size=112 Bytes"});
    // 0xBD appends an entry instead of using the page's index, which is still 1 here, and it does
    // count as a read.
    ASSERT_EQ(List().m_nCount, 1);
    EXPECT_EQ(EntryId(0), Join(kId, {0, 0, 0, 0}));
    EXPECT_EQ(List().m_aReadResult[0].str(), "00 07 00 00 1B 03 ");
    EXPECT_TRUE(List().m_aWriteResult[0].IsEmpty());
    EXPECT_EQ(Node().m_strLastReadData.str(), "00 07 00 00 1B 03 ");
    EXPECT_EQ(Node().m_nReadCount, 1u);
    EXPECT_EQ(shell.refreshedPages.size(), 1u);
}

TEST_P(DirectOnlyRepliesTest, UhfConfigurationIsLoggedBeforeItIsStored) {
    Node().m_config.m_nControllerType = kControllerTypeUhf;
    Reply(0xC0);
    EXPECT_EQ(Texts(LOG_RESPONSE), std::vector<std::string>{"Set UHF Config Complete"});
    EXPECT_TRUE(shell.refreshedPages.empty());
    EXPECT_EQ(Node().m_uhf.m_wPower, 500); // as the record starts

    shell.Clear();
    // Neither the old power (500) nor the new one (250), so the check below also fails if the hook
    // was never called.
    u16 powerAtLog = 0xFFFF;
    shell.onAddEntry = [&] { powerAtLog = Node().m_uhf.m_wPower; };
    // The power is in the first two bytes, high byte first: 0x00FA = 250. The fifth byte is the Q
    // value, 4.
    Reply(0xC1, {0x00, 0xFA, 0x02, 0x03, 0x04, 0x02, 0x00, 0x51, 0x01});
    // The hook refers to a local variable and would overwrite it on the next log entry, so it is
    // removed as soon as the reply is done.
    shell.onAddEntry = nullptr;
    EXPECT_EQ(Texts(LOG_RESPONSE), std::vector<std::string>{"Get UHF Config Complete"});
    // The entry was written while the record still held the old power; the new value is stored
    // afterwards.
    EXPECT_EQ(powerAtLog, 500);
    EXPECT_EQ(Node().m_uhf.m_wPower, 250);
    EXPECT_EQ(Node().m_uhf.m_nQ, 4);
    EXPECT_EQ(shell.refreshedPages.size(), 1u);

    shell.Clear();
    Reply(0xC1, {0x01}); // too short to be a configuration: logged, then refused
    EXPECT_EQ(Texts(LOG_DETAIL), std::vector<std::string>{"Invalid UHF configuration received"});
    EXPECT_EQ(Node().m_uhf.m_wPower, 250);
}

TEST_P(DirectOnlyRepliesTest, ClaimsExactlyItsOpcodes) {
    std::vector<int> claimed;
    CProtocolPacket packet;
    // An int, because a u8 counter would wrap to 0 after 255 and the loop would never end.
    for (int opcode = 0; opcode < 256; ++opcode) {
        shell.Clear();
        // Built by hand and given straight to the handlers, since the question here is only which
        // opcodes they return true for, not what a received frame does.
        packet.m_nOpcode = u8(opcode);
        ZelReply reply{packet, PacketData(packet), Node(), device.get(), CTime(), {}, u8(opcode), 8, {}};
        CZelProtocol& zel = device->m_connection.m_zel;
        // The second handler is asked only when the first declines, so an opcode appears once in
        // the list even if both would take it.
        if (zel.HandleMultitagReply(reply) || zel.HandleUhfReply(reply)) claimed.push_back(opcode);
    }
    // Compared as a whole, so an opcode too many fails as well as one missing. A newly handled
    // opcode has to be added here in ascending order.
    const std::vector<int> expected = {0x80, 0x81, 0x84, 0x86, 0x8F, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                                       0xBA, 0xBB, 0xBC, 0xBD, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4};
    EXPECT_EQ(claimed, expected);
}

// Behind a gateway the information replies are only logged, and the counters are a network reply.
class NetworkOnlyRepliesTest : public MultitagRepliesTest {};
INSTANTIATE_TEST_SUITE_P(Network, NetworkOnlyRepliesTest, ::testing::Values(Engine::Network));

TEST_P(NetworkOnlyRepliesTest, TagInformationIsOnlyLogged) {
    Prefill(1);
    Reply(0xBD, Join(kId, {0x00, 0x07, 0x00, 0x00, 0x1B, 0x03, 0x01}));
    // Flags of 0 announce no fields, so the text ends at "Info" with nothing after it.
    Reply(0xBC, Join(kId, {0x00, 0x00}));
    EXPECT_EQ(Texts(LOG_RESPONSE),
              (std::vector<std::string>{"Tag ID:E004010012345678 Info: DSFID=00: AFI=00: Size=112 Bytes",
                                        "Tag ID:E004010012345678 Info"}));
    // The same opcodes that change the list in the direct engine leave the prefilled entry, the
    // read count and the sounds alone here.
    EXPECT_EQ(List().m_nCount, 1);
    EXPECT_EQ(List().m_aReadResult[0].str(), "stale read");
    EXPECT_EQ(Node().m_nReadCount, 0u);
    EXPECT_TRUE(shell.sounds.empty());
}

TEST_P(NetworkOnlyRepliesTest, CountersShowTheirNewValue) {
    shell.demoWindowOpen = true;
    // The counter is read high byte first: 0x000102 = 1 * 256 + 2 = 258. As the command both
    // changes and returns the value, it becomes the last read and the last write, and raises both
    // counts.
    Reply(0xD0, {0x00, 0x01, 0x02});
    EXPECT_EQ(Texts(LOG_RESPONSE), std::vector<std::string>{"Tag Increment Memory Complete. New Value=258"});
    EXPECT_EQ(Responses()[0].tagData.str(), "00 01 02 ");
    EXPECT_EQ(Node().m_strLastReadData.str(), "00 01 02 ");
    EXPECT_EQ(Node().m_strLastWriteData.str(), "00 01 02 ");
    EXPECT_EQ(shell.demoText, std::vector<CString>{"00 01 02 "});
    EXPECT_EQ(Node().m_nReadCount, 1u);
    EXPECT_EQ(Node().m_nWriteCount, 1u);

    shell.Clear();
    // All bits set must show as the largest unsigned 32-bit value and not as -1.
    Reply(0xD1, {0xFF, 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(Texts(LOG_RESPONSE),
              std::vector<std::string>{"Tag Decrement Memory Complete. New Value=4294967295"});

    // Wider than a number can show: the bytes are kept, the number is not made up.
    shell.Clear();
    Reply(0xD0, Series(9, 1));
    EXPECT_EQ(Texts(LOG_RESPONSE), std::vector<std::string>{"Tag Increment Memory Complete"});
    EXPECT_EQ(Texts(LOG_DETAIL),
              std::vector<std::string>{"Counter of 9 bytes is too wide to show as a number"});
    EXPECT_EQ(Node().m_strLastReadData.str(), "01 02 03 04 05 06 07 08 09 ");

    shell.Clear();
    Reply(0xD1);
    EXPECT_TRUE(Responses().empty());
    EXPECT_EQ(
        Texts(LOG_DETAIL),
        std::vector<std::string>{"Incomplete Tag Decrement Memory reply (0 bytes, needs 1): nothing stored"});
    // The three replies that brought bytes were counted, including the one too wide to show; the
    // empty one was not.
    EXPECT_EQ(Node().m_nReadCount, 3u);
}

TEST_P(NetworkOnlyRepliesTest, LockBlocksByIdIsAcknowledged) {
    // The reply names a tag, yet it is only logged: no list entry is made and no write is counted.
    Reply(0xA1, kId);
    EXPECT_EQ(Texts(LOG_RESPONSE), std::vector<std::string>{"Tag Lock Blocks By ID Complete"});
    EXPECT_EQ(List().m_nCount, 0);
    EXPECT_EQ(Node().m_nWriteCount, 0u);
}

TEST_P(NetworkOnlyRepliesTest, ClaimsExactlyItsOpcodes) {
    std::vector<int> claimed;
    CProtocolPacket packet;
    for (int opcode = 0; opcode < 256; ++opcode) {
        shell.Clear();
        packet.m_nOpcode = u8(opcode);
        RuvReply reply{
            packet, PacketData(packet), kNetworkNode, Node(), device.get(), CTime(), {}, u8(opcode), 8, {}};
        if (device->m_connection.m_ruv.HandleMultitagReply(reply)) claimed.push_back(opcode);
    }
    // The engines share the codes from 0xB3 to 0xBD and 0xC2 to 0xC4 that the direct list also
    // has. Only this handler takes 0xA1, the counters 0xD0 and 0xD1 and the statistics 0xFF, while
    // the UHF configuration codes 0xC0 and 0xC1 are absent.
    const std::vector<int> expected = {0x90, 0x91, 0x94, 0x96, 0x9F, 0xA1, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7,
                                       0xBA, 0xBB, 0xBC, 0xBD, 0xC2, 0xC3, 0xC4, 0xD0, 0xD1, 0xFF};
    EXPECT_EQ(claimed, expected);
}

} // namespace
