/*
 * Feeds framed controller replies to the protocol engine byte by byte, dispatches them, and checks
 * what they leave in the node's records and in the recorded shell output. The fixture makes one
 * device and one of its nodes current, so a reply carries no target of its own: it lands in that
 * node, and trigger and macro replies land in the slot the node marks as in progress. The last
 * tests skip the engine and check the wire encoders and decoders directly. Several cases run short
 * replies after long ones, because packet storage is reused and the data count alone tells which
 * bytes belong to a reply.
 */
#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "link/zel_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// A configuration block: start 0x1234, length 0x0056, delay 9, node address 7, AFI 0x42,
// protocol 4, tag type 3, AC mode 1, interface 0x43, options 0x60 and 0x01, special SW 2.
Bytes ConfigData(u8 type, u8 v0, u8 v1, u8 v2, u8 v3) {
    // Words go high byte first. Special SW (2) sits at byte 12, between the two option bytes at 11
    // and 13. The controller type is byte 14 and the version bytes are 15..18, so the block is 19
    // bytes and a test can patch one field by index, as the interface test does with byte 10.
    return {0x12, 0x34, 0x00, 0x56, 9, 7, 0x42, 4, 3, 1, 0x43, 0x60, 2, 0x01, type, v0, v1, v2, v3};
}

// An info reply of 25 bytes: version 2.2.'D'.5, CRC 0xBEEF, loader 1.2.3.4, MFR ID# bytes 14..21
// = 0xA0..0xA7.
Bytes InfoData(u8 type, u8 b10 = 0, u8 b11 = 0, u8 b12 = 0, u8 b13 = 0, u8 v0 = 2, u8 v1 = 2) {
    // Bytes not set below stay zero. The loader version is packed one digit per nibble, so 0x12
    // 0x34 reads as 1.2.3.4. Bytes 10..12 feed the Ethernet module text and byte 13 is the flag
    // that can lengthen the MFR ID. v0 and v1 are the major and minor version; both zero means
    // that only a loader is running.
    Bytes data(25, 0);
    data[0] = type;
    data[1] = v0;
    data[2] = v1;
    data[3] = 0x44;
    data[4] = 5;
    data[6] = 0xBE;
    data[7] = 0xEF;
    data[8] = 0x12;
    data[9] = 0x34;
    data[10] = b10;
    data[11] = b11;
    data[12] = b12;
    data[13] = b13;
    for (int i = 0; i < 8; ++i)
        data[14 + i] = u8(0xA0 + i);
    return data;
}

// Owns a device of kind 2 and points the global current device and node at it for the length of
// one test. The device is declared after the shell, so it is destroyed first, while the shell
// still exists.
class ZelConfigRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        device = std::make_unique<CDevice>();
        device->SetKind(2);
        device->m_strPort = "COM1";
        g_pCurrentDevice = device.get();
        // Node() reaches through the device pointer, so the device has to be created before this
        // line.
        g_pCurrentNode = &Node();
    }
    void TearDown() override {
        // The globals are cleared here because the device they point to is destroyed with the
        // fixture, right after TearDown.
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
    }

    CZelProtocol& Zel() { return device->m_connection.m_zel; }
    CNode& Node() { return device->m_aNodes[1]; }

    void Feed(const Bytes& frame) {
        for (u8 byte : frame)
            Zel().ReceiveChar(byte);
    }
    // Receives one reply and dispatches it, as one service tick would.
    void Reply(u8 opcode, const Bytes& data = {}) {
        // With no data the frame carries the opcode alone, which is the form of an acknowledgement
        // to a set command and also of an echoed request.
        Feed(ZelFrameOf(opcode, data));
        Zel().ProcessNextPacket();
    }
    CString LastResponse() const {
        // Gives an empty string when no response row was logged, so a comparison fails cleanly
        // instead of reading the back of an empty list.
        auto details = shell.Details(LOG_RESPONSE);
        return details.empty() ? CString() : details.back();
    }

    RecordingShell shell;
    std::unique_ptr<CDevice> device;
};

// --- Controller configuration ---

