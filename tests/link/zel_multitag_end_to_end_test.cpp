// Multi-tag commands end to end on a real pseudo-terminal: the simulated controller answers with one
// reply per tag in its field and the inventory statistics, and the node's multi-tag list fills as
// the pages wait for the end of the command.
#include "link/device.h"
#include "tests/support/sim_controller.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;

// The same timeout is passed to every tag command in these tests.
constexpr u16 kTagTimeoutMs = 1000;
// RunMultitag() stores this as the node's last write text before sending. The write commands are
// then expected to copy it into the write result of each entry that answers.
const char* const kPending = "Fill 0x5A";

// The device's Com1 is the slave side of the simulator's pseudo-terminal. Commands leave through
// the connection, the simulator answers from its own state, and the loop delivers the replies to
// the node and its multi-tag list. A test can therefore check both ends: the list and the log on
// one side, the simulated tags on the other.
class ZelMultitagEndToEndTest : public ::testing::Test {
protected:
    ZelMultitagEndToEndTest() {
        // The port list has to name the simulator's terminal before the loop is built and port 1
        // is opened. The open is checked with EXPECT because an ASSERT cannot be used in a
        // constructor, so a failure here does not stop the test.
        SetSerialPortsEnv({sim.SlavePath()});
        loop = std::make_unique<TestLoop>(shell, false, 1);
        device().SetKind(2);
        device().m_strPort = "Com1";
        EXPECT_TRUE(connection().OpenCom(1, 115200));
    }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    // Index 1 is the node address that the tests pass as the first argument of each command.
    CNode& node() { return device().m_aNodes[1]; }
    MultitagList& list() { return node().m_multitag; }
    std::vector<std::string> Texts(u8 kind) const {
        std::vector<std::string> texts;
        for (const CString& text : shell.Details(kind))
            texts.push_back(text.str());
        return texts;
    }
    // Returns only the leading bytes of the entry's ID. The default of 8 suits ordinary tags; EPCs
    // need a length of 12.
    Bytes EntryId(int entry, std::size_t length = 8) {
        return Bytes(list().m_aTagId[entry], list().m_aTagId[entry] + length);
    }
    // Replaces all simulated tags, so changes to single tags must be made after this call.
    void Field(int count, std::size_t idLength = 8) {
        sim.Update([=](SimControllerState& s) { s.tags = SimTagField(count, idLength); });
    }
    void Uhf() {
        // The host's copy of the configuration and the simulator's are separate and must agree, so
        // the controller type is set in both.
        node().m_config.m_nControllerType = kControllerTypeUhf;
        sim.Update([](SimControllerState& s) { s.config[SimConfig::kControllerType] = kControllerTypeUhf; });
    }
    // As a multi-tag page runs a command: empty the list, send, and pump until the statistics (or an
    // error of code 7 or 8) set the tag-not-found flag.
    bool RunMultitag(const std::function<void()>& send) {
        // Everything is cleared before the send, because a flag or rows left from an earlier
        // command would end the wait at once or be counted as results of this one.
        list().m_nCount = 0;
        node().m_bTagNotFound = 0;
        node().m_strLastWriteData = kPending;
        shell.Clear();
        send();
        // The flag serves here as the end mark and does not mean failure: a command that finds all
        // its tags sets it too. The result is false if the time limit passes first.
        return loop->RunUntil([&] { return node().m_bTagNotFound == 1; }, 20.0);
    }

