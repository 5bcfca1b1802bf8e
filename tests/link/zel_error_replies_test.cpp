/*
 * Checks what the protocol does with replies of opcode 0xFF, whose meaning depends on their
 * length: one data byte is an error code, two or more are inventory statistics, and none is
 * reported as invalid statistics. No port is opened: frames are built in memory, fed in byte by
 * byte and dispatched by ProcessNextPacket. Results are read from the controller's node record,
 * its multi-tag list and the recording shell. The application state, clock, current device and
 * current node are globals, so the fixture installs them before each test and clears them
 * afterwards. Tests that loop over cases call NewDevice to start each one afresh.
 */
#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "link/zel_protocol.h"
#include "platform/clock.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Records the flags of node record 1 as they stand when an Error entry is written.
class FlagSpyShell : public RecordingShell {
public:
    // The flags are copied before the entry is passed on, so they show the state at the time of
    // the call, not after the whole reply has been handled.
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        if (kind == LOG_ERROR && watched) flagsAtError.push_back({watched->m_bResponse, watched->m_bError});
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
    }
    // Not owned. It has to be pointed at the new record whenever the device is replaced, and while
    // it is null nothing is recorded.
    const CNode* watched = nullptr;
    std::vector<std::pair<u8, u8>> flagsAtError;
};

// 15 statistics bytes: 7 tags, status 0, mode as given, limit 20, 0x1234 ms, 5 passes, last useful 4,
// 9 inventory commands, 3 collisions, 2 late, 1 framing error, 6 waking, 7 read, 2 written.
Bytes LongStatistics(u8 mode) {
    return {7, 0, mode, 20, 0x12, 0x34, 5, 4, 9, 3, 2, 1, 6, 7, 2};
}

class ZelErrorRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppState(&app);
        SetClock(&clock);
        // Sound is on by default, so a test that expects silence for another reason is not passing
        // merely because sound is off.
        app.m_bSoundOn = 1;
        NewDevice();
    }
    // Runs before the members are destroyed, so no global is left pointing at a dead device, clock
    // or state.
    void TearDown() override {
        g_pCurrentNode = nullptr;
        g_pCurrentDevice = nullptr;
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    // The assignment destroys the previous device, which leaves both globals and the watched
    // pointer dangling until they are set again below. The clock is not reset, so time carries on
    // from case to case.
    void NewDevice() {
        device = std::make_unique<CDevice>();
        device->SetKind(2);
        device->m_strPort = "Com1";
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &Node();
        shell.watched = &Node();
        shell.Clear();
        // This list belongs to the spy, so it is emptied separately from the recorded rows.
        shell.flagsAtError.clear();
    }
    CNode& Node() { return device->m_aNodes[kControllerNodeAddress]; }
    MultitagList& List() { return Node().m_multitag; }
    CZelProtocol& Zel() { return device->m_connection.m_zel; }

    // Only hands the bytes to the receiver; nothing is dispatched until ProcessNextPacket is
    // called.
    void Feed(u8 opcode, const Bytes& data) {
        for (u8 byte : ZelFrameOf(opcode, data))
            Zel().ReceiveChar(byte);
    }
    void Reply(u8 opcode, const Bytes& data = {}) {
        Feed(opcode, data);
        Zel().ProcessNextPacket();
    }
    // Waits for a command's reply while the service tick delivers the given frame, as the
    // controller would answer a command just sent.
    bool WaitWhileReceiving(u8 awaitedOpcode, const Bytes& replyData) {
        // The pump runs repeatedly during the wait, and this flag makes sure the frame is
        // delivered only once.
        bool fed = false;
        shell.pump = [&] {
            // Each pump moves the clock on by 10 ms, which lets an unanswered wait reach its
            // timeout.
            clock.AdvanceMs(10);
            if (!fed) Feed(0xFF, replyData);
            fed = true;
            Zel().ProcessNextPacket();
        };
        bool answered = device->m_connection.WaitForResponse(kControllerNodeAddress, awaitedOpcode);
        // The pump holds references to the local flag and to the caller's data, so it must be
        // removed before returning.
        shell.pump = nullptr;
        return answered;
    }

    CAppState app;
    VirtualClock clock{1767225600};
    FlagSpyShell shell;
    std::unique_ptr<CDevice> device;
};