TEST_F(ZelConfigRepliesTest, ConfigurationReplyFillsTheBlockAndKeepsTheNodeAddress) {
    Reply(0x37, ConfigData(2, 2, 2, 0x44, 5));

    const ControllerConfigBlock& c = Node().m_config;
    EXPECT_EQ(c.m_dwCrStart, 0x1234u);
    EXPECT_EQ(c.m_dwCrLength, 0x56u);
    EXPECT_EQ(c.m_nCrDelay, 9);
    // The address on the wire is dropped and the node keeps its own, so a reply cannot renumber
    // the node that it is stored in.
    EXPECT_EQ(c.m_nNodeAddress, 1); // byte 5 is 7 on the wire
    EXPECT_EQ(c.m_nAfi, 0x42);
    EXPECT_EQ(c.m_dwProtocol, 4u);
    EXPECT_EQ(c.m_nTagType, 3);
    EXPECT_EQ(c.m_nAcMode, 1);
    EXPECT_EQ(c.m_nInterface, 0x43);
    EXPECT_EQ(c.m_nInterface & 0x07, 3); // 57600
    EXPECT_EQ(c.m_nOptions1, 0x60);
    EXPECT_EQ(c.m_nOptions2, 0x01);
    EXPECT_EQ(c.m_nControllerType, 2);
    EXPECT_EQ(Node().m_nSpecialSw, 2u);
    EXPECT_EQ(Node().m_strInterfaceName, "RS232/USB");
    EXPECT_EQ(Node().m_strSoftwareVersion, "2.2.D.5");

    EXPECT_EQ(LastResponse(), "Get Controller Configuration Complete");
    // The response row keeps the whole raw frame as received, framing included, not just the data
    // bytes.
    EXPECT_EQ(shell.RowsOfKind(LOG_RESPONSE).back().raw, ZelFrameOf(0x37, ConfigData(2, 2, 2, 0x44, 5)));
    ASSERT_EQ(shell.refreshedPages.size(), 1u);
    EXPECT_EQ(shell.refreshedPages[0], &Node());
    EXPECT_EQ(Node().m_bResponse, 1);
    EXPECT_EQ(Node().m_nLastOpcode, 0x37);
}

TEST_F(ZelConfigRepliesTest, VersionTextFollowsTypeAndMajorVersion) {
    struct Case {
        u8 type, v0, v1, v2, v3;
        const char* text;
    };
    const Case cases[] = {
        {2, 2, 2, 0x44, 5, "2.2.D.5"}, {11, 2, 2, 0x44, 5, "2.2.68.5"}, {2, 3, 2, 0x44, 5, "3.2.68.5"},
        {2, 2, 9, 0x41, 0, "2.9.A.0"}, {0, 0, 0, 0x30, 1, "0.0.0.1"},   {2, 255, 1, 2, 3, "255.1.2.3"},
        {2, 2, 2, 0x00, 5, "2.2..5"}, // a zero character adds nothing, no NUL in the text
    };
    for (const Case& c : cases) {
        Reply(0x37, ConfigData(c.type, c.v0, c.v1, c.v2, c.v3));
        EXPECT_EQ(Node().m_strSoftwareVersion, c.text) << "type " << int(c.type) << " major " << int(c.v0);
        EXPECT_EQ(Node().m_strSoftwareVersion.GetLength(), int(strlen(c.text)));
    }
}

TEST_F(ZelConfigRepliesTest, HostInterfaceNamesByTopBits) {
    // The two top bits pick the name: 0x43 is 01 000011 and gives the second entry, 0x84 is 10
    // 000100 and gives the third. The lower bits vary between the cases to show that they have no
    // effect on the name.
    const std::pair<u8, const char*> cases[] = {
        {0x00, "RS422"}, {0x43, "RS232/USB"}, {0x84, "RS485"}, {0xFF, "DeviceNet/Ethernet"}};
    for (const auto& [byte, name] : cases) {
        Bytes data = ConfigData(2, 2, 2, 0x44, 5);
        data[10] = byte;
        Reply(0x37, data);
        EXPECT_EQ(Node().m_strInterfaceName, name);
        EXPECT_EQ(Node().m_config.m_nInterface, byte); // bits 3-5 carried as received
    }
}