    // The declaration order matters. The simulator exists before its path is used, and the loop,
    // which was given the shell, is destroyed before both the shell and the simulator.
    SimController sim;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

// One command run against five tags. The setup and check functions may be null and are tested
// before use; a null result function means that the entry's text must stay empty.
struct FieldCase {
    const char* name;
    std::function<void(SimControllerState&)> setup;
    std::function<void(CDeviceConnection&)> send;
    std::function<std::string(int)> readResult;  // of entry n; null: none
    std::function<std::string(int)> writeResult; // of entry n; null: none
    std::function<void(const SimControllerState&)> check;
};

// Five tags answer each multi-tag command; each fills its entry, and the statistics line ends it.
TEST_F(ZelMultitagEndToEndTest, AMultitagCommandOverFiveTagsFillsFiveEntries) {
    // Commands that read leave text in the read result and nothing in the write result, and
    // commands that write do the reverse. For the writing commands the effect is also checked in
    // the simulated tags, since the list shows only the pending text.
    const FieldCase cases[] = {
        {"read id and data", nullptr,
         [](CDeviceConnection& c) { c.TagReadAll(1, 0, 1, 0, 0, 4, kTagTimeoutMs, 1); },
         [](int n) { return FormatText("00 %02X 00 00 ", n).str(); }, nullptr, nullptr},
        {"block status with a locked block",
         [](SimControllerState& s) {
             s.tags[2].lockedBlocks = {0, 1};
         },
         [](CDeviceConnection& c) { c.TagGetBlockStatusAll(1, 0, 1, 0, 0, 3, kTagTimeoutMs); },
         [](int n) { return std::string(n == 2 ? "00 01 00 " : "00 00 00 "); }, nullptr, nullptr},
        {"fill", nullptr, [](CDeviceConnection& c) { c.TagFillAll(1, 0, 1, 0, 8, 4, kTagTimeoutMs, 0x5A); },
         nullptr, [](int) { return std::string(kPending); },
         [](const SimControllerState& s) {
             // The fill started at address 8 with length 4, so bytes 8 to 11 of each tag must hold
             // 0x5A.
             for (const SimTag& tag : s.tags)
                 EXPECT_EQ(Bytes(tag.memory.begin() + 8, tag.memory.begin() + 12), Bytes(4, 0x5A));
         }},
        {"set eas", nullptr, [](CDeviceConnection& c) { c.TagSetEasBitAll(1, 0, 1, 0, kTagTimeoutMs, 1); },
         nullptr, [](int) { return std::string(kPending); },
         [](const SimControllerState& s) {
             for (const SimTag& tag : s.tags)
                 EXPECT_TRUE(tag.eas);
         }},
        {"eas alarm of the tags whose bit is set",
         [](SimControllerState& s) {
             for (SimTag& tag : s.tags)
                 tag.eas = true;
         },
         [](CDeviceConnection& c) { c.TagEasAlarmAll(1, 0, 1, 0, kTagTimeoutMs); },
         [](int) { return std::string("Tag EAS Alarm!"); }, nullptr, nullptr},
        {"write afi", nullptr,
         [](CDeviceConnection& c) { c.TagWriteAfiAll(1, 0, 1, 0, kTagTimeoutMs, 0x42); }, nullptr,
         [](int) { return std::string(kPending); },
         [](const SimControllerState& s) {
             for (const SimTag& tag : s.tags)
                 EXPECT_EQ(tag.afi, 0x42);
         }},
        {"tag information", [](SimControllerState& s) { s.tags[4].dsfid = 0x11; },
         [](CDeviceConnection& c) { c.TagGetInfoAll(1, 0, 1, 0, kTagTimeoutMs); },
         [](int n) { return FormatText("00 07 %02X 00 3F 03 ", n == 4 ? 0x11 : 0x00).str(); }, nullptr,
         nullptr},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The new field comes first and the setup second. In the other order the tags that the
        // setup had prepared would be replaced, and each case would also inherit the changes of
        // the one before.
        Field(5);
        if (test.setup) sim.Update(test.setup);

        ASSERT_TRUE(RunMultitag([&] { test.send(connection()); }));

        ASSERT_EQ(list().m_nCount, 5);
        for (int n = 0; n < 5; ++n) {
            // The entries are in the order of the field: the last ID byte equals the entry number.
            EXPECT_EQ(EntryId(n), (Bytes{0xE0, 0, 0, 0, 0, 0, 0, u8(n)})) << n;
            EXPECT_EQ(list().m_aReadResult[n].str(), test.readResult ? test.readResult(n) : "") << n;
            EXPECT_EQ(list().m_aWriteResult[n].str(), test.writeResult ? test.writeResult(n) : "") << n;
        }
        auto responses = Texts(LOG_RESPONSE);
        // Five tag replies and the closing line with the number of tags.
        ASSERT_EQ(responses.size(), 6u);
        EXPECT_EQ(responses.back(), "Number of Tags: 5");
        // Only the first 16 characters are compared, which is the text up to the comma after the
        // count.
        EXPECT_EQ(Texts(0).at(0).substr(0, 16), "# Tags Found: 5,");
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
        EXPECT_TRUE(shell.Details(LOG_DETAIL).empty());
        if (test.check) test.check(sim.State());
    }
}

struct CapacityCase {
    int tags;
    std::vector<std::string> details;
};

// The list holds 100 entries. With 101 tags the command still runs to its end: the list stays
// full, one detail line reports the first tag that does not fit, and another compares the final
// count with the capacity.
TEST_F(ZelMultitagEndToEndTest, AHundredTagsFillTheListAndTheHundredAndFirstAddsNothing) {
    const CapacityCase cases[] = {
        {100, {}},
        {101,
         {"Tag list full (100 entries): further tags of this command are not listed",
          "Tag count 101 exceeds the tag list (100 entries)"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.tags);
        Field(test.tags);
        // The read count goes on from one command to the next, so it is zeroed to make it equal
        // the number of tags in this pass.
        node().m_nReadCount = 0;

        ASSERT_TRUE(RunMultitag([&] { connection().Inventory(1, 0, 1, 0, kTagTimeoutMs); }));

        EXPECT_EQ(list().m_nCount, kMultitagEntries);
        // Entry 99 is the hundredth tag, so the last one that fits is stored whole and tag 101 has
        // not overwritten it.
        EXPECT_EQ(EntryId(99), (Bytes{0xE0, 0, 0, 0, 0, 0, 0, 99}));
        EXPECT_EQ(Texts(LOG_DETAIL), test.details);
        EXPECT_EQ(shell.RowsOfKind(LOG_RESPONSE).size(), std::size_t(test.tags) + 1); // every tag is logged
        // Tags that found no room in the list are still counted as read.
        EXPECT_EQ(node().m_nReadCount, u32(test.tags));
    }
}

// Leaving produces a row of its own right after the tag's Found row, which makes 5 + 1 + 1 = 7
// responses. The tag's entry stays in the list, and the statistics still count five.
TEST_F(ZelMultitagEndToEndTest, ATagLeavingWhileAnInventoryRunsIsReported) {
    Field(5);
    sim.Update([](SimControllerState& s) { s.tags[2].leavesDuringCommand = true; });

    ASSERT_TRUE(RunMultitag([&] { connection().Inventory(1, 0, 1, 0, kTagTimeoutMs); }));

    auto responses = Texts(LOG_RESPONSE);
    ASSERT_EQ(responses.size(), 7u);
    EXPECT_EQ(responses[2], "Tag ID:E000000000000002 Found");
    EXPECT_EQ(responses[3], "Tag ID:E000000000000002 Left");
    EXPECT_EQ(responses.back(), "Number of Tags: 5");
    EXPECT_EQ(list().m_nCount, 5);
    EXPECT_EQ(shell.RowsOfKind(LOG_RESPONSE)[3].tagData.str(), "E000000000000002");

    // The next inventory no longer finds it.
    ASSERT_TRUE(RunMultitag([&] { connection().Inventory(1, 0, 1, 0, kTagTimeoutMs); }));
    // The tag is gone from the simulated field, so the later tags move up: entry 2 now holds the
    // tag whose ID ends in 3.
    EXPECT_EQ(list().m_nCount, 4);
    EXPECT_EQ(EntryId(2), (Bytes{0xE0, 0, 0, 0, 0, 0, 0, 3}));
}

TEST_F(ZelMultitagEndToEndTest, AnEpcInventoryListsTwelveByteEpcs) {
    Uhf();
    Field(3, 12);
    // Opened so that the EPC texts reach the demo window, where they are counted at the end.
    shell.demoWindowOpen = true;

    ASSERT_TRUE(RunMultitag([&] { connection().TagReadEpcAll(1, kTagTimeoutMs); }));

    ASSERT_EQ(list().m_nCount, 3);
    for (int n = 0; n < 3; ++n)
        EXPECT_EQ(EntryId(n, 12), (Bytes{0x30, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u8(n)})) << n;
    EXPECT_EQ(
        Texts(LOG_RESPONSE),
        (std::vector<std::string>{"EPC Inventory Complete 300000000000000000000000",
                                  "EPC Inventory Complete 300000000000000000000001",
                                  "EPC Inventory Complete 300000000000000000000002", "Number of Tags: 3"}));
    // Each tag overwrites the last read data, so the text of the third one remains.
    EXPECT_EQ(node().m_strLastReadData.str(), "300000000000000000000002");
    EXPECT_EQ(shell.demoText.size(), 3u);
}

// The results are checked directly after each call, without pumping the loop, so each command has
// to wait for its own reply before it returns.
TEST_F(ZelMultitagEndToEndTest, UhfConfigurationAndTheEpcOfOneTag) {
    Uhf();
    Field(1, 12);

    connection().GetUhfConfiguration(1);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_uhf.m_wPower, 250);
    EXPECT_EQ(node().m_uhf.m_nQ, 4);

    // The block just read is copied and one value changed, so the other settings are sent back as
    // they were.
    UhfConfigBlock uhf = node().m_uhf;
    uhf.m_wPower = 300;
    connection().SetUhfConfiguration(1, uhf);
    EXPECT_EQ(node().m_bResponding, 1);
    // Byte 1 of the simulator's block holds the low half of the power: 300 is 0x012C, so 0x2C is
    // expected.
    EXPECT_EQ(sim.State().uhf[1], 300 & 0xFF);

    const u8 epc[12] = {0x30, 0x08, 0x33, 0xB2, 0xDD, 0xD9, 0x01, 0x40, 0x00, 0x00, 0x00, 0x2A};
    connection().TagWriteEpc(1, epc, kTagTimeoutMs);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_nWriteCount, 1u);
    // The write replaces the simulated tag's ID itself, and the read below must then return the
    // new EPC.
    EXPECT_EQ(sim.State().tags[0].id, Bytes(epc, epc + 12));

