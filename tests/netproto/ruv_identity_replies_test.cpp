/*
 * Sends controller replies about downloads, names, status, configuration and macros through a
 * device's network engine and checks the addressed node, the log and the page and tree updates.
 * The table test primes a node with known values, dispatches one frame and compares the result
 * with an expectation that defaults to those same values. Further tests look at macro lengths, at
 * names and sizes after a macro list, and at updates reaching the right node. The application
 * state is global, so the fixture installs it before a device is made and removes it afterwards.
 */
#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
using Stamp = std::array<u8, 5>;
using Lengths = std::array<u8, kMacroSlots>; // macros 1 to 8

constexpr u8 kGatewayKind = 17;
// A device of this kind measures a received macro by its content, where one of the gateway kind
// takes the number of data bytes.
constexpr u8 kIndustrialKind = 6;
constexpr u8 kPriorStatus = NODE_HEALTHY;
// The macro that the 0x0C and 0x36 entries name in the log. The 0x36 reply brings its own number
// for the slot to fill, so the two can differ.
constexpr u8 kMacroInProgress = 3;
// Marks body bytes that no reply has written; none of the replies here sends this value.
constexpr u8 kPriorMacroFill = 0x55;
// Macro numbers start at 1 and this array at 0, so the 7 at index 2 belongs to macro 3.
constexpr Lengths kPriorLengths = {0, 0, 7, 0, 0, 0, 0, 0};

// Feeds frames byte by byte into a device's network engine and dispatches them, as service ticks do.
class RuvIdentityRepliesTest : public ::testing::Test {
protected:
    // The application state is set first, so it is already in place while the device is being
    // made.
    void SetUp() override {
        SetAppState(&app);
        gateway = MakeDevice(kGatewayKind);
    }
    // Clears the global pointer while the object it refers to still exists; the fixture's members
    // are destroyed only after this.
    void TearDown() override { SetAppState(nullptr); }

    static std::unique_ptr<CDevice> MakeDevice(u8 kind) {
        auto device = std::make_unique<CDevice>();
        device->SetKind(kind);
        return device;
    }
    // A node that already holds a name, a status, a pending download and macro 3.
    static void Prime(CNode& node) {
        node.m_strName = "Old";
        node.m_nStatus = kPriorStatus;
        // The two flags start as the opposite of what a 0x09 reply leaves, 0 and 1, so both writes
        // can be seen.
        node.m_bDownloadBeginAck = 1;
        node.m_bDownloadBlockAck = 0;
        node.m_nMacroInProgress = kMacroInProgress;
        for (u8 macro = 1; macro <= kMacroSlots; ++macro) {
            // The length goes in before UpdateMacroSizeText, so that the size text is made from
            // the new length and not from the earlier one.
            node.m_aMacroLength[macro] = kPriorLengths[macro - 1];
            node.m_aMacroName[macro].Format("M%d", macro);
            node.UpdateMacroSizeText(macro);
        }
        std::fill(std::begin(node.m_aMacroBody[kMacroInProgress]),
                  std::end(node.m_aMacroBody[kMacroInProgress]), kPriorMacroFill);
    }
    // Takes the device as a parameter because one test uses a second device next to the gateway.
    // The queue must be empty on entry, and a failed ASSERT returns only from this helper.
    static void Dispatch(CDevice& device, const Bytes& frame) {
        CRuvProtocol& engine = device.m_connection.m_ruv;
        for (u8 byte : frame)
            engine.ReceiveChar(byte);
        ASSERT_EQ(engine.m_nQueued, 1u);
        engine.ProcessNextPacket();
    }
    // Shifts from macro numbers 1 to 8 down to array indexes 0 to 7, to match kPriorLengths.
    static Lengths LengthsOf(const CNode& node) {
        Lengths lengths{};
        for (u8 macro = 1; macro <= kMacroSlots; ++macro)
            lengths[macro - 1] = node.m_aMacroLength[macro];
        return lengths;
    }

    CAppState app;
    RecordingShell shell;
    std::unique_ptr<CDevice> gateway;
};