// A configuration reply needs all 19 bytes. A shorter one is refused before anything is stored:
// the old AFI and version text survive, no response is flagged and no page or status is refreshed.
// The opcode is still recorded as the last one seen.
TEST_F(ZelConfigRepliesTest, ShortConfigurationReplyEndsTheCallWithoutResponse) {
    Node().m_config.m_nAfi = 0x11;
    Node().m_strSoftwareVersion = "old";
    Bytes data = ConfigData(2, 2, 2, 0x44, 5);
    data.pop_back(); // 18 bytes: an echoed or cut frame

    Reply(0x37, data);

    EXPECT_TRUE(
        shell.HasRow(LOG_DETAIL, "Invalid controller config received - port may be echoing commands"));
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
    EXPECT_EQ(Node().m_config.m_nAfi, 0x11);
    EXPECT_EQ(Node().m_strSoftwareVersion, "old");
    EXPECT_EQ(Node().m_bResponse, 0);
    EXPECT_EQ(Node().m_nLastOpcode, 0x37);
    EXPECT_TRUE(shell.refreshedPages.empty());
    EXPECT_TRUE(shell.statusUpdates.empty());

    // The echoed command itself carries no data.
    Reply(0x37);
    EXPECT_EQ(Node().m_bResponse, 0);
    // One row for each of the two refused replies.
    EXPECT_EQ(shell.Details(LOG_DETAIL).size(), 2u);

    // A refused reply must not block the next one: a full block that follows is applied as usual.
    Reply(0x37, ConfigData(2, 2, 2, 0x44, 5));
    EXPECT_EQ(Node().m_config.m_nAfi, 0x42);
    EXPECT_EQ(Node().m_bResponse, 1);
}

// Calls the parser directly, past the dispatcher's own length check. The parser has a second check
// with a different message, so the log shows which of the two refused the packet. All 19 bytes are
// filled, yet the count of 18 decides.
TEST_F(ZelConfigRepliesTest, ConfigurationParserRefusesAShortPacketItself) {
    CProtocolPacket packet;
    packet.m_nDataCount = 18;
    for (u32 i = 0; i < 19; ++i)
        packet.m_aData[i] = 0x77; // byte 18 is past the count
    Zel().ParseControllerConfiguration(packet);
    EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Invalid node configuration received"));
    EXPECT_EQ(Node().m_config.m_nAfi, 0);
}

// --- Controller information ---

TEST_F(ZelConfigRepliesTest, InfoReplyStoresTheIdentityAndWritesMiscInfo) {
    // The module text depends on the type held before the reply arrives; without this line
    // "QTM-A007" would not appear below.
    Node().m_config.m_nControllerType = 2; // held from an earlier configuration reply
    Reply(0x38, InfoData(2, 0x45, 0x41, 7));

    EXPECT_EQ(LastResponse(), "Get Controller Info Complete");
    EXPECT_EQ(Node().m_config.m_nControllerType, 2);
    EXPECT_EQ(Node().m_config.m_aVersion[2], 0x44);
    EXPECT_EQ(Node().m_strFirmwareCrc, "BEEF");
    EXPECT_EQ(Node().m_strLoaderVersion, "1.2.3.4");
    EXPECT_EQ(Node().m_strEthernetModule, "QTM-A007");
    EXPECT_EQ(Node().m_strSoftwareVersion, "2.2.D.5");
    // Only the last four of the eight ID bytes are shown for this type; the type 11 case with all
    // eight is tested further down.
    EXPECT_EQ(Node().m_strMfrId, "A4A5A6A7");
    EXPECT_EQ(Node().m_strShortKindName, "Vexa R-4X");
    EXPECT_EQ(shell.Details(0),
              (std::vector<CString>{"# Device Type: Vexa R-4X", "# S/W Version: 2.2.D.5   QTM-A007"}));
    EXPECT_TRUE(shell.messageBoxes.empty());
    EXPECT_EQ(shell.refreshedPages.size(), 1u);
    EXPECT_EQ(Node().m_bResponse, 1);
}

// The module text is worked out before the reply's type is stored. Held type 0 with reply type 11
// therefore gives no text, while held type 11 with reply type 0 does. Byte 10 must be 0x45. Byte
// 11 is then a letter and byte 12 a number padded to three digits, except that letter C with
// number 3 reads "Compatible3".
TEST_F(ZelConfigRepliesTest, ModuleTextIsJudgedByTheTypeHeldBeforeTheReply) {
    struct Case {
        u8 heldType, replyType, b10, b11, b12;
        const char* module;
    };
    const Case cases[] = {
        {2, 2, 0x45, 0x43, 3, "Compatible3"},
        {2, 2, 0x45, 0x41, 7, "QTM-A007"},
        {2, 2, 0x45, 0x43, 4, "QTM-C004"},
        {2, 2, 0x44, 0x43, 3, ""},
        {0, 2, 0x45, 0x43, 3, ""},
        {1, 2, 0x45, 0x41, 7, ""},
        {0, 11, 0x45, 0x41, 7, ""},
        {11, 0, 0x45, 0x42, 123, "QTM-B123"},
        {2, 2, 0x45, 0x00, 1, "QTM-001"}, // a zero letter adds nothing
    };
    for (const Case& c : cases) {
        // Set again for each case, since the previous reply overwrote the held type with its own.
        Node().m_config.m_nControllerType = c.heldType;
        Reply(0x38, InfoData(c.replyType, c.b10, c.b11, c.b12));
        EXPECT_EQ(Node().m_strEthernetModule, c.module) << "held type " << int(c.heldType);
        EXPECT_EQ(Node().m_config.m_nControllerType, c.replyType);
    }
}