    connection().TagReadEpc(1, kTagTimeoutMs);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_strLastReadData.str(), "300833B2DDD901400000002A");
    EXPECT_EQ(shell.Details(LOG_RESPONSE).back().str(), "Tag Read EPC Complete 300833B2DDD901400000002A");
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// The single-tag commands of the multi-tag page work on the entry it names.
TEST_F(ZelMultitagEndToEndTest, InformationAndEasAlarmOfTheListedTagGoToItsEntry) {
    Field(3);
    sim.Update([](SimControllerState& s) { s.tags[1].eas = true; });
    ASSERT_TRUE(RunMultitag([&] { connection().Inventory(1, 0, 1, 0, kTagTimeoutMs); }));
    ASSERT_EQ(list().m_nCount, 3);

    // The index decides which entry receives the result, while the ID passed to the command
    // decides which tag is addressed. The two have to name the same tag.
    node().m_nTagIndex = 1;
    connection().TagGetInfoById(1, list().m_aTagId[1], kTagTimeoutMs);
    EXPECT_EQ(node().m_bResponding, 1);
    // The last two bytes give the size in the message, each one less than its real value: (0x3F +
    // 1) * (3 + 1) = 64 * 4 = 256 bytes.
    EXPECT_EQ(list().m_aReadResult[1].str(), "00 07 00 00 3F 03 ");
    EXPECT_EQ(shell.Details(LOG_RESPONSE).back().str(),
              "Tag ID:E000000000000001 Info: : DSFID=00: AFI=00: Size=256 Bytes");

    connection().TagEasAlarm(1, list().m_aTagId[1], kTagTimeoutMs);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(list().m_aReadResult[1].str(), "Tag EAS Alarm!");
    // Entry 0 is still empty, so neither result went to the wrong entry.
    EXPECT_TRUE(list().m_aReadResult[0].IsEmpty());

    // A tag whose bit is clear does not alarm: the error ends the wait.
    node().m_nTagIndex = 0;
    // Cleared first, because the inventory above has already set it and the check below would pass
    // without the error.
    node().m_bTagNotFound = 0;
    connection().TagEasAlarm(1, list().m_aTagId[0], kTagTimeoutMs);
    EXPECT_EQ(node().m_bError, 1);
    EXPECT_EQ(node().m_bTagNotFound, 1);
    EXPECT_TRUE(list().m_aReadResult[0].IsEmpty());
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// The simulator sends the short form with status 0x05 in place of the tag count. The wait must end
// all the same, and the two tags that answered stay listed.
TEST_F(ZelMultitagEndToEndTest, TheShortStatisticsFormEndsTheCommandWithItsStatus) {
    Field(2);
    sim.Update([](SimControllerState& s) {
        s.longStatistics = false;
        s.statisticsStatus = 0x05;
    });
    ASSERT_TRUE(RunMultitag([&] { connection().TagLockEasBitAll(1, 0, 1, 0, kTagTimeoutMs); }));
    EXPECT_EQ(list().m_nCount, 2);
    EXPECT_EQ(Texts(0), std::vector<std::string>{"Status Code: 05"});
    // The lock is checked on the second tag, which shows that the command reached more than the
    // first one.
    EXPECT_TRUE(sim.State().tags[1].easLocked);
}

} // namespace
