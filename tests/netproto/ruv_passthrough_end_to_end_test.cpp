// Passthrough replies end to end over loopback TCP: the direct reply frame that a controller behind
// the simulated gateway returns inside a 0x7A response is applied to that controller's node record
// as the direct engine applies it, before and after the gateway's version switch.
#include "link/connection.h"
#include "link/device.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace {

using Bytes = std::vector<u8>;

// Address of the controller under test. It indexes the device's node array, is passed to the
// commands below, and shows up in the log as "Node 2".
constexpr u8 kNode = 2;
constexpr u16 kTagTimeoutMs = 1000;
// Stands in the node as the write text before a command runs. PrepareNode gives the list entries
// the different text "write", so finding this one in a write result proves that the reply copied
// it there.
const char* const kPending = "Fill 0x11";
// The two versions sit on either side of the switch. The tests tell them apart with ==, which
// compares pointers, so the loops have to iterate over these very constants and not over equal
// string literals.
const char* const kOldVersion = "NGA-TCP v1.1H.6";
const char* const kNewVersion = "NGA-TCP v1.1H.7";
// Eight-byte tag ID that PrepareNode lists as entry 0. kIdText below is the same ID as the log
// prints it, two hex digits a byte, so the two must change together.
const Bytes kId = {0xE0, 0x04, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
const char* const kIdText = "E004010203040506";
// The ID of list entry 1. It shares its first two bytes with kId and differs from the third byte
// on.
const Bytes kOther = {0xE0, 0x04, 0x09, 0x09, 0x09, 0x09, 0x09, 0x09};

// Takes the first array by value, so shared constants such as kId can be extended without being
// changed.
Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fixture that connects a real CDeviceConnection to the simulated gateway and leaves it idle. A
// test scripts the gateway, calls a command on connection(), then compares the node record, the
// rows and sounds recorded by the shell, and the frames the gateway received.
class RuvPassthroughEndToEndTest : public ::testing::Test {
protected:
    // Brings the connection to a quiet state before a test body starts. The checks are EXPECT
    // because googletest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    RuvPassthroughEndToEndTest() {
        loop = std::make_unique<TestLoop>(shell, false, 1);
        loop->State().m_bSoundOn = 1;
        // Has to come before ConnectTcp: the version is read into the gateway's node record while
        // connecting, and the check further down expects to find the old one there.
        gateway.Update([](SimGatewayState& s) { s.softwareVersion = kOldVersion; });
        device().SetKind(17);
        device().m_strPort = "127.0.0.1";
        connection().ConnectTcp("127.0.0.1", gateway.Port());
        EXPECT_TRUE(loop->RunUntil([&] { return connection().m_bConnected == 1; }, 30.0));
        // Connecting causes traffic of its own. Waiting until the number of received frames stops
        // growing keeps late start-up frames out of the exact frame counts that the tests check
        // later.
        loop->RunUntilSettled([&] { return gateway.ReceivedFrames().size(); });
        // The global points into the device's node array, so the destructor resets it.
        g_pCurrentNode = &node();
        // Confirms that node 2 was recognised as sitting behind the gateway. The passthrough
        // expectations below make sense only for such a node.
        EXPECT_EQ(node().m_nKind, kNodeKindBehindGateway);
        EXPECT_EQ(device().m_aNodes[kGatewayNodeAddress].m_strSoftwareVersion.str(), kOldVersion);
        // Start-up frames and log entries are dropped here, so a test sees nothing but what its
        // own commands cause.
        gateway.ClearReceivedFrames();
        shell.Clear();
    }
    // A destructor body runs before the members are destroyed, so the global is already null when
    // the loop goes away.
    ~RuvPassthroughEndToEndTest() override { g_pCurrentNode = nullptr; }

    // The accessors look the objects up on each call because the loop is created only in the
    // constructor body, after the other members exist.
    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& node() { return device().m_aNodes[kNode]; }
    MultitagList& list() { return node().m_multitag; }
    Bytes EntryId(int entry) { return Bytes(list().m_aTagId[entry], list().m_aTagId[entry] + 8); }

    // The gateway's version as the program reads it again after an update.
    void SwitchGatewayTo(const char* version) {
        // Changing the simulator alone does not alter what the program believes. The version is
        // therefore requested again, and the node record is checked straight after the call
        // returns, without running the loop.
        gateway.Update([=](SimGatewayState& s) { s.softwareVersion = version; });
        connection().GetSoftwareVersion();
        ASSERT_EQ(device().m_aNodes[kGatewayNodeAddress].m_strSoftwareVersion.str(), version);
        // The version request is itself a frame, which would otherwise be counted with the next
        // command.
        gateway.ClearReceivedFrames();
    }
    // What the pages leave in the node before a tag command: two listed tags, the second one worked
    // on, a pending write text, no flags.
    void PrepareNode() {
        // The same node serves case after case, so whatever a case can change and a later one
        // reads is put back here. A new field checked by a case needs its starting value set here
        // too.
        CNode& n = node();
        // The type and option settings are reset because the UHF and reduced UID cases change them
        // through their setup function, which runs after this one.
        n.m_config.m_nControllerType = 0;
        n.m_config.m_nOptions2 = 0;
        n.m_nReadCount = n.m_nWriteCount = n.m_nErrorCount = 0;
        n.m_bError = n.m_bTagNotFound = 0;
        n.m_strLastReadData = "old";
        n.m_strLastWriteData = kPending;
        MultitagList& l = n.m_multitag;
        // A count of 2 is the base for the list checks: an appended tag makes it 3 and lands in
        // entry 2, and a removed tag makes it 1.
        l.m_nCount = 2;
        std::copy(kId.begin(), kId.end(), l.m_aTagId[0]);
        std::copy(kOther.begin(), kOther.end(), l.m_aTagId[1]);
        // Both entries get the same neutral texts, so a result that a reply should leave alone can
        // be recognised as untouched.
        for (int i = 0; i < 2; ++i) {
            l.m_aReadResult[i] = "read";
            l.m_aWriteResult[i] = "write";
        }
        // Entry 1 is the tag being worked on. Replies that carry no ID put their result there,
        // which is why those cases check index 1 and not 0.
        n.m_nTagIndex = 1;
        shell.Clear();
    }
    // The log without the Command entries.
    std::vector<LoggedRow> ReplyRows() const {
        // Sending a command logs an entry as well. Filtering those out lets a test compare exactly
        // what the replies produced, in the order they were logged.
        std::vector<LoggedRow> rows;
        for (const LoggedRow& row : shell.rows)
            if (row.kind != LOG_COMMAND) rows.push_back(row);
        return rows;
    }
    std::vector<std::string> ReplyTexts() const {
        std::vector<std::string> texts;
        for (const LoggedRow& row : ReplyRows())
            texts.push_back(row.detail.str());
        return texts;
    }
    std::vector<u8> OpcodesSent() const {
        std::vector<u8> opcodes;
        // The opcode of a network command frame is at index 5, so frames of five bytes or fewer
        // have none to read and are passed over.
        for (const auto& frame : gateway.ReceivedFrames())
            if (frame.size() > 5) opcodes.push_back(frame[5]);
        return opcodes;
    }

    // Members are destroyed in reverse order: the loop goes first, then the shell it was built
    // with, then the gateway. Moving the loop up would leave it outliving objects it works with.
    SimGateway gateway;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

// One direct reply the gateway returns inside a passthrough reply, and what it must do.
struct InnerCase {
    // The cases use designated initializers, which C++ requires in declaration order. Reordering
    // these fields breaks the build of the table below.
    const char* what;
    Bytes frame;            // the whole direct frame, end byte included
    bool asIs = false;      // sent exactly as written, whatever form the run tries
    u8 kind = LOG_RESPONSE; // of the one entry written; 0 for none
    const char* detail = "";
    const char* tagData = "";
    // Expected counter values after the reply. PrepareNode starts both from zero, so they equal
    // the number of reads or writes that the reply was counted as.
    int reads = 0;
    int writes = 0;
    // The default is the count PrepareNode sets, so a case that does not mention it asserts that
    // the list kept its length.
    int listCount = 2;
    // Compared as a whole with the recorded sounds, so an empty list asserts silence and an
    // additional sound fails the case.
    std::vector<SoundId> sounds;
    // Runs after PrepareNode and before the command, so its changes to the node are in force when
    // the reply is applied.
    std::function<void(CNode&)> setup = nullptr;
    // Optional extra checks. The row passed in is a default-constructed one when the reply logged
    // nothing.
    std::function<void(const CNode&, const LoggedRow&)> check = nullptr;
};

const SoundId kRead = SoundId::TagRead;

// Builds the table of direct replies. A direct frame here is a start byte, the node address, a
// two-byte length that counts the opcode and data, the opcode, the data and the end byte 0x03.
// With the eight bytes of kId as data the length is 9 and the whole frame takes 14 bytes.
std::vector<InnerCase> InnerCases() {
    // Eight ID bytes followed by three data bytes: the expected text for it reads "Read 3 Bytes",
    // because the ID is not counted as data.
    const Bytes idAndData = Join(kId, {0x01, 0x02, 0x03});
    auto writeResult = [](int entry, const char* text) {
        // Captured by value because the returned function runs long after this helper's parameters
        // are gone.
        return [=](const CNode& n, const LoggedRow&) {
            EXPECT_EQ(n.m_multitag.m_aWriteResult[entry].str(), text);
        };
    };
    auto readResult = [](int entry, const char* text) {
        return [=](const CNode& n, const LoggedRow&) {
            EXPECT_EQ(n.m_multitag.m_aReadResult[entry].str(), text);
        };
    };
    // With this type the reply 0x94 is named "By EPC" instead of "By ID", and a twelve-byte ID in
    // a 0x07 reply is shown in full.
    auto uhf = [](CNode& n) { n.m_config.m_nControllerType = kControllerTypeUhf; };
    // With this option only the first four ID bytes count: E004010203040506 is logged as E0040102,
    // although the reply still carries eight bytes.
    auto reducedUids = [](CNode& n) { n.m_config.m_nOptions2 = kOption2ReducedUids; };
    // A write-type reply without an ID. It counts one write, leaves the list length alone and
    // moves the pending text into entry 1, the tag being worked on.
    auto single = [&](u8 opcode, const char* name) {
        return InnerCase{.what = name,
                         .frame = ZelFrameOf(opcode),
                         .detail = name,
                         .writes = 1,
                         .sounds = {kRead},
                         .check = writeResult(1, kPending)};
    };
    // A write-type reply that names its tag. The tag is appended even when it is already listed:
    // kId is entry 0, yet the count goes from 2 to 3 and the pending text lands in the new entry
    // 2. Compare reply 0x82, which updates the listed entry instead.
    auto all = [&](u8 opcode, const char* message) {
        return InnerCase{.what = message,
                         .frame = ZelFrameOf(opcode, kId),
                         .detail = message,
                         .tagData = kIdText,
                         .writes = 1,
                         .listCount = 3,
                         .sounds = {kRead},
                         .check = [](const CNode& n, const LoggedRow&) {
                             EXPECT_EQ(Bytes(n.m_multitag.m_aTagId[2], n.m_multitag.m_aTagId[2] + 8), kId);
                             EXPECT_EQ(n.m_multitag.m_aWriteResult[2].str(), kPending);
                         }};
    };
    // Replies that are written to the log and change nothing else: the defaults assert no sound,
    // no tag data, unchanged counters and an unchanged list.
    auto logged = [](u8 opcode, const Bytes& data, const char* message) {
        return InnerCase{.what = message, .frame = ZelFrameOf(opcode, data), .detail = message};
    };
    // Replies that are not exactly one whole direct frame. They are sent as written, since
    // removing a last byte would change which rule they break, and must yield one detail entry
    // stating their size while the node stays as it was.
    auto malformed = [](const char* what, const Bytes& frame, const char* detail) {
        return InnerCase{.what = what, .frame = frame, .asIs = true, .kind = LOG_DETAIL, .detail = detail};
    };

    // The malformed cases at the end each break one length rule. For example, a length of 9 with
    // fewer bytes following is refused, and so is a valid 14-byte frame with one byte added,
    // reported as 15 bytes.
    std::vector<InnerCase> cases = {
        single(0x04, "Tag Fill Complete"),
        single(0x06, "Tag Write Complete"),
        single(0x94, "Tag Fill By ID Complete"),
        single(0x96, "Tag Write Data By ID Complete"),
        single(0xB0, "Tag Set EAS Bit Complete"),
        single(0xB1, "Tag Clear EAS Bit Complete"),
        single(0xB2, "Tag Lock EAS Bit Complete"),
        single(0xB8, "Tag Write AFI Complete"),
        single(0xB9, "Tag Lock AFI Complete"),
        single(0xBE, "Tag Write DSFID Complete"),
        single(0xBF, "Tag Lock DSFID Complete"),
        {.what = "UHF name",
         .frame = ZelFrameOf(0x94),
         .detail = "Tag Fill By EPC Complete",
         .writes = 1,
         .sounds = {kRead},
         .setup = uhf},

        {.what = "Tag Read",
         .frame = ZelFrameOf(0x05, {0x41, 0x42, 0x43}),
         .detail = "Tag Read 3 Bytes",
         .tagData = "41 42 43 ",
         .reads = 1,
         .sounds = {kRead},
         .check = readResult(1, "read")},
        {.what = "Tag Read without data",
         .frame = ZelFrameOf(0x05),
         .detail = "Tag Read 0 Bytes",
         .reads = 1,
         .check = [](const CNode& n, const LoggedRow&) { EXPECT_EQ(n.m_strLastReadData.str(), "old"); }},
        {.what = "Tag Read ALL",
         .frame = ZelFrameOf(0x85, {0x41}),
         .detail = "Tag Read 1 Bytes",
         .tagData = "41 ",
         .reads = 1,
         .sounds = {kRead}},
        {.what = "Tag Read Data By ID",
         .frame = ZelFrameOf(0x95, {0x41, 0x42, 0x43, 0x44}),
         .detail = "Tag Read 4 Bytes",
         .tagData = "41 42 43 44 ",
         .reads = 1,
         .sounds = {kRead},
         .check = readResult(1, "41 42 43 44 ")},

        {.what = "Tag Read ID",
         .frame = ZelFrameOf(0x07, kId),
         .detail = "Tag ID:E004010203040506 Found",
         .tagData = kIdText,
         .reads = 1,
         .sounds = {kRead}},
        {.what = "Tag Read TID of the UHF reader: a tag ID like any other",
         .frame = ZelFrameOf(0x07, Join(kId, {0xA1, 0xA2, 0xA3, 0xA4})),
         .detail = "Tag ID:E004010203040506A1A2A3A4 Found",
         .tagData = "E004010203040506A1A2A3A4",
         .reads = 1,
         .sounds = {kRead},
         .setup = uhf},
        {.what = "Tag Read ID without data", .frame = ZelFrameOf(0x07), .kind = 0},
        {.what = "Tag Inventory",
         .frame = ZelFrameOf(0x87, kId),
         .detail = "Tag ID:E004010203040506 Found",
         .tagData = kIdText,
         .reads = 1,
         .listCount = 3,
         .sounds = {kRead},
         .check =
             [](const CNode& n, const LoggedRow&) {
                 // Like the ALL write replies, an inventory reply appends its tag without looking
                 // for a duplicate, so kId stands in entry 0 and again in entry 2.
                 EXPECT_EQ(Bytes(n.m_multitag.m_aTagId[2], n.m_multitag.m_aTagId[2] + 8), kId);
             }},

        {.what = "Tag Read ID and Data",
         .frame = ZelFrameOf(0x0E, idAndData),
         .detail = "Tag ID:E004010203040506 Read 3 Bytes",
         .tagData = "E004010203040506 01 02 03 ",
         .reads = 1,
         .sounds = {kRead}},
        {.what = "Continuous Read ID and Data of an ID alone",
         .frame = ZelFrameOf(0x0F, kId),
         .detail = "Tag ID:E004010203040506 Found",
         .tagData = "E004010203040506 ",
         .reads = 1,
         .sounds = {kRead}},
        {.what = "Tag Read ID And Data ALL of a listed tag",
         .frame = ZelFrameOf(0x82, Join(kId, {0xAA})),
         .detail = "Tag ID:E004010203040506 Read 1 Bytes",
         .tagData = "E004010203040506 AA ",
         .reads = 1,
         .sounds = {kRead},
         .check = readResult(0, "AA ")},
        {.what = "Multitag Continuous Read ID and Data of the second listed tag",
         .frame = ZelFrameOf(0x8E, Join(kOther, {0x55})),
         .detail = "Tag ID:E004090909090909 Read 1 Bytes",
         .tagData = "E004090909090909 55 ",
         .reads = 1,
         .sounds = {kRead},
         .check = readResult(1, "55 ")},
        {.what = "Multitag Continuous Read acknowledged",
         .frame = ZelFrameOf(0x8E),
         .detail = "Start/Stop Continuous Read Complete",
         .sounds = {kRead}},
        {.what = "Tag Read ID And Data ALL without data",
         .frame = ZelFrameOf(0x82),
         .kind = 0,
         .sounds = {kRead}},

        all(0x84, "Tag ID:E004010203040506 Fill Complete"),
        all(0x86, "Tag ID:E004010203040506 Write Complete"),
        all(0xB4, "Tag ID:E004010203040506 Set EAS Complete"),
        all(0xB5, "Tag ID:E004010203040506 Clear EAS Complete"),
        all(0xB6, "Tag ID:E004010203040506 Lock EAS Complete"),
        all(0xBA, "Tag ID:E004010203040506 Write AFI Complete"),
        all(0xBB, "Tag ID:E004010203040506 Lock AFI Complete"),
        {.what = "Reduced UIDs: the ID is exactly 4 bytes",
         .frame = ZelFrameOf(0x84, kId),
         .detail = "Tag ID:E0040102 Fill Complete",
         .tagData = "E0040102",
         .writes = 1,
         .listCount = 3,
         .sounds = {kRead},
         .setup = reducedUids},
        {.what = "Tag Left",
         .frame = ZelFrameOf(0x8F, kId),
         .detail = "Tag ID:E004010203040506 Left",
         .tagData = kIdText,
         .listCount = 1,
         .sounds = {SoundId::Wave247},
         .check =
             [](const CNode& n, const LoggedRow&) {
                 // Entry 0 was removed and the second tag moved up into its place, so the list
                 // stays without gaps.
                 EXPECT_EQ(Bytes(n.m_multitag.m_aTagId[0], n.m_multitag.m_aTagId[0] + 8), kOther);
                 EXPECT_EQ(n.m_multitag.m_aReadResult[0].str(), "read");
             }},
        {.what = "Tag Left of a tag not listed",
         .frame = ZelFrameOf(0x8F, Bytes(8, 0x77)),
         .detail = "Tag ID:7777777777777777 Left",
         .tagData = "7777777777777777",
         .sounds = {SoundId::Wave247}},
        {.what = "Tag EAS Alarm",
         .frame = ZelFrameOf(0xB3),
         .detail = "Tag EAS Alarm!",
         .reads = 1,
         .sounds = {SoundId::Wave249},
         .check = readResult(1, "Tag EAS Alarm!")},
        {.what = "Tag EAS Alarm ALL",
         .frame = ZelFrameOf(0xB7, kId),
         .detail = "Tag ID:E004010203040506 Eas Alarm!",
         .tagData = kIdText,
         .reads = 1,
         .listCount = 3,
         .sounds = {SoundId::Wave249},
         .check = readResult(2, "Tag EAS Alarm!")},

        {.what = "Hub I/O message",
         .frame = ZelFrameOf(0x55, {0x00, 0x05, 0x00, 0x01}),
         .detail = "Hub I/O Message Received A(ON) C(OFF)"},
        {.what = "Load Mifare Key",
         .frame = ZelFrameOf(0xA4),
         .detail = "Load Mifare Key Complete",
         .check = [](const CNode&, const LoggedRow& row) { EXPECT_TRUE(row.raw.empty()); }},
        {.what = "Test Mifare Key",
         .frame = ZelFrameOf(0xA5, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06}),
         .detail = "Test Mifare Key Complete",
         .check = [](const CNode&, const LoggedRow& row) { EXPECT_TRUE(row.raw.empty()); }},
        logged(0xA6, {0xFF, 0xFF}, "Read Flash Complete"),
        logged(0xA8, {0, 0, 0, 0, 255, 255, 255, 0}, "Get IP Address Complete"),
        logged(0x81, kId, "Tag Lock Blocks ALL Complete"),
        logged(0x91, {}, "Tag Lock Blocks By ID Complete"),
        logged(0x97, {0x41, 0x42}, "Tag Read TID By EPC Complete"),
        logged(0xBC, Join(kId, {0x00, 0x00}), "Tag Get Info By ID Complete"),
        logged(0x0B, {0x01}, " Complete"),

        {.what = "Error reply",
         .frame = ZelFrameOf(0xFF, {0x05}),
         .kind = LOG_ERROR,
         .detail = "Read Error",
         .sounds = {SoundId::ReadWriteError},
         .check =
             [](const CNode& n, const LoggedRow&) {
                 // One data byte after opcode 0xFF is an error code. Code 0x05 raises the error
                 // flag, counts one error and keeps the text, but does not mark the tag as
                 // missing.
                 EXPECT_EQ(n.m_bError, 1);
                 EXPECT_EQ(n.m_nErrorCount, 1u);
                 EXPECT_EQ(n.m_strLastError.str(), "Read Error");
                 EXPECT_EQ(n.m_bTagNotFound, 0);
             }},
        {.what = "No tag",
         .frame = ZelFrameOf(0xFF, {0x07}),
         .kind = LOG_ERROR,
         .detail = "Tag Not Found",
         .sounds = {SoundId::ReadWriteError},
         .check =
             [](const CNode& n, const LoggedRow&) {
                 // Code 0x07 raises both flags: a missing tag is also an error.
                 EXPECT_EQ(n.m_bError, 1);
                 EXPECT_EQ(n.m_bTagNotFound, 1);
             }},
        {.what = "Inventory statistics",
         .frame = ZelFrameOf(0xFF, {0x01, 0x00}),
         .detail = "Number of Tags: 1",
         .listCount = 1,
         .sounds = {SoundId::Wave246},
         .check =
             [](const CNode& n, const LoggedRow&) {
                 // Two data bytes after 0xFF are the statistics that end a multi-tag command, not
                 // an error. Here they give a count of 1, the list length follows it down from 2
                 // to 1, and the not-found flag is raised while the error flag stays clear.
                 EXPECT_EQ(n.m_bTagNotFound, 1);
                 EXPECT_EQ(n.m_bError, 0);
             }},

        malformed("no opcode", {0x02, 0x02, 0x00, 0x01},
                  "Invalid passthrough reply received (4 bytes hold no whole direct frame): nothing applied"),
        malformed("length beyond the reply", {0x02, 0x02, 0x00, 0x09, 0x84, 0xE0, 0x04, 0x03},
                  "Invalid passthrough reply received (8 bytes hold no whole direct frame): nothing applied"),
        malformed(
            "bytes beyond the length", Join(ZelFrameOf(0x84, kId), {0x00}),
            "Invalid passthrough reply received (15 bytes hold no whole direct frame): nothing applied"),
        malformed("another byte where the end byte belongs", {0x02, 0x02, 0x00, 0x02, 0x05, 0x41, 0x41},
                  "Invalid passthrough reply received (7 bytes hold no whole direct frame): nothing applied"),
        malformed("length zero", {0x02, 0x02, 0x00, 0x00, 0x05},
                  "Invalid passthrough reply received (5 bytes hold no whole direct frame): nothing applied"),
    };
    return cases;
}