// All eight ID bytes are shown only when the type is 11 and byte 13 is exactly 1; a 2 does not
// count. Unlike the module text, this goes by the type in the reply itself: the last case sends
// type 2 while 11 is still held from the case before, and gets the short form.
TEST_F(ZelConfigRepliesTest, MfrIdLengthDependsOnUhfTypeAndFlag) {
    struct Case {
        u8 type, b13;
        const char* mfrId;
    };
    const Case cases[] = {
        {11, 1, "A0A1A2A3A4A5A6A7"},
        {11, 0, "A4A5A6A7"},
        {11, 2, "A4A5A6A7"},
        {2, 1, "A4A5A6A7"},
    };
    for (const Case& c : cases) {
        Reply(0x38, InfoData(c.type, 0, 0, 0, c.b13));
        EXPECT_EQ(Node().m_strMfrId, c.mfrId) << "type " << int(c.type) << " byte 13 " << int(c.b13);
    }
}

TEST_F(ZelConfigRepliesTest, LoaderVersionLineOnlyForOlderControllerTypes) {
    for (int type = 0; type <= 15; ++type) {
        // Rows of the previous type would otherwise satisfy HasRow and hide a missing line.
        shell.Clear();
        Reply(0x38, InfoData(u8(type)));
        const bool expected = type == 0 || type == 1 || type == 3 || type == 9;
        EXPECT_EQ(shell.HasRow(0, "# Loader Version: 1.2.3.4"), expected) << "type " << type;
        EXPECT_EQ(Node().m_strShortKindName, GetControllerTypeName(type));
    }
}

TEST_F(ZelConfigRepliesTest, LoaderOnlyControllerGetsTheBoxAfterItsLines) {
    // Major and minor version are both zero here, which is what marks a controller without an
    // application. The version line ends in three spaces because the module text after them is
    // empty.
    Reply(0x38, InfoData(2, 0, 0, 0, 0, 0, 0));
    ASSERT_EQ(shell.messageBoxes.size(), 1u);
    EXPECT_EQ(shell.messageBoxes[0], "This controller is currently running a software loader only. You must "
                                     "download a valid software application to use this controller.");
    EXPECT_TRUE(shell.HasRow(0, "# S/W Version: 0.0.D.5   "));
    EXPECT_EQ(Node().m_bResponse, 1);

    shell.Clear();
    Reply(0x38, InfoData(2, 0, 0, 0, 0, 0, 1)); // minor version alone makes an application
    EXPECT_TRUE(shell.messageBoxes.empty());
}

// A message box can let another reply be dispatched before the first one has finished, so handling
// has to be re-entrant. The info reply logs its response before the box opens, hence the order of
// the two rows below. The nested trigger reply must reach slot 1, and the info reply's own results
// must still be in place afterwards.
TEST_F(ZelConfigRepliesTest, RepliesDispatchedInsideTheLoaderBoxAreApplied) {
    // The modal loop of the box keeps serving the service tick.
    shell.onMessageBox = [&](const CString&) {
        // Condition 4 reads as "Continuously", and the action parameter in bytes 7 and 8 is 2, the
        // macro to run.
        Reply(0x57, Bytes{4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0});
    };
    Node().m_nTriggerInProgress = 1;
    Reply(0x38, InfoData(2, 0, 0, 0, 0, 0, 0));

    EXPECT_EQ(Node().m_aTriggerText[1], "Continuously, Run Macro 2");
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Get Controller Info Complete", "Get Trigger (Trigger=1) Complete"}));
    EXPECT_EQ(Node().m_config.m_nControllerType, 2);
    EXPECT_EQ(Node().m_strShortKindName, "Vexa R-4X");
    EXPECT_EQ(shell.refreshedPages.size(), 2u);
    EXPECT_EQ(Node().m_bResponse, 1);
}

