// Network replies of a controller's settings, macros, triggers and I/O: the acknowledgements and
// the windows they close, the identification that Get Controller Info ends, the macro names and
// triggers filed under the numbers their replies carry, and the inputs, outputs and UHF power.
#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
using Stamp = std::vector<u8>;

constexpr u8 kNode = 4;
constexpr u8 kMacroInProgress = 5;
constexpr u8 kTriggerInProgress = 6;

// A controller-info reply of a controller of the type, software 2.2.D.5.
Bytes InfoOf(u8 controllerType) {
    Bytes info = {controllerType, 0x02, 0x02, 0x44, 0x05, 0x00, 0xBE, 0xEF, 0x12, 0x34, 0x00, 0x00, 0x00,
                  0x00,           0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00};
    return info;
}

class RuvSettingsRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppState(&app);
        gateway = std::make_unique<CDevice>();
        gateway->SetKind(17);
        // Commands are logged but neither written nor waited for.
        gateway->m_connection.m_nTransport = 0;
        Node().m_nMacroInProgress = kMacroInProgress;
        Node().m_nTriggerInProgress = kTriggerInProgress;
    }
    void TearDown() override { SetAppState(nullptr); }

    CNode& Node() { return gateway->m_aNodes[kNode]; }
    void Reply(u8 opcode, const Bytes& data = {}, const Stamp& stamp = {0, 0, 0, 0, 0}) {
        for (u8 byte : RuvReplyOf(0xAA, opcode, kNode, data, stamp))
            gateway->m_connection.m_ruv.ReceiveChar(byte);
        gateway->m_connection.m_ruv.ProcessNextPacket();
    }
    std::vector<Bytes> Commands() const {
        std::vector<Bytes> frames;
        for (const LoggedRow& row : shell.RowsOfKind(LOG_COMMAND))
            frames.push_back(row.raw);
        return frames;
    }

    CAppState app;
    RecordingShell shell;
    std::unique_ptr<CDevice> gateway;
};

TEST_F(RuvSettingsRepliesTest, AcknowledgementsLogAndCloseThePleaseWaitWindowWhereTheyShould) {
    struct Case {
        u8 opcode;
        const char* detail;
        bool closesPleaseWait;
    };
    const Case cases[] = {
        {0x43, "Set Controller Configuration Complete", true},
        {0x46, "Set Macro (Macro=5) Complete", true},
        {0x49, "Set Trigger (Trigger=6) Complete", true},
        {0x4D, "Set Macro Name (Macro=5) Complete", false},
        {0x4E, "Set Controller Time Complete", false},
        {0x53, "Initialize Controller Complete", false},
        {0x54, "Node Resetting...", false},
        {0x55, "Delete Macro (Macro=5) Complete", true},
        {0x56, "Delete All Macros Complete", true},
        {0x57, "Disable Trigger (Trigger=6) Complete", true},
        {0x58, "Disable All Triggers Complete", true},
        {0x59, "Reset RC632 Complete", false},
        {0x40, "Set Controller Name Complete", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detail);
        shell.Clear();
        shell.itemTextUpdates.clear();
        shell.refreshedPages.clear();
        shell.OpenPleaseWait("Please Wait...");
        Reply(c.opcode);
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{c.detail});
        EXPECT_EQ(shell.pleaseWaitOpen, !c.closesPleaseWait);
        EXPECT_TRUE(shell.refreshedPages.empty());
        // The new name is in the record already: only the name reply redraws the tree item.
        EXPECT_EQ(shell.itemTextUpdates,
                  c.opcode == 0x40 ? std::vector<CNode*>{&Node()} : std::vector<CNode*>{});
        EXPECT_TRUE(Commands().empty());
    }
}