// The defaults repeat what Prime stores, so a row names only what its reply changes and everything
// else is checked as untouched. If Prime changes, these must follow. Designated initializers have
// to keep the order of the members.
struct Expected {
    // Entries are compared one kind at a time, and an empty list demands that there are none. The
    // order between kinds is not seen here.
    std::vector<CString> responses;
    std::vector<CString> details;
    std::vector<CString> commands;
    u8 status = kPriorStatus;
    CString name = "Old";
    u8 beginAck = 1;
    u8 blockAck = 0;
    Lengths lengths = kPriorLengths;
};

struct Case {
    const char* label;
    u8 opcode;
    u8 node;
    Bytes data;
    // For 0x36 the first byte is the number of the macro; the other rows leave it at zeros.
    Stamp stamp;
    // Copied to the application state before the dispatch. With it off, a 0x09 reply sets its
    // flags but writes no entry.
    bool slowDownload;
    Expected expected;
};

TEST_F(RuvIdentityRepliesTest, RepliesSetTheNodeAndWriteTheirEntries) {
    // In "macro through a gateway" the stamp names macro 2, which gets length 5 with its two
    // trailing zeros counted, while the entry says Macro=3, the one in progress. Numbers 0 and 9
    // lie just outside the valid 1 to 8, and 255 is the largest a byte can hold; all three leave
    // the lengths alone. A short configuration writes a response and a detail entry, but a short
    // status or macro list only the detail.
    const Case cases[] = {
        {"idle", 0x00, 3, {}, {}, false, {.responses = {"Command Idle Complete"}}},
        {"write timestamp", 0x01, 3, {}, {}, false, {.responses = {"Tag Write Timestamp Complete"}}},
        {"lock blocks", 0x02, 3, {}, {}, false, {.responses = {"Tag Lock Blocks Complete"}}},
        {"download block, quiet", 0x09, 3, {}, {}, false, {.beginAck = 0, .blockAck = 1}},
        {"download block, slow download",
         0x09,
         3,
         {},
         {},
         true,
         {.responses = {"Download Software Complete"}, .beginAck = 0, .blockAck = 1}},
        {"finalize download",
         0x0A,
         3,
         {},
         {},
         false,
         {.responses = {"Finalize Download Complete"},
          .status = NODE_INACTIVE,
          .beginAck = 0,
          .blockAck = 1}},
        {"execute macro", 0x0C, 3, {}, {}, false, {.responses = {"Execute Macro (Macro=3) Complete"}}},
        {"name, zero byte adds nothing",
         0x30,
         3,
         {'A', 'b', 0x00, 'c'},
         {},
         false,
         {.responses = {"Get Controller Name Complete (Name=\"Abc\")"}, .name = "Abc"}},
        {"name without data",
         0x30,
         3,
         {},
         {},
         false,
         {.responses = {"Get Controller Name Complete (Name=\"\")"}, .name = ""}},
        {"status healthy",
         0x31,
         3,
         {4},
         {},
         false,
         {.responses = {"Get Controller Status Complete (Status=\"Healthy\")"}, .status = 4}},
        {"status downloading",
         0x31,
         3,
         {5},
         {},
         false,
         {.responses = {"Get Controller Status Complete (Status=\"Downloading\")"}, .status = 5}},
        {"status unknown",
         0x31,
         3,
         {9},
         {},
         false,
         {.responses = {"Get Controller Status Complete (Status=\"Unknown state 9\")"}, .status = 9}},
        {"status without data",
         0x31,
         3,
         {},
         {},
         false,
         {.details = {"Invalid Get Controller Status reply received (0 bytes, needs 1)"}}},
        {"configuration too short",
         0x33,
         3,
         {1, 2, 3},
         {},
         false,
         {.responses = {"Get Controller Configuration Complete"},
          .details = {"Invalid node configuration received"}}},
        {"macro list",
         0x35,
         3,
         {10, 0, 0, 0, 0, 0, 0, 3},
         {},
         false,
         {.responses = {"Get Macro List Complete"},
          .commands = {"Get Macro Name (Macro=1)", "Get Macro Name (Macro=8)"},
          .lengths = {10, 0, 0, 0, 0, 0, 0, 3}}},
        {"macro list too short",
         0x35,
         3,
         {10, 0, 0, 0, 0, 0, 0},
         {},
         false,
         {.details = {"Invalid Get Macro List reply received (7 bytes, needs 8)"}}},
        {"macro through a gateway keeps the data count",
         0x36,
         3,
         {1, 2, 3, 0, 0},
         {2, 0, 0, 0, 0},
         false,
         {.responses = {"Get Macro (Macro=3) Complete"}, .lengths = {0, 5, 7, 0, 0, 0, 0, 0}}},
        {"macro without data",
         0x36,
         3,
         {},
         {3, 0, 0, 0, 0},
         false,
         {.responses = {"Get Macro (Macro=3) Complete"}, .lengths = {0, 0, 0, 0, 0, 0, 0, 0}}},
        {"macro number 0",
         0x36,
         3,
         {1, 2},
         {0, 0, 0, 0, 0},
         false,
         {.responses = {"Get Macro (Macro=3) Complete"},
          .details = {"Invalid macro number 0 in Get Macro reply"}}},
        {"macro number 9",
         0x36,
         3,
         {1, 2},
         {9, 0, 0, 0, 0},
         false,
         {.responses = {"Get Macro (Macro=3) Complete"},
          .details = {"Invalid macro number 9 in Get Macro reply"}}},
        {"macro number 255",
         0x36,
         3,
         {1, 2},
         {255, 0, 0, 0, 0},
         false,
         {.responses = {"Get Macro (Macro=3) Complete"},
          .details = {"Invalid macro number 255 in Get Macro reply"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new device for each row, so the reference below has to be taken after this.
        gateway = MakeDevice(kGatewayKind);
        CNode& node = gateway->m_aNodes[c.node];
        Prime(node);
        app.m_bSlowDownload = c.slowDownload;
        // Comes after Prime, so that nothing recorded during the setup counts towards the reply.
        shell.Clear();

        Dispatch(*gateway, RuvReplyFrameOf(0xAA, c.opcode, c.node, c.data, c.stamp));

        const Expected& e = c.expected;
        EXPECT_EQ(shell.Details(LOG_RESPONSE), e.responses);
        EXPECT_EQ(shell.Details(LOG_DETAIL), e.details);
        EXPECT_EQ(shell.Details(LOG_COMMAND), e.commands);
        EXPECT_EQ(node.m_nStatus, e.status);
        EXPECT_EQ(node.m_strName, e.name);
        EXPECT_EQ(node.m_bDownloadBeginAck, e.beginAck);
        EXPECT_EQ(node.m_bDownloadBlockAck, e.blockAck);
        EXPECT_EQ(LengthsOf(node), e.lengths);
        // A refused macro reply leaves the body it would have replaced.
        if (!e.details.empty() || c.opcode != 0x36)
            EXPECT_EQ(node.m_aMacroBody[kMacroInProgress][0], kPriorMacroFill);
    }
}

TEST_F(RuvIdentityRepliesTest, ControllerNameUpdatesTheTreeItemOfItsOwnNode) {
    // The current node is deliberately not the one that replies. If the handler used the current
    // node for its updates, node 1 would appear in the lists below.
    g_pCurrentNode = &gateway->m_aNodes[1];
    Dispatch(*gateway, RuvReplyOf(0xAA, 0x30, 6, {'P', 'L', 'C'}));
    // The pointer is global and would otherwise be left pointing into a device that is destroyed
    // with the fixture.
    g_pCurrentNode = nullptr;
    EXPECT_EQ(gateway->m_aNodes[6].m_strName, "PLC");
    EXPECT_EQ(shell.itemTextUpdates, std::vector<CNode*>{&gateway->m_aNodes[6]});
    EXPECT_EQ(shell.refreshedPages, std::vector<CNode*>{&gateway->m_aNodes[6]});
}

TEST_F(RuvIdentityRepliesTest, MacroListEmptiesTheNamesAndSizesOfEmptyMacros) {
    CNode& node = gateway->m_aNodes[2];
    Prime(node);
    Dispatch(*gateway, RuvReplyOf(0xAA, 0x35, 2, {10, 0, 0, 0, 0, 0, 0, 3}));
    // Macros 1 and 8 are reported with a length, so their old names stay until the name replies
    // arrive. Macro 3 goes from 7 bytes to 0 and loses its name with the other empty ones.
    EXPECT_EQ(node.m_aMacroName[1], "M1");
    EXPECT_EQ(node.m_aMacroName[8], "M8");
    for (u8 macro = 2; macro <= 7; ++macro) {
        SCOPED_TRACE(macro);
        EXPECT_EQ(node.m_aMacroName[macro], "");
        EXPECT_EQ(node.m_aMacroSizeText[macro], "Empty");
    }
    EXPECT_EQ(node.m_aMacroSizeText[1], "10 Bytes");
    EXPECT_EQ(node.m_aMacroSizeText[8], "3 Bytes");
    EXPECT_EQ(node.m_nMacroInProgress, 8); // the last name asked for
    // The entry of the list is written before the commands it causes.
    ASSERT_GE(shell.rows.size(), 3u);
    EXPECT_EQ(shell.rows[0].kind, LOG_RESPONSE);
}

TEST_F(RuvIdentityRepliesTest, MacroFromAnIndustrialControllerGetsTheLengthOfItsBody) {
    auto controller = MakeDevice(kIndustrialKind);
    CNode& node = controller->m_aNodes[1];
    // Fills the whole body of macro 3 with 0x55, which gives the old content a tail well beyond
    // the six bytes sent next.
    Prime(node);
    // A stale tail of macro 3 must not count towards the new, shorter body.
    Dispatch(*controller, RuvReplyFrameOf(0xAA, 0x36, 1, {1, 2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}));
    EXPECT_EQ(node.m_aMacroLength[3], 4); // last non-zero byte at 1, plus 3
    EXPECT_EQ(node.m_aMacroSizeText[3], "4 Bytes");
    EXPECT_EQ(node.m_aMacroBody[3][1], 2);
    // Held 0x55 before the reply. Had it survived, the last non-zero byte would be found here and
    // not at 1, and the length would come out far too large.
    EXPECT_EQ(node.m_aMacroBody[3][255], 0);

    CNode& behindGateway = gateway->m_aNodes[1];
    Prime(behindGateway);
    Dispatch(*gateway, RuvReplyFrameOf(0xAA, 0x36, 1, {1, 2, 0, 0, 0, 0}, {3, 0, 0, 0, 0}));
    // The same frame on a gateway device gives 6, the number of data bytes, with the four zeros
    // included.
    EXPECT_EQ(behindGateway.m_aMacroLength[3], 6);
}

TEST_F(RuvIdentityRepliesTest, OversizedMacroIsBoundedByItsBody) {
    CNode& node = gateway->m_aNodes[4];
    Prime(node);
    const Bytes body(300, 0xAB);
    Dispatch(*gateway, RuvReplyFrameOf(0xAA, 0x36, 4, body, {2, 0, 0, 0, 0}));
    // The length stops at 255 and does not wrap: 300 cut down to a byte would be 44.
    EXPECT_EQ(node.m_aMacroLength[2], 255);
    // The body is filled to its last byte, so the data is cut at the end of the array and not at
    // the reported length.
    EXPECT_EQ(node.m_aMacroBody[2][kMacroBodySize - 1], 0xAB);
    // The next macro's body is untouched.
    EXPECT_EQ(node.m_aMacroBody[3][0], kPriorMacroFill);
    EXPECT_EQ(node.m_aMacroLength[3], 7);
}

TEST_F(RuvIdentityRepliesTest, ConfigurationReplyIsParsedIntoTheNode) {
    CNode& node = gateway->m_aNodes[5];
    Bytes config = {0x12, 0x34, 0x00, 0x56, 9, 7, 0x42, 4, 3, 1, 0x43, 0x60, 2, 0x01, 11, 1, 2, 3, 4};
    // Pads with zeros up to the full wire size, since a configuration that is too short is
    // refused. Taking the larger of the two sizes means that the bytes above are never cut off.
    config.resize(std::max<std::size_t>(config.size(), kControllerConfigWireSize));
    Dispatch(*gateway, RuvReplyOf(0xAA, 0x33, 5, config));
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Get Controller Configuration Complete"});
    EXPECT_TRUE(shell.Details(LOG_DETAIL).empty());
    // The 11 sits at index 14 and occurs nowhere else in the data, so a parse shifted by a byte
    // would give another value.
    EXPECT_EQ(node.m_config.m_nControllerType, 11);
}

} // namespace