// The minimum is 25 bytes. At 24 the reply is dropped whole, with no misc info rows, and the next
// full reply is accepted.
TEST_F(ZelConfigRepliesTest, ShortInfoReplyEndsTheCallWithoutResponse) {
    Node().m_strMfrId = "KEEP";
    Bytes data = InfoData(2);
    data.pop_back(); // 24 bytes
    Reply(0x38, data);

    EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Invalid controller info received - port may be echoing commands"));
    EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
    EXPECT_TRUE(shell.RowsOfKind(0).empty());
    EXPECT_EQ(Node().m_strMfrId, "KEEP");
    EXPECT_EQ(Node().m_bResponse, 0);
    EXPECT_EQ(Node().m_nLastOpcode, 0x38);
    EXPECT_TRUE(shell.refreshedPages.empty());
    EXPECT_TRUE(shell.statusUpdates.empty());

    Reply(0x38, InfoData(2));
    EXPECT_EQ(Node().m_strMfrId, "A4A5A6A7");
    EXPECT_EQ(Node().m_bResponse, 1);
}

// --- Set commands, reset and execute ---

TEST_F(ZelConfigRepliesTest, SetRepliesLogTheirMessageAndCloseThePleaseWaitWindow) {
    struct Case {
        u8 opcode, macro, trigger;
        const char* message;
        bool closesPleaseWait;
    };
    const Case cases[] = {
        {0x35, 0, 0, "Controller Resetting...", false},
        {0x36, 0, 0, "Set Controller Configuration Complete", true},
        {0x56, 0, 3, "Set Trigger (Trigger=3) Complete", true},
        {0x56, 0, 0, "Set Trigger (Disable All Triggers) Complete", true},
        {0x70, 3, 0, "Set Macro (Macro=3) Complete", true},
        {0x70, 0, 0, "Set Macro (Delete All Macros) Complete", true},
        {0x72, 5, 0, "Execute Macro (Macro=5) Complete", false},
        {0x72, 0, 0, "Execute Macro (Macro=0) Complete", false},
    };
    for (const Case& c : cases) {
        shell.Clear();
        // Opened afresh for each case, since a set reply in an earlier round may have closed it.
        shell.OpenPleaseWait("Please wait");
        Node().m_bResponse = 0;
        Node().m_nMacroInProgress = c.macro;
        Node().m_nTriggerInProgress = c.trigger;
        // A marker value: an acknowledgement must not touch the stored configuration.
        Node().m_config.m_nAfi = 0x5A;

        Reply(c.opcode);

        SCOPED_TRACE(c.message);
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{c.message});
        EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE)[0].tagData.IsEmpty());
        EXPECT_EQ(shell.pleaseWaitOpen, !c.closesPleaseWait);
        EXPECT_TRUE(shell.refreshedPages.empty());
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
        EXPECT_EQ(Node().m_bResponse, 1);
        EXPECT_EQ(Node().m_nLastOpcode, c.opcode);
        EXPECT_EQ(Node().m_config.m_nAfi, 0x5A);
    }
}

TEST_F(ZelConfigRepliesTest, SetReplyWithoutPleaseWaitWindowChangesNothingElse) {
    Reply(0x36);
    EXPECT_FALSE(shell.pleaseWaitOpen);
    EXPECT_EQ(LastResponse(), "Set Controller Configuration Complete");
}

// --- Triggers ---

TEST_F(ZelConfigRepliesTest, TriggerReplyStoresTheRecordOfTheTriggerInProgress) {
    Node().m_nTriggerInProgress = 3;
    Reply(0x57, Bytes{1, 0x00, 0x0F, 0x00, 0x05, 2, 1, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});

    const TriggerRecord& t = Node().m_aTrigger[3];
    EXPECT_EQ(t.m_nCondition, 1);
    EXPECT_EQ(t.m_wInputMask, 0x000F);
    EXPECT_EQ(t.m_wInputLevels, 0x0005);
    EXPECT_EQ(t.m_nMode, 2);
    EXPECT_EQ(t.m_nAction, 1);
    EXPECT_EQ(t.m_wActionParam, 0x1234);
    EXPECT_EQ(t.m_wOutputLevels, 0x5678);
    EXPECT_EQ(t.m_wParam3, 0x9ABC);
    EXPECT_EQ(t.m_wParam4, 0xDEF0);
    EXPECT_EQ(Node().m_aTriggerText[3], Node().GetTriggerText(3));
    EXPECT_EQ(Node().m_aTrigger[2].m_nCondition, 0);
    EXPECT_EQ(LastResponse(), "Get Trigger (Trigger=3) Complete");
    EXPECT_EQ(shell.refreshedPages.size(), 1u);
    EXPECT_EQ(Node().m_bResponse, 1);
}