// --- Error replies ---

TEST_F(ZelErrorRepliesTest, ErrorCodesAreNamedCountedAndSounded) {
    // Codes 0x04 to 0x08 are named and sounded; 0x03 and 0x09 check both edges of that range.
    // Codes without a name are printed as two hex digits.
    const struct {
        u8 code;
        const char* message;
        bool sound;
        bool tagNotFound;
    } cases[] = {
        {0x04, "Fill Error", true, false},           {0x05, "Read Error", true, false},
        {0x06, "Write Error", true, false},          {0x07, "Tag Not Found", true, true},
        {0x08, "Tag Not Found", true, true},         {0x03, "Error Code 03", false, false},
        {0x09, "Error Code 09", false, false},       {0x21, "General Syntax Error", false, false},
        {0x66, "Tag Not Found Error", false, false}, // named so, but not the multi-tag end
        {0x99, "Error Code 99", false, false},       {0x00, "Error Code 00", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        NewDevice();
        // Starting from 3 shows that the count is raised by one, to 4, and not simply set to 1.
        Node().m_nErrorCount = 3;
        clock.AdvanceMs(5000);

        Reply(0xFF, {c.code});

        auto errors = shell.RowsOfKind(LOG_ERROR);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].detail, c.message);
        EXPECT_TRUE(errors[0].tagData.IsEmpty());
        // The entry carries the whole frame, not just the error code.
        EXPECT_EQ(errors[0].raw, ZelFrameOf(0xFF, {c.code}));
        EXPECT_EQ(shell.rows.size(), 1u);
        EXPECT_EQ(Node().m_strLastError, c.message);
        EXPECT_EQ(Node().m_nErrorCount, 4u);
        EXPECT_EQ(Node().m_timeLastError.GetTime(), clock.WallNow());
        EXPECT_EQ(Node().m_bError, 1);
        EXPECT_EQ(Node().m_bResponse, 1);
        EXPECT_EQ(Node().m_nLastOpcode, 0xFF);
        EXPECT_EQ(Node().m_bTagNotFound, c.tagNotFound ? 1 : 0);
        EXPECT_EQ(shell.sounds,
                  c.sound ? std::vector<SoundId>{SoundId::ReadWriteError} : std::vector<SoundId>{});
        EXPECT_TRUE(shell.refreshedPages.empty());
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
        // Both flags stand before the entry is written.
        EXPECT_EQ(shell.flagsAtError, (std::vector<std::pair<u8, u8>>{{1, 1}}));
    }
}

// Only the sound depends on the setting; both errors are still logged.
TEST_F(ZelErrorRepliesTest, NoErrorSoundWhileSoundIsOff) {
    app.m_bSoundOn = 0;
    Reply(0xFF, {0x05});
    Reply(0xFF, {0x07});
    EXPECT_TRUE(shell.sounds.empty());
    EXPECT_EQ(shell.Details(LOG_ERROR), (std::vector<CString>{"Read Error", "Tag Not Found"}));
}

// Code 0x27 counts as a response and stamps the last-error time, but logs nothing and leaves the
// error flag, count and text alone. The count and text are seeded so that a change would show.
TEST_F(ZelErrorRepliesTest, CodeTwentySevenIsNotAnError) {
    Node().m_nErrorCount = 2;
    Node().m_strLastError = "Read Error";
    clock.AdvanceMs(7000);

    Reply(0xFF, {0x27});

    EXPECT_TRUE(shell.rows.empty());
    EXPECT_EQ(Node().m_bError, 0);
    EXPECT_EQ(Node().m_nErrorCount, 2u);
    EXPECT_EQ(Node().m_strLastError, "Read Error");
    EXPECT_EQ(Node().m_timeLastError.GetTime(), clock.WallNow());
    EXPECT_EQ(Node().m_bResponse, 1);
    EXPECT_EQ(Node().m_bTagNotFound, 0);
    EXPECT_TRUE(shell.sounds.empty());
}