// The identification that a controller list starts ends with the node's information; a UHF reader
// is then asked for its UHF configuration, once.
TEST_F(RuvSettingsRepliesTest, ControllerInfoEndsTheIdentification) {
    struct Case {
        const char* name;
        u8 identifying;
        u8 controllerType;
        bool asksForUhfConfiguration;
    };
    const Case cases[] = {
        {"uhf reader being identified", 1, kControllerTypeUhf, true},
        {"other reader being identified", 1, 2, false},
        {"uhf reader read from its page", 0, kControllerTypeUhf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.Clear();
        Node().m_bIdentifying = c.identifying;
        Reply(0x38, InfoOf(c.controllerType));
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Get Controller Info Complete"});
        EXPECT_EQ(Node().m_config.m_nControllerType, c.controllerType);
        EXPECT_EQ(Node().m_bIdentifying, 0);
        // The wait of the Get Controller Info command still sees it answered after the request.
        EXPECT_EQ(Node().m_bResponse, 1);
        EXPECT_EQ(Node().m_nLastOpcode, 0x38);
        EXPECT_EQ(Commands(), c.asksForUhfConfiguration ? std::vector<Bytes>{RuvCommandFrameOf(kNode, 0xC1)}
                                                        : std::vector<Bytes>{});
        // The response entry comes before the command it leads to.
        if (c.asksForUhfConfiguration) EXPECT_EQ(shell.rows.front().kind, LOG_RESPONSE);
    }
}

TEST_F(RuvSettingsRepliesTest, MacroNamesGoToTheMacroTheirReplyNames) {
    struct Case {
        const char* name;
        u8 month;
        Bytes data;
        const char* detail;
        const char* stored; // under macro `month`
    };
    const Case cases[] = {
        {"name of macro 3 while 5 is in progress",
         3,
         {'A', 'B', 'C'},
         "Get Macro Name (Macro=5) Complete (Name = \"ABC\")",
         "ABC"},
        {"a zero byte adds nothing",
         8,
         {'A', 0x00, 'B'},
         "Get Macro Name (Macro=5) Complete (Name = \"AB\")",
         "AB"},
        {"no data is an empty name", 1, {}, "Get Macro Name (Macro=5) Complete (Name = \"\")", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell.Clear();
        Node().m_aMacroName[c.month] = "old";
        Reply(0x3D, c.data, {c.month, 0, 0, 0, 0});
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{c.detail});
        EXPECT_EQ(Node().m_aMacroName[c.month], c.stored);
        EXPECT_EQ(Node().m_aMacroName[kMacroInProgress], kMacroInProgress == c.month ? c.stored : "?");
    }
}

TEST_F(RuvSettingsRepliesTest, AMacroNameForNoMacroIsReportedAndStoredNowhere) {
    for (u8 month : {0, 9, 0xFF}) {
        SCOPED_TRACE(int(month));
        shell.Clear();
        Reply(0x3D, {'X'}, {month, 0, 0, 0, 0});
        EXPECT_EQ(shell.Details(LOG_RESPONSE).size(), 1u);
        EXPECT_EQ(shell.Details(LOG_DETAIL),
                  std::vector<CString>{FormatText("Invalid macro number %d in Get Macro Name reply", month)});
        for (u8 macro = 0; macro <= kMacroSlots; ++macro)
            EXPECT_NE(Node().m_aMacroName[macro], "X") << int(macro);
    }
}

TEST_F(RuvSettingsRepliesTest, TriggersAreParsedIntoTheirSlots) {
    const Bytes record = {2, 0, 1, 0, 1, 0, 1, 0, 3, 0, 2, 0, 0, 0, 0};
    Bytes slots;
    for (int t = 0; t < kTriggerSlots; ++t) {
        slots.push_back(0x00);
        slots.insert(slots.end(), record.begin(), record.end());
    }
    Reply(0x39, slots);
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Get Triggers Complete"});
    for (u8 t = 1; t <= kTriggerSlots; ++t)
        EXPECT_EQ(Node().m_aTrigger[t].m_nAction, 1) << int(t);

    shell.Clear();
    Bytes one = {0x00};
    one.insert(one.end(), record.begin(), record.end());
    one[1] = 5;
    Reply(0x3A, one, {2, 0, 0, 0, 0});
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Get Trigger (Trigger=6) Complete"});
    EXPECT_EQ(Node().m_aTrigger[2].m_nCondition, 5);
    EXPECT_EQ(Node().m_aTrigger[6].m_nCondition, 2);

    // A trigger number outside 1..8 stores nothing.
    shell.Clear();
    Reply(0x3A, one, {9, 0, 0, 0, 0});
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Invalid trigger packet received"});
}

TEST_F(RuvSettingsRepliesTest, InputsAndOutputsAreStoredAndShown) {
    Node().m_nInputs = 0x1234;
    Node().m_nOutputs = 0x5678;
    Reply(0x3B, {0x0A});
    EXPECT_EQ(Node().m_nInputs, 0x000A);
    EXPECT_EQ(Node().m_nOutputs, 0x5678);
    Reply(0x3C, {0xF1});
    EXPECT_EQ(Node().m_nOutputs, 0x00F1);
    EXPECT_EQ(Node().m_nInputs, 0x000A);
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Get Controller Inputs Complete (Data=0A)",
                                    "Get Controller Outputs Complete (Data=F1)"}));
    EXPECT_EQ(shell.refreshedPages, (std::vector<CNode*>{&Node(), &Node()}));

    // Without its byte the reply changes nothing, and says so.
    shell.Clear();
    Reply(0x3B);
    EXPECT_EQ(Node().m_nInputs, 0x000A);
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              std::vector<CString>{"Invalid Get Controller Inputs reply received (0 bytes, needs 1)"});
}

// The power command's flag is one for the whole application: the next outputs acknowledgement of
// either engine names the power and clears it.
TEST_F(RuvSettingsRepliesTest, TheOutputsAcknowledgementAfterAPowerCommandNamesThePower) {
    app.m_bUhfPowerPending = 1;
    Reply(0x4C);
    Reply(0x4C);
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Set UHF Power Complete", "Set Controller Outputs Complete"}));
    EXPECT_EQ(app.m_bUhfPowerPending, 0);
}

} // namespace