TEST_F(ZelConfigRepliesTest, TriggerReplyWithoutATriggerInProgressStoresNothing) {
    const Bytes record{4, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0};
    // 0 stands for no request, and 9 and 255 are refused as slot numbers. The reply still counts
    // as a response, so the waiting command completes, but no record is written.
    for (u8 trigger : {u8(0), u8(9), u8(255)}) {
        shell.Clear();
        Node().m_nTriggerInProgress = trigger;
        Reply(0x57, record);
        EXPECT_EQ(LastResponse(), FormatText("Get Trigger (Trigger=%d) Complete", trigger));
        EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Trigger reply without a trigger request in progress"));
        EXPECT_EQ(Node().m_bResponse, 1);
    }
    for (int n = 0; n <= kTriggerSlots; ++n)
        EXPECT_EQ(Node().m_aTrigger[n].m_nCondition, 0) << n;
}

TEST_F(ZelConfigRepliesTest, ShortTriggerAfterALongOneStoresNoStaleBytes) {
    Node().m_nTriggerInProgress = 1;
    Reply(0x57, Bytes{4, 0, 0, 0, 0, 1, 0, 0, 7, 0, 0, 0, 0, 0, 0});
    ASSERT_EQ(Node().m_aTrigger[1].m_nCondition, 4);

    // The pool packet still holds the long reply's tail past this one's 14 bytes.
    Node().m_nTriggerInProgress = 2;
    // Byte 15 is missing, so the record is refused rather than completed from old packet contents.
    // Unlike a short configuration reply, this one still logs its completion message.
    Reply(0x57, Bytes{4, 0, 0, 0, 0, 1, 0, 0, 7, 0, 0, 0, 0, 0});

    EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Invalid trigger packet received"));
    EXPECT_EQ(Node().m_aTrigger[2].m_nCondition, 0);
    EXPECT_EQ(Node().m_aTrigger[2].m_wActionParam, 0);
    EXPECT_EQ(Node().m_aTrigger[1].m_wActionParam, 7);
    EXPECT_EQ(LastResponse(), "Get Trigger (Trigger=2) Complete");
}

// --- Macros ---

TEST_F(ZelConfigRepliesTest, MacroReplyRecomputesLengthFromItsBody) {
    struct Case {
        u32 count;
        int lastNonZero; // -1: all zero
        u8 length;
        const char* sizeText;
    };
    const Case cases[] = {
        {255, 34, 37, "37 Bytes"}, {255, -1, 0, "Empty"}, {10, 9, 12, "12 Bytes"},
        {1, 0, 3, "3 Bytes"},      {0, -1, 0, "Empty"},   {256, 255, 255, "255 Bytes"},
    };
    for (const Case& c : cases) {
        Bytes body(c.count, 0);
        // The fill runs through 1..7 and never yields zero, so lastNonZero really is the last
        // non-zero index.
        for (int i = 0; i <= c.lastNonZero; ++i)
            body[size_t(i)] = u8(i % 7 + 1);
        Node().m_nMacroInProgress = 4;
        Reply(0x71, body);
        EXPECT_EQ(Node().m_aMacroLength[4], c.length) << c.count << " bytes";
        EXPECT_EQ(Node().m_aMacroSizeText[4], c.sizeText);
        EXPECT_EQ(LastResponse(), "Get Macro (Macro=4) Complete");
    }
    EXPECT_EQ(shell.refreshedPages.size(), std::size(cases));
}

TEST_F(ZelConfigRepliesTest, ShortMacroAfterALongOneKeepsNoStaleBytes) {
    Node().m_nMacroInProgress = 1;
    Reply(0x71, Bytes(200, 0x5A));
    ASSERT_EQ(Node().m_aMacroLength[1], 202);

    // Same macro: the earlier body's tail is gone.
    Reply(0x71, Bytes{1, 2, 3, 4, 5});
    EXPECT_EQ(Node().m_aMacroLength[1], 7);
    EXPECT_EQ(Node().m_aMacroSizeText[1], "7 Bytes");
    EXPECT_EQ(Node().m_aMacroBody[1][5], 0);

    // Another macro: nothing of the pool packet's earlier frame past the count.
    Node().m_nMacroInProgress = 2;
    // Fills the packet storage with a long frame again, so that leftovers would show up in macro
    // 3.
    Reply(0x71, Bytes(200, 0x5A));
    Node().m_nMacroInProgress = 3;
    Reply(0x71, Bytes{9});
    EXPECT_EQ(Node().m_aMacroLength[3], 3);
    for (int i = 1; i < kMacroBodySize; ++i)
        ASSERT_EQ(Node().m_aMacroBody[3][i], 0) << i;
}