TEST_F(ZelErrorRepliesTest, ErrorReplyEndsTheWaitOfTheCommand) {
    // The two equal numbers are unrelated: the first is the awaited Tag Read opcode, the second
    // the error code for Read Error.
    EXPECT_TRUE(WaitWhileReceiving(0x05, {0x05}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{"Read Error"});
    // The frame arrives at the first pump, 10 ms in, so a low reading shows that the reply ended
    // the wait.
    EXPECT_LT(clock.NowMs(), 1000);
}

// Both replies set the response flag without the error flag, so the response flag alone is not
// enough to end a wait for opcode 0x05.
TEST_F(ZelErrorRepliesTest, CodeTwentySevenAndStatisticsLeaveTheWaitRunning) {
    for (const Bytes& data : {Bytes{0x27}, Bytes{0x02, 0x00}}) {
        NewDevice();
        EXPECT_FALSE(WaitWhileReceiving(0x05, data));
        EXPECT_EQ(shell.Details(LOG_TIMEOUT),
                  std::vector<CString>{"Tag Read Response Timeout (Opcode=0x05)"});
    }
}

// --- Inventory statistics ---

TEST_F(ZelErrorRepliesTest, ShortStatisticsSetCountAndEndTheMultitagCommand) {
    // The first byte is the tag count and the second a status, printed in lower-case hex only when
    // it is not zero. Anything under 15 bytes takes this form, and bytes after the second have no
    // effect.
    const struct {
        Bytes data;
        const char* message;
        std::optional<const char*> status;
        u8 count;
    } cases[] = {
        {{0x00, 0x05}, "Number of Tags: 0", "Status Code: 05", 0},
        {{0x03, 0x00}, "Number of Tags: 3", std::nullopt, 3},
        {{0x02, 0xAB, 0x01}, "Number of Tags: 2", "Status Code: ab", 2},
        {Bytes(14, 0x04), "Number of Tags: 4", "Status Code: 04", 4}, // one byte short of the long form
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        NewDevice();
        // These seeds tell stored from untouched: the count must be replaced even when the new one
        // is 0, while the passes must keep 0x55.
        List().m_nCount = 9;
        List().m_nPasses = 0x55;

        Reply(0xFF, c.data);

        auto responses = shell.RowsOfKind(LOG_RESPONSE);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].detail, c.message);
        EXPECT_EQ(responses[0].raw, ZelFrameOf(0xFF, c.data));
        EXPECT_EQ(shell.Details(0), c.status ? std::vector<CString>{*c.status} : std::vector<CString>{});
        EXPECT_EQ(List().m_nCount, c.count);
        EXPECT_EQ(List().m_nPasses, 0x55); // the short form stores no statistics
        // The flag is set even when tags were counted, because here it marks the end of the
        // multi-tag command.
        EXPECT_EQ(Node().m_bTagNotFound, 1);
        EXPECT_EQ(Node().m_bError, 0);
        EXPECT_EQ(Node().m_nErrorCount, 0u);
        EXPECT_EQ(Node().m_bResponse, 1);
        EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::Wave246});
        EXPECT_TRUE(shell.refreshedPages.empty());
    }
}