// Runs the whole table four times: at both gateway versions, with and without the end byte of the
// inner frame. The command sent is always the same; the scripted answer decides which reply gets
// applied.
TEST_F(RuvPassthroughEndToEndTest, EachInnerReplyIsAppliedToTheControllersRecord) {
    for (const char* version : {kOldVersion, kNewVersion}) {
        // The old version is already in place from the constructor, so the switch is needed only
        // for the second pass.
        if (version == kNewVersion) SwitchGatewayTo(kNewVersion);
        for (bool endByte : {true, false}) {
            for (const InnerCase& test : InnerCases()) {
                SCOPED_TRACE(std::string(version) + (endByte ? " with" : " without") +
                             " end byte: " + test.what);
                PrepareNode();
                if (test.setup) test.setup(node());
                // Works on a copy, because the form without the end byte drops the last one. A
                // 14-byte frame then arrives as 13 bytes and must still be accepted with the same
                // result.
                Bytes data = test.frame;
                if (!endByte && !test.asIs) data.pop_back();
                gateway.AnswerWith(0x7A, data);
                gateway.ClearReceivedFrames();
                // Remembered because one scripted reply carries an IP address. That address
                // belongs to a module behind the gateway and must not replace the one this
                // connection uses.
                const std::vector<u8> address(connection().m_aIpAddress, connection().m_aIpAddress + 4);

                // Reset Tag Counter is a passthrough at every gateway version.
                connection().ResetTagCounter(kNode);

                EXPECT_EQ(OpcodesSent(), Bytes{0x7A});
                // The record keeps the opcode of the outer frame, 0x7A, and not that of the direct
                // reply inside it.
                EXPECT_EQ(node().m_nLastOpcode, 0x7A);
                EXPECT_NE(std::find(shell.refreshedPages.begin(), shell.refreshedPages.end(), &node()),
                          shell.refreshedPages.end());
                auto rows = ReplyRows();
                // No log entry does not mean no effect: the counter, list and sound checks below
                // still apply. An empty 0x82 reply logs nothing but plays the read sound, while an
                // empty 0x07 reply is silent.
                if (test.kind == 0) {
                    EXPECT_TRUE(rows.empty());
                } else {
                    // Has to be fatal, since the checks that follow index the first row.
                    ASSERT_EQ(rows.size(), 1u);
                    EXPECT_EQ(rows[0].kind, test.kind);
                    EXPECT_EQ(rows[0].detail.str(), test.detail);
                    EXPECT_EQ(rows[0].tagData.str(), test.tagData);
                    EXPECT_EQ(rows[0].node, "Node 2");
                    // The whole network frame, which holds the inner frame after its 12 header bytes.
                    if (!rows[0].raw.empty()) {
                        // Guards the slice taken below. For a 14-byte inner frame the raw bytes
                        // must number at least 26.
                        ASSERT_GE(rows[0].raw.size(), 12 + data.size());
                        EXPECT_EQ(rows[0].raw[3], 0x7A);
                        EXPECT_EQ(
                            Bytes(rows[0].raw.begin() + 12, rows[0].raw.begin() + 12 + long(data.size())),
                            data);
                    }
                }
                EXPECT_EQ(node().m_nReadCount, u32(test.reads));
                EXPECT_EQ(node().m_nWriteCount, u32(test.writes));
                EXPECT_EQ(list().m_nCount, test.listCount);
                EXPECT_EQ(shell.sounds, test.sounds);
                // The error cases expect the flag to be set and test it in their own check
                // function.
                if (test.kind != LOG_ERROR) EXPECT_EQ(node().m_bError, 0);
                if (test.check) test.check(node(), rows.empty() ? LoggedRow{} : rows[0]);
                EXPECT_TRUE(shell.messageBoxes.empty());
                EXPECT_EQ(std::vector<u8>(connection().m_aIpAddress, connection().m_aIpAddress + 4), address);
            }
        }
    }
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// A command that travels as a passthrough to a gateway older than v1.1H.7, and what its replies do.
struct CommandCase {
    // The cases below are initialised by position, so a field added or moved here shifts the
    // meaning of their values.
    const char* what;
    std::function<void(CDeviceConnection&)> send;
    // The opcode of the direct command wrapped in the passthrough. It can differ from the native
    // one: filling by ID is 0x94 inside and 0xA4 natively.
    u8 innerOpcode;
    u8 nativeOpcode; // sent from v1.1H.7 on; 0 for a command that always travels as a passthrough
    bool multitag;   // answered tag by tag, then the statistics end it
    // The complete list of reply texts in order. Like the check function, it is compared only when
    // the command travelled as a passthrough.
    std::vector<std::string> texts;
    std::function<void(const CNode&, const SimControllerState&)> check = nullptr;
};

// ID of the second tag in the simulated field, whose IDs end in 0, 1 and 2. It matches index 1 of
// the controller's tags, which the checks below look at.
const Bytes kTag1 = {0xE0, 0, 0, 0, 0, 0, 0, 1};
const u8 kKey[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};

// Unlike the scripted replies above, these commands are carried out by the simulated controller,
// so the checks can look at its tags and keys as well as at the node record.
std::vector<CommandCase> CommandCases() {
    return {
        {"Tag Fill Data By ID",
         [](CDeviceConnection& c) { c.TagFillDataById(kNode, kTag1.data(), 0, 4, kTagTimeoutMs, 0x11); },
         0x94,
         0xA4,
         false,
         {"Tag Fill By ID Complete"},
         [](const CNode& n, const SimControllerState& s) {
             // Four bytes are filled from the start of the memory. The fifth is compared too and
             // must still be zero, which shows that the fill stops at the requested length.
             EXPECT_EQ(Bytes(s.tags[1].memory.begin(), s.tags[1].memory.begin() + 5),
                       (Bytes{0x11, 0x11, 0x11, 0x11, 0x00}));
             EXPECT_EQ(n.m_nWriteCount, 1u);
             EXPECT_EQ(n.m_multitag.m_aWriteResult[1].str(), kPending);
         }},
        {"Tag Set EAS Bit By ID",
         [](CDeviceConnection& c) { c.TagSetEasBit(kNode, kTag1.data(), kTagTimeoutMs, 1); },
         0xB0,
         0xB0,
         false,
         {"Tag Set EAS Bit Complete"},
         [](const CNode&, const SimControllerState& s) { EXPECT_EQ(s.tags[1].eas, 1); }},
        {"Tag Write AFI of the tag in the field",
         [](CDeviceConnection& c) { c.TagWriteAfi(kNode, nullptr, kTagTimeoutMs, 0x42); },
         0xB8,
         0xB8,
         false,
         {"Tag Write AFI Complete"},
         [](const CNode&, const SimControllerState& s) { EXPECT_EQ(s.tags[0].afi, 0x42); }},
        {"Tag EAS Alarm",
         [](CDeviceConnection& c) { c.TagEasAlarm(kNode, kTag1.data(), kTagTimeoutMs); },
         0xB3,
         0xB3,
         false,
         {"Tag EAS Alarm!"},
         [](const CNode& n, const SimControllerState&) {
             // The alarm comes from the tag whose EAS bit the test sets beforehand. The reply
             // carries no ID, so the text goes to entry 1, the tag being worked on.
             EXPECT_EQ(n.m_multitag.m_aReadResult[1].str(), "Tag EAS Alarm!");
             EXPECT_EQ(n.m_nReadCount, 1u);
         }},
        {"Tag Fill ALL",
         [](CDeviceConnection& c) { c.TagFillAll(kNode, 0, 1, 0, 0, 4, kTagTimeoutMs, 0x22); },
         0x84,
         0x94,
         true,
         {"Tag ID:E000000000000000 Fill Complete", "Tag ID:E000000000000001 Fill Complete",
          "Tag ID:E000000000000002 Fill Complete", "Number of Tags: 3"},
         [](const CNode& n, const SimControllerState& s) {
             // The list was emptied before the command, so the three replies fill entries 0 to 2
             // and the closing statistics agree with that count.
             EXPECT_EQ(n.m_multitag.m_nCount, 3);
             EXPECT_EQ(n.m_multitag.m_aWriteResult[2].str(), kPending);
             EXPECT_EQ(n.m_nWriteCount, 3u);
             EXPECT_EQ(s.tags[2].memory[3], 0x22);
         }},
        {"Tag EAS Alarm ALL",
         [](CDeviceConnection& c) { c.TagEasAlarmAll(kNode, 0, 1, 0, kTagTimeoutMs); },
         0xB7,
         0xB7,
         true,
         {"Tag ID:E000000000000001 Eas Alarm!", "Number of Tags: 1"},
         [](const CNode& n, const SimControllerState&) {
             // One of the three tags has its EAS bit set, so one alarm arrives and takes entry 0
             // of the emptied list.
             EXPECT_EQ(n.m_multitag.m_nCount, 1);
             EXPECT_EQ(n.m_multitag.m_aReadResult[0].str(), "Tag EAS Alarm!");
         }},
        {"Tag Get Info ALL, logged only",
         [](CDeviceConnection& c) { c.TagGetInfoAll(kNode, 0, 1, 0, kTagTimeoutMs); },
         0xBD,
         0xBD,
         true,
         {"Tag Get Info ALL Complete", "Tag Get Info ALL Complete", "Tag Get Info ALL Complete",
          "Number of Tags: 3"},
         [](const CNode& n, const SimControllerState&) { EXPECT_EQ(n.m_multitag.m_nCount, 3); }},
        {"Tag Get Info By ID, logged only",
         [](CDeviceConnection& c) { c.TagGetInfoById(kNode, kTag1.data(), kTagTimeoutMs); },
         0xBC,
         0xBC,
         false,
         {"Tag Get Info By ID Complete"}},
        {"Multitag Continuous Read ID and Data",
         [](CDeviceConnection& c) { c.MultitagContinuousReadData(kNode, 0, 1, 0, 4, 5, 1, 1); },
         0x8E,
         0x9E,
         false,
         {"Start/Stop Continuous Read Complete"},
         [](const CNode&, const SimControllerState& s) { EXPECT_TRUE(s.continuousRead); }},
        {"Load Mifare Key",
         [](CDeviceConnection& c) { c.LoadMifareKey(kNode, 3, kTagTimeoutMs, 0x60, kKey, 0x61, kKey); },
         0xA4,
         0,
         false,
         {"Load Mifare Key Complete"},
         [](const CNode&, const SimControllerState& s) { EXPECT_EQ(s.sectorKeys.count(3), 1u); }},
        {"Test Mifare Key",
         [](CDeviceConnection& c) { c.TestMifareKey(kNode, 3, kTagTimeoutMs, 0x60, kKey); },
         0xA5,
         0,
         false,
         {"Test Mifare Key Complete"}},
        {"Read Flash",
         [](CDeviceConnection& c) { c.ReadFlash(kNode, 0, 4); },
         0xA6,
         0,
         false,
         {"Read Flash Complete"}},
        {"Get IP Address of a module not yet powered up: no box, nothing stored",
         [](CDeviceConnection& c) { c.GetIpAddress(kNode, 0x77); },
         0xA8,
         0,
         false,
         {"Get IP Address Complete"}},
        {"Reset Tag Counter",
         [](CDeviceConnection& c) { c.ResetTagCounter(kNode); },
         0x5F,
         0,
         false,
         {"Reset Tag Counter Complete"}},
        {"A tag that is not in the field",
         [](CDeviceConnection& c) {
             // The simulated field holds tags ending in 0, 1 and 2, so an ID ending in 9 is
             // answered with an error.
             const u8 absent[8] = {0xE0, 0, 0, 0, 0, 0, 0, 9};
             c.TagFillDataById(kNode, absent, 0, 4, kTagTimeoutMs, 0x11);
         },
         0x94,
         0xA4,
         false,
         {"Tag Not Found"},
         [](const CNode& n, const SimControllerState&) {
             // The error that came back inside the passthrough marks the controller's node as a
             // direct one would, and the failed fill is not counted as a write.
             EXPECT_EQ(n.m_bError, 1);
             EXPECT_EQ(n.m_bTagNotFound, 1);
             EXPECT_EQ(n.m_strLastError.str(), "Tag Not Found");
             EXPECT_EQ(n.m_nWriteCount, 0u);
         }},
    };
}

// Sends the same commands at both versions. At the old one the wrapped command and the effects of
// its replies are checked; at the new one a command with a native opcode is checked only for being
// sent under that opcode.
TEST_F(RuvPassthroughEndToEndTest, CommandsPassedThroughBeforeTheVersionSwitchGoNativeAfterIt) {
    for (const char* version : {kOldVersion, kNewVersion}) {
        if (version == kNewVersion) SwitchGatewayTo(kNewVersion);
        for (const CommandCase& test : CommandCases()) {
            SCOPED_TRACE(std::string(version) + ": " + test.what);
            // Commands alter the simulated tags, so each case starts with three new ones. The EAS
            // bit must be set after the tags are replaced, or it would be lost with the old ones.
            gateway.Update([](SimGatewayState& s) {
                SimControllerState& controller = s.nodes[kNode].controller.state;
                controller.tags = SimTagField(3);
                controller.tags[1].eas = 1;
                controller.longStatistics = false;
            });
            PrepareNode();
            // Must follow PrepareNode, which sets the count to 2. Left at that, the three replies
            // to a fill of all tags would be appended behind two old entries.
            if (test.multitag) list().m_nCount = 0; // as the multi-tag pages start
            gateway.ClearReceivedFrames();
            // Decides which expectations apply. Tag Fill ALL is wrapped at the old version and
            // native at the new one, while Load Mifare Key has native opcode 0 and is wrapped at
            // both.
            const bool passthrough = version == kOldVersion || test.nativeOpcode == 0;

            test.send(connection());
            // A multi-tag command goes on receiving replies after the call returns. The statistics
            // that close it raise the not-found flag, which PrepareNode cleared, so that flag
            // marks the end of the run.
            if (test.multitag) EXPECT_TRUE(loop->RunUntil([&] { return node().m_bTagNotFound == 1; }, 20.0));

            auto frames = gateway.ReceivedFrames();
            // One command is one frame, even when several tags answer it.
            ASSERT_EQ(frames.size(), 1u);
            if (!passthrough) {
                EXPECT_EQ(frames[0][5], test.nativeOpcode);
                continue;
            }
            // The wrapped opcode is read at index 18, so the frame must hold at least 19 bytes.
            ASSERT_GT(frames[0].size(), 18u);
            EXPECT_EQ(frames[0][5], 0x7A);
            EXPECT_EQ(frames[0][18], test.innerOpcode);
            EXPECT_EQ(ReplyTexts(), test.texts);
            EXPECT_EQ(node().m_nLastOpcode, 0x7A);
            EXPECT_TRUE(shell.messageBoxes.empty());
            if (test.check) test.check(node(), gateway.State().nodes[kNode].controller.state);
        }
    }
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

} // namespace