// For kind 13 the number of bytes received is the length. Only the first of the 20 bytes is
// non-zero, so recomputing would have given 3.
TEST_F(ZelConfigRepliesTest, GatewayKindKeepsTheReportedMacroLength) {
    device->m_nKind = 13;
    Node().m_nMacroInProgress = 2;
    Bytes body(20, 0);
    body[0] = 1;
    Reply(0x71, body);
    EXPECT_EQ(Node().m_aMacroLength[2], 20);
    EXPECT_EQ(Node().m_aMacroSizeText[2], "20 Bytes");

    // A body holds 256 bytes; the length saturates rather than wrapping to a small number.
    Reply(0x71, Bytes(300, 0x11));
    EXPECT_EQ(Node().m_aMacroLength[2], 255);
    EXPECT_EQ(Node().m_aMacroBody[2][255], 0x11);
    EXPECT_EQ(Node().m_aMacroBody[3][0], 0); // the next macro's body is untouched
}

TEST_F(ZelConfigRepliesTest, MacroReplyWithoutAMacroInProgressStoresNothing) {
    for (u8 macro : {u8(0), u8(9), u8(200)}) {
        shell.Clear();
        Node().m_nMacroInProgress = macro;
        Reply(0x71, Bytes(40, 0x33));
        EXPECT_EQ(LastResponse(), FormatText("Get Macro (Macro=%d) Complete", macro));
        EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Macro reply without a macro request in progress"));
        EXPECT_EQ(Node().m_bResponse, 1);
    }
    // Slot 0 is included, since a macro number of 0 must not be used as an index either.
    for (int m = 0; m <= kMacroSlots; ++m) {
        EXPECT_EQ(Node().m_aMacroLength[m], 0) << m;
        EXPECT_EQ(Node().m_aMacroBody[m][0], 0) << m;
    }
}

// --- UHF configuration ---

TEST_F(ZelConfigRepliesTest, UhfParserUnpacksTheFlagBytes) {
    CProtocolPacket packet;
    const u8 wire[] = {0x01, 0xF4, 2, 3, 7, 4, 1, 0xD6, 0xFE};
    std::copy(std::begin(wire), std::end(wire), packet.m_aData);
    packet.m_nDataCount = 9;
    Node().m_uhf.m_aEpc[0] = 0xEE;

    Zel().ParseUhfConfiguration(packet);

    const UhfConfigBlock& u = Node().m_uhf;
    EXPECT_EQ(u.m_wPower, 500);
    EXPECT_EQ(u.m_nRegion, 2);
    EXPECT_EQ(u.m_nProtocol, 3);
    EXPECT_EQ(u.m_nQ, 7);
    EXPECT_EQ(u.m_nModulation, 4);
    EXPECT_EQ(u.m_nInventoryType, 1);
    EXPECT_EQ(u.m_nSession, 2);
    EXPECT_EQ(u.m_bTarget, 1);
    EXPECT_EQ(u.m_bSelected, 0);
    EXPECT_EQ(u.m_nChannel, 13);
    EXPECT_EQ(u.m_bHopping, 0);
    EXPECT_EQ(u.m_bChooseNearest, 1);
    // The EPC is not part of this reply, so parsing must leave it alone.
    EXPECT_EQ(u.m_aEpc[0], 0xEE);
}

TEST_F(ZelConfigRepliesTest, UhfParserRefusesAShortReply) {
    CProtocolPacket packet;
    for (u8& byte : packet.m_aData)
        byte = 0x55; // stale bytes past the count
    // One short of the nine bytes needed. The 0x55 fill would show up in the power or region if
    // the parser read without checking the count.
    packet.m_nDataCount = 8;
    Node().m_uhf.m_wPower = 123;
    Node().m_uhf.m_nRegion = 2;
    Zel().ParseUhfConfiguration(packet);
    EXPECT_TRUE(shell.HasRow(LOG_DETAIL, "Invalid UHF configuration received"));
    EXPECT_EQ(Node().m_uhf.m_wPower, 123);
    EXPECT_EQ(Node().m_uhf.m_nRegion, 2);
}

// --- Wire forms shared with the network engine and the configuration file ---