TEST_F(ZelErrorRepliesTest, LongStatisticsFillTheListAndPrintThreeLines) {
    // The mode byte changes only the slot wording: 0 prints Single Slot and 1 prints 16-Slot.
    for (u8 mode : {u8(0), u8(1)}) {
        NewDevice();
        Reply(0xFF, LongStatistics(mode));

        const MultitagList& list = List();
        EXPECT_EQ(list.m_nCount, 7);
        EXPECT_EQ(list.m_nAnticollisionMode, mode);
        EXPECT_EQ(list.m_nTagLimit, 20);
        // The elapsed time arrives high byte first: 0x12 * 256 + 0x34 = 4660, the figure printed
        // in the first line below.
        EXPECT_EQ(list.m_wElapsedMs, 0x1234);
        EXPECT_EQ(list.m_nPasses, 5);
        EXPECT_EQ(list.m_nLastUsefulPass, 4);
        EXPECT_EQ(list.m_nInventoryCommands, 9);
        EXPECT_EQ(list.m_nCollisions, 3);
        EXPECT_EQ(list.m_nLateCollisions, 2);
        EXPECT_EQ(list.m_nFramingErrors, 1);
        EXPECT_EQ(list.m_nTagsWaking, 6);
        EXPECT_EQ(list.m_nTagsRead, 7);
        EXPECT_EQ(list.m_nTagsWritten, 2);

        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Number of Tags: 7"});
        const CString slots = mode == 0 ? " Single Slot" : " 16-Slot";
        EXPECT_EQ(
            shell.Details(0),
            (std::vector<CString>{
                "# Tags Found: 7,  Tags Read: 7,  Tags Written: 2,  Elapsed Time: 4660ms",
                "# Anticollision mode:" + slots + ",  Tag Limit: 20,  Passes: 5,  Last Useful Pass #: 4",
                "# Inv commands: 9,  Collisions: 3,  Late Collisions: 2,  Framing Errs: 1,  Tags Waking:6"}));
        // The entry comes before the lines.
        ASSERT_FALSE(shell.rows.empty());
        EXPECT_EQ(shell.rows.front().kind, LOG_RESPONSE);
        EXPECT_EQ(Node().m_bTagNotFound, 1);
        EXPECT_EQ(shell.sounds, std::vector<SoundId>{SoundId::Wave246});
    }
}

TEST_F(ZelErrorRepliesTest, StatisticsBytesAfterTheLongFormAreIgnored) {
    Reply(0xFF, LongStatistics(1));
    // A copy is needed because NewDevice clears the shell's rows.
    const std::vector<LoggedRow> fifteen = shell.rows;

    NewDevice();
    Bytes twenty = LongStatistics(1);
    twenty.insert(twenty.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    Reply(0xFF, twenty);

    // Fatal on a mismatch, because the loop below indexes both lists by the length of the first.
    ASSERT_EQ(shell.rows.size(), fifteen.size());
    for (std::size_t i = 1; i < fifteen.size(); ++i) // row 0 carries the raw frame
        EXPECT_EQ(shell.rows[i].detail, fifteen[i].detail);
    EXPECT_EQ(List().m_nTagsWritten, 2);
}

TEST_F(ZelErrorRepliesTest, TagCountBeyondTheListIsHeldToTheList) {
    Bytes data = LongStatistics(0);
    // 150 is more than the list's 100 entries. The stored count and the summary line use 100,
    // while the Response entry still reports the 150 received.
    data[0] = 150;
    Reply(0xFF, data);

    EXPECT_EQ(List().m_nCount, kMultitagEntries);
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Number of Tags: 150"});
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              std::vector<CString>{"Tag count 150 exceeds the tag list (100 entries)"});
    EXPECT_EQ(shell.Details(0).at(0),
              "# Tags Found: 100,  Tags Read: 7,  Tags Written: 2,  Elapsed Time: 4660ms");

    NewDevice();
    // Exactly 100 still fits, so no detail entry is written.
    Reply(0xFF, {100, 0});
    EXPECT_EQ(List().m_nCount, 100);
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
}

TEST_F(ZelErrorRepliesTest, StatisticsWithoutDataStoreNothingButEndTheCommand) {
    // Bytes of earlier frames in the reused pool packets must not pass for a count.
    PacketQueue::Allocate(Zel().m_apPackets);
    // If a stale byte were read as the count, 0x33 would show up as 51 tags instead of the 5
    // stored below.
    for (CProtocolPacket* packet : Zel().m_apPackets)
        std::memset(packet->m_aData, 0x33, sizeof packet->m_aData);
    List().m_nCount = 5;

    Reply(0xFF);

    EXPECT_EQ(shell.Details(LOG_DETAIL),
              std::vector<CString>{"Invalid inventory statistics received (no data)"});
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
    EXPECT_TRUE(shell.RowsOfKind(LOG_ERROR).empty());
    EXPECT_EQ(List().m_nCount, 5);
    // The command still ends even though the count is left alone, but without the sound that valid
    // statistics make.
    EXPECT_EQ(Node().m_bTagNotFound, 1);
    EXPECT_EQ(Node().m_bError, 0);
    EXPECT_TRUE(shell.sounds.empty());
}

} // namespace