TEST(ControllerRecordWireTest, ConfigurationEncodesBigEndianAndDecodesBack) {
    ControllerConfigBlock block;
    block.m_dwCrStart = 0x00011234; // only the low 16 bits travel
    block.m_dwCrLength = 0x0056;
    block.m_nCrDelay = 9;
    block.m_nNodeAddress = 7;
    block.m_nAfi = 0x42;
    block.m_dwProtocol = 0x104;
    block.m_nTagType = 3;
    block.m_nAcMode = 1;
    block.m_nInterface = 0x43;
    block.m_nOptions1 = 0x60;
    block.m_nOptions2 = 0x01;
    block.m_nControllerType = 12;
    const u8 version[4] = {3, 1, 0, 2};
    std::copy(std::begin(version), std::end(version), block.m_aVersion);

    u8 wire[kControllerConfigWireSize];
    EncodeControllerConfig(block, 2, wire);
    EXPECT_EQ(Bytes(std::begin(wire), std::end(wire)),
              (Bytes{0x12, 0x34, 0x00, 0x56, 9, 7, 0x42, 0x04, 3, 1, 0x43, 0x60, 2, 0x01, 12, 3, 1, 0, 2}));

    ControllerConfigBlock decoded;
    decoded.m_nNodeAddress = 5;
    u32 specialSw = 0;
    DecodeControllerConfig(PacketData(wire, sizeof wire), 0, decoded, specialSw);
    EXPECT_EQ(decoded.m_dwCrStart, 0x1234u);
    EXPECT_EQ(decoded.m_dwProtocol, 4u);
    // The encoder writes the node address but the decoder skips it. That is why the address is set
    // back to 7 below before the second encoding is compared with the first.
    EXPECT_EQ(decoded.m_nNodeAddress, 5);
    EXPECT_EQ(specialSw, 2u);
    u8 again[kControllerConfigWireSize];
    decoded.m_nNodeAddress = 7;
    EncodeControllerConfig(decoded, specialSw, again);
    EXPECT_EQ(Bytes(std::begin(again), std::end(again)), Bytes(std::begin(wire), std::end(wire)));
    EXPECT_EQ(FormatSoftwareVersion(decoded), "3.1.0.2");
}

TEST(ControllerRecordWireTest, TriggerRoundTripsAtAnOffset) {
    TriggerRecord trigger{5, 0x0102, 0x0304, 1, 2, 0x0506, 0x0708, 0x090A, 0x0B0C};
    // The 0xEE in front is a guard byte. The record's 15 bytes fill the rest of the array exactly,
    // and the guard must be unchanged after encoding at offset 1.
    u8 slot[16] = {0xEE};
    EncodeTrigger(trigger, slot + 1);
    EXPECT_EQ(Bytes(slot, slot + 16), (Bytes{0xEE, 5, 1, 2, 3, 4, 1, 2, 5, 6, 7, 8, 9, 10, 11, 12}));

    TriggerRecord decoded;
    DecodeTrigger(PacketData(slot, sizeof slot), 1, decoded);
    u8 again[kTriggerWireSize];
    EncodeTrigger(decoded, again);
    EXPECT_EQ(Bytes(std::begin(again), std::end(again)), Bytes(slot + 1, slot + 16));
}

TEST(ControllerRecordWireTest, UhfEncodeMasksEachFieldToItsBits) {
    UhfConfigBlock uhf;
    uhf.m_wPower = 300;
    uhf.m_nSession = 7; // two bits only
    uhf.m_bTarget = 5;  // any non-zero sets the bit
    uhf.m_bSelected = 1;
    uhf.m_nChannel = 0x1D; // four bits only
    uhf.m_bHopping = 1;
    uhf.m_bChooseNearest = 0;
    u8 wire[kUhfConfigWireSize];
    EncodeUhfConfig(uhf, wire);
    EXPECT_EQ(wire[0], 0x01);
    EXPECT_EQ(wire[1], 0x2C);
    // Session 7 is cut to 3, target 5 becomes 1, and channel 0x1D is cut to 13: 3 + 4 + 8 + 13 *
    // 16 = 0xDF.
    EXPECT_EQ(wire[7], 0xDF);
    EXPECT_EQ(wire[8], 0x01);

    UhfConfigBlock decoded;
    DecodeUhfConfig(PacketData(wire, sizeof wire), 0, decoded);
    EXPECT_EQ(decoded.m_nSession, 3);
    EXPECT_EQ(decoded.m_bTarget, 1);
    EXPECT_EQ(decoded.m_bSelected, 1);
    EXPECT_EQ(decoded.m_nChannel, 13);
    EXPECT_EQ(decoded.m_bHopping, 1);
    EXPECT_EQ(decoded.m_bChooseNearest, 0);
}

} // namespace
