/*
 * Checks how a device's network engine turns received frames into changes to node records and
 * calls on the shell. The dispatch tests feed raw bytes to ReceiveChar, or fill a pool packet by
 * hand, then let ProcessNextPacket handle it and inspect the node record and what the recording
 * shell collected. The parser tests skip the queue and hand a built packet straight to one Parse
 * method. The tag-ID tests call a static function and need no device. The current-device globals
 * point at a second device throughout the fixture, so code that relied on them would update the
 * wrong record.
 */
#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

using Bytes = std::vector<u8>;

class RuvDispatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        gateway = std::make_unique<CDevice>();
        gateway->SetKind(17);
        gateway->m_strPort = "10.0.0.5";
        other = std::make_unique<CDevice>();
        other->SetKind(13);
        // The pages show another device: replies still update their own one.
        g_pCurrentDevice = other.get();
        // Address 5 matches the node used in the record-selection test, so a mix-up between the
        // two devices shows there.
        g_pCurrentNode = &other->m_aNodes[5];
    }
    // The globals point into the device owned by the fixture. Clearing them here, before the
    // members are destroyed, leaves no dangling pointer for the next test.
    void TearDown() override {
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
    }
    CRuvProtocol& Engine() { return gateway->m_connection.m_ruv; }
    CNode& Node(u8 address) { return gateway->m_aNodes[address]; }
    void Feed(const Bytes& bytes) {
        for (u8 byte : bytes)
            Engine().ReceiveChar(byte);
    }
    // Receives one frame and dispatches it, as one service tick would.
    void Dispatch(const Bytes& frame) {
        Feed(frame);
        // Exactly one packet must be queued: zero means the frame was not accepted, more means it
        // was split. A failed ASSERT returns from this helper but does not stop the calling test.
        ASSERT_EQ(Engine().m_nQueued, 1u);
        Engine().ProcessNextPacket();
    }
    // Compares addresses, not contents, so a refresh of the same node number on the other device
    // does not count.
    bool Refreshed(CNode& node) const {
        return std::find(shell.refreshedPages.begin(), shell.refreshedPages.end(), &node) !=
               shell.refreshedPages.end();
    }

    // Members are destroyed in reverse order, so both devices are gone before the shell is.
    RecordingShell shell;
    std::unique_ptr<CDevice> gateway;
    std::unique_ptr<CDevice> other;
};

TEST_F(RuvDispatchTest, EmptyQueueChangesNothing) {
    Engine().ProcessNextPacket();
    EXPECT_TRUE(shell.rows.empty());
    EXPECT_TRUE(shell.statusUpdates.empty());
    EXPECT_TRUE(shell.refreshedPages.empty());
}

TEST_F(RuvDispatchTest, NodeByteSelectsTheRecordOfTheReceivingDevice) {
    Dispatch(RuvReplyOf(0xAA, 0x0B, 5, {1, 2, 3}));
    EXPECT_EQ(Node(5).m_bResponse, 1);
    EXPECT_EQ(Node(5).m_nLastOpcode, 0x0B);
    // This is the record g_pCurrentNode points at. It stays untouched because the record is chosen
    // from the receiving engine's device and the node byte.
    EXPECT_EQ(other->m_aNodes[5].m_bResponse, 0);
    ASSERT_EQ(shell.statusUpdates.size(), 1u);
    EXPECT_EQ(shell.statusUpdates[0].first, &Node(5));
    EXPECT_EQ(shell.statusUpdates[0].second, TRUE);

    auto responses = shell.RowsOfKind(LOG_RESPONSE);
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0].detail, " Complete"); // no name, no handler
    EXPECT_EQ(responses[0].node, "Node 5");
    EXPECT_EQ(responses[0].port, "10.0.0.5");
    // The logged row keeps the whole frame, header included, not just the three data bytes.
    EXPECT_EQ(responses[0].raw, RuvReplyOf(0xAA, 0x0B, 5, {1, 2, 3}));
    EXPECT_TRUE(shell.refreshedPages.empty());
}

TEST_F(RuvDispatchTest, DefaultEntryAndPageRefreshByOpcode) {
    struct Case {
        u8 opcode;
        const char* detail;
        bool refreshes;
    };
    // The cases cover a named opcode that refreshes the page, a named one that does not, and one
    // without a name. With no name the text is just the suffix, so its leading space remains.
    const Case cases[] = {
        {0x98, "Multitag Search All Complete", true},
        {0x5F, "Tag Reset Counter Complete", false},
        {0x19, " Complete", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        shell.Clear();
        // Refreshed searches the whole list, so an entry left by an earlier case for the same node
        // would hide a wrong result.
        shell.refreshedPages.clear();
        Dispatch(RuvReplyOf(0xAA, c.opcode, 2));
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{c.detail});
        EXPECT_EQ(Refreshed(Node(2)), c.refreshes);
        EXPECT_EQ(Node(2).m_nLastOpcode, c.opcode);
    }
}

TEST_F(RuvDispatchTest, NotificationSetsTheFlagsTheWaitsWatch) {
    // A value different from the notification's code 0x06, so the check below proves that a
    // notification is not recorded as the last opcode.
    Node(7).m_nLastOpcode = 0x33;
    Dispatch(RuvReplyOf(0xFE, 0x06, 7));
    EXPECT_EQ(Node(7).m_bResponse, 1);
    EXPECT_EQ(Node(7).m_bNotification, 1);
    EXPECT_EQ(Node(7).m_nLastNotificationCode, 0x06);
    EXPECT_EQ(Node(7).m_nNotificationCount, 1u);
    EXPECT_EQ(Node(7).m_nLastOpcode, 0x33);
    EXPECT_EQ(shell.Details(LOG_NOTIFICATION),
              std::vector<CString>{"Unidentified Notification Message from Node 7"});
    EXPECT_EQ(Node(7).m_strLastNotification, "Unidentified Notification Message from Node 7");
    EXPECT_EQ(shell.statusUpdates.size(), 1u);
}

TEST_F(RuvDispatchTest, ErrorReplySetsTheErrorFlagAndKeepsTheLastOpcode) {
    Node(4).m_nLastOpcode = 0x05;
    Dispatch(RuvReplyOf(0xFF, 0x05, 4, {0x05}));
    EXPECT_EQ(Node(4).m_bResponse, 1);
    EXPECT_EQ(Node(4).m_bError, 1);
    EXPECT_EQ(Node(4).m_nErrorCount, 1u);
    EXPECT_EQ(Node(4).m_nLastOpcode, 0x05);
    EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{"Read Error"});
    EXPECT_EQ(Node(4).m_strLastError, "Read Error");
    EXPECT_TRUE(shell.refreshedPages.empty());

    shell.Clear();
    // A code without a text is shown as two hex digits: 0x99 gives 99, not 153.
    Dispatch(RuvReplyOf(0xFF, 0x05, 4, {0x99}));
    EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{"Error Code 99"});
}

TEST_F(RuvDispatchTest, ReplyOfLenSixHasNoDataWhateverDatabytesSays) {
    // A first reply leaves 0x05 in the pool packet that the next one reuses.
    Dispatch(RuvReplyOf(0xFF, 0x05, 4, {0x05, 0x06, 0x07, 0x08, 0x09}));
    shell.Clear();
    // The second byte gives length 6, which leaves no room for data, while the last byte claims
    // five data bytes. The length wins, so the error code reads as 00. Trusting the count would
    // pick up the stale 0x05 and log "Read Error".
    Dispatch({0x00, 0x06, 0xFF, 0x05, 0x00, 0x04, 0, 0, 0, 0, 0, 0x05});
    EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{"Error Code 00"});
}

TEST_F(RuvDispatchTest, PacketOfAnotherTypeIsLoggedAsBadlyFormed) {
    // Fills the queue by hand, bypassing the receiver. Nothing has been received yet, so the first
    // packet belongs in slot 0; Commit then counts it as queued for ProcessNextPacket.
    PacketQueue::Allocate(Engine().m_apPackets);
    CProtocolPacket* packet = Engine().m_apPackets[0];
    packet->m_nType = 0x55;
    packet->m_nNode = 6;
    packet->m_nFrameLength = 3;
    PacketQueue::Commit(Engine().m_nWritePos, Engine().m_nQueued);
    Engine().ProcessNextPacket();
    EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{"Badly formed RUV Response!"});
    EXPECT_EQ(Node(6).m_bResponse, 0);
    // The shell still gets one status update, although the node's response flag stays clear.
    EXPECT_EQ(shell.statusUpdates.size(), 1u);
}

TEST_F(RuvDispatchTest, NodeByteBeyondTheRecordsIsNotUsedAsAnIndex) {
    PacketQueue::Allocate(Engine().m_apPackets);
    CProtocolPacket* packet = Engine().m_apPackets[0];
    packet->m_nType = 0xAA;
    packet->m_nOpcode = 0x0B;
    packet->m_nNode = 200;
    packet->m_nFrameLength = 5000; // also beyond the frame buffer
    PacketQueue::Commit(Engine().m_nWritePos, Engine().m_nQueued);
    Engine().ProcessNextPacket();
    auto responses = shell.RowsOfKind(LOG_RESPONSE);
    ASSERT_EQ(responses.size(), 1u);
    // The reply is still logged, but its raw copy is cut to the buffer size instead of the claimed
    // 5000 bytes.
    EXPECT_EQ(responses[0].raw.size(), kFrameBufferSize);
    for (u8 n = 0; n < kNodesPerDevice; ++n)
        EXPECT_EQ(Node(n).m_bResponse, 0);
}

// The tag-ID text of a reply whose data is 0x10, 0x11, ...
CString TagIdTextOf(u8 opcode, u8 controllerType, u8 options2, u32 dataCount) {
    CNode node;
    node.m_config.m_nControllerType = controllerType;
    node.m_config.m_nOptions2 = options2;
    CProtocolPacket packet;
    packet.m_nDataCount = dataCount;
    // Fills 20 bytes whatever dataCount says, so reading past the count would show up as extra
    // digits in the text.
    for (u32 i = 0; i < 20; ++i)
        packet.m_aData[i] = u8(0x10 + i);
    // ID length by node: 12 bytes for UHF, otherwise 4 when bit 0 of the options is set and 8 when
    // it is clear.
    const u8 idLength = controllerType == kControllerTypeUhf ? 12 : (options2 & 1 ? 4 : 8);
    RuvReply reply{packet, PacketData(packet), 1, node, nullptr, CTime(), {}, opcode, idLength, {}};
    return CRuvProtocol::TagIdText(reply);
}

TEST(RuvTagIdTextTest, FollowsTheNodesIdRules) {
    EXPECT_EQ(TagIdTextOf(0x0E, 2, 0x01, 12), "1011121314151617"); // Reduced UIDs: up to 8 bytes
    // With the options bit set a short reply is still shown, here all three bytes. Without it, a
    // reply shorter than the full ID gives an empty text, as with 10 of 12 or 7 of 8 bytes below.
    EXPECT_EQ(TagIdTextOf(0x0E, 2, 0x01, 3), "101112");
    EXPECT_EQ(TagIdTextOf(0x97, 11, 0x00, 12), "101112131415161718191A1B");
    EXPECT_EQ(TagIdTextOf(0x97, 11, 0x00, 10), "");
    EXPECT_EQ(TagIdTextOf(0x07, 11, 0x00, 14), "101112131415161718191A1B1C1D"); // all data bytes
    EXPECT_EQ(TagIdTextOf(0x0E, 2, 0x00, 9), "1011121314151617");
    EXPECT_EQ(TagIdTextOf(0x0E, 2, 0x00, 7), "");
}

// Parsers of the controller records.

CProtocolPacket PacketOf(u8 node, const Bytes& data, u8 month = 0) {
    // The month fills the first time stamp byte, which ParseTrigger reads as the trigger number.
    // The copy has no bounds check, so the data must fit m_aData.
    CProtocolPacket packet;
    packet.m_nType = 0xAA;
    packet.m_nNode = node;
    packet.m_aTimestamp[0] = month;
    packet.m_nDataCount = u32(data.size());
    std::copy(data.begin(), data.end(), packet.m_aData);
    return packet;
}

// Builds 19 bytes, the controller type at index 14 and the four version bytes after it. The
// leading 0x12, 0x34 are read high byte first as 0x1234.
Bytes ConfigData(u8 type, u8 v0, u8 v1, u8 v2, u8 v3) {
    return {0x12, 0x34, 0x00, 0x56, 9, 7, 0x42, 4, 3, 1, 0x43, 0x60, 2, 0x01, type, v0, v1, v2, v3};
}

// Builds 25 bytes: type, four version bytes, the CRC at 6 and 7, the loader version at 8 and 9,
// the module bytes from 10, and the manufacturer ID A0 to A7 from 14. The loader version has one
// digit per half byte, so 0x12, 0x34 reads 1.2.3.4.
Bytes InfoData(u8 type, u8 b10 = 0, u8 b11 = 0, u8 b12 = 0, u8 b13 = 0, u8 v0 = 2, u8 v1 = 2) {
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

// One slot is 16 bytes. The macro number is stored high byte first, and the last two bytes become
// m_wParam4, 0x5678.
Bytes TriggerSlot(u8 condition, u16 macro) {
    return {0xEE,           condition, 0x00, 0x01, 0x00, 0x01, 1,    0,
            u8(macro >> 8), u8(macro), 0,    0,    0x12, 0x34, 0x56, 0x78};
}

TEST_F(RuvDispatchTest, ConfigurationParserFillsThePacketsNode) {
    Engine().ParseControllerConfiguration(PacketOf(3, ConfigData(2, 2, 2, 0x44, 5)));
    const CNode& node = Node(3);
    EXPECT_EQ(node.m_config.m_nNodeAddress, 3);
    EXPECT_EQ(node.m_config.m_dwCrStart, 0x1234u);
    EXPECT_EQ(node.m_config.m_nControllerType, 2);
    EXPECT_EQ(node.m_nSpecialSw, 2u);
    EXPECT_EQ(node.m_strSoftwareVersion, "2.2.D.5");
    EXPECT_EQ(node.m_strInterfaceName, "RS232/USB");

    // The same data at address 31 gives "Loader Only" in place of 2.2.D.5, so the address
    // overrides the version bytes.
    Engine().ParseControllerConfiguration(PacketOf(31, ConfigData(2, 2, 2, 0x44, 5)));
    EXPECT_EQ(Node(31).m_strSoftwareVersion, "Loader Only");

    // One byte short of the 19 needed: the packet is reported and the record keeps its zero start
    // value.
    Engine().ParseControllerConfiguration(PacketOf(4, Bytes(18, 0x11)));
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Invalid node configuration received"});
    EXPECT_EQ(shell.RowsOfKind(LOG_DETAIL)[0].node, "Node 4");
    EXPECT_EQ(Node(4).m_config.m_dwCrStart, 0u);
}

TEST_F(RuvDispatchTest, InfoParserNamesTheControllerAndItsModule) {
    // Starts with another type to show that the type in the packet, 3, replaces the stored one.
    Node(3).m_config.m_nControllerType = 2;
    Engine().ParseControllerInfo(PacketOf(3, InfoData(3, 0x45, 0x43, 3)));
    const CNode& node = Node(3);
    EXPECT_EQ(node.m_config.m_nControllerType, 3);
    EXPECT_EQ(node.m_strEthernetModule, "Compatible3");
    EXPECT_EQ(node.m_strFirmwareCrc, "BEEF");
    EXPECT_EQ(node.m_strMfrId, "A4A5A6A7");
    EXPECT_EQ(node.m_strShortKindName, "Vexa R-21");
    EXPECT_EQ(shell.Details(0),
              (std::vector<CString>{"# Device Type: Vexa R-21", "# S/W Version: 2.2.D.5   Compatible3",
                                    "# Loader Version: 1.2.3.4"}));
    EXPECT_TRUE(shell.messageBoxes.empty());

    // Type 11 shows all eight ID bytes, where type 3 above shows the last four.
    Engine().ParseControllerInfo(PacketOf(5, InfoData(11, 0, 0, 0, 1)));
    EXPECT_EQ(Node(5).m_strMfrId, "A0A1A2A3A4A5A6A7");
}

TEST_F(RuvDispatchTest, InfoFromTheLoaderAddressShowsTheLoaderBox) {
    Engine().ParseControllerInfo(PacketOf(31, InfoData(1)));
    const CNode& node = Node(31);
    EXPECT_EQ(node.m_strSoftwareVersion, "Loader Only");
    EXPECT_EQ(node.m_strLoaderVersion, "Unknown");
    EXPECT_EQ(shell.Details(0),
              (std::vector<CString>{"# Device Type: Vexa R-14", "# Loader Version: Unknown"}));
    ASSERT_EQ(shell.messageBoxes.size(), 1u);

    shell.messageBoxes.clear();
    // Type 2 reports its loader version from the same address, where type 1 above gives "Unknown".
    Engine().ParseControllerInfo(PacketOf(31, InfoData(2)));
    EXPECT_EQ(Node(31).m_strLoaderVersion, "1.2.3.4");

    shell.Clear();
    Engine().ParseControllerInfo(PacketOf(6, InfoData(2, 0, 0, 0, 0, 0, 0)));
    EXPECT_EQ(shell.messageBoxes.size(), 1u); // version 0.0 is a loader too
    EXPECT_TRUE(shell.HasRow(0, "# S/W Version: 0.0.D.5   "));

    shell.Clear();
    Bytes shortInfo = InfoData(2);
    shortInfo.pop_back();
    Engine().ParseControllerInfo(PacketOf(7, shortInfo));
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Invalid node info received"});
    EXPECT_EQ(Node(7).m_strFirmwareCrc, CString());
}

TEST_F(RuvDispatchTest, TriggerListStoresEachSlotIntoItsTrigger) {
    Bytes data;
    for (u8 i = 0; i < 8; ++i) {
        // Slot i carries macro i + 1, its own trigger number, and a condition from 0 to 5. Slot 6
        // therefore holds condition 0 and macro 7, and must land in trigger 7.
        Bytes slot = TriggerSlot(u8(i % 6), u16(i + 1));
        data.insert(data.end(), slot.begin(), slot.end());
    }
    Engine().ParseTriggers(PacketOf(3, data));
    const CNode& node = Node(3);
    for (u8 t = 1; t <= 8; ++t) {
        EXPECT_EQ(node.m_aTrigger[t].m_nCondition, (t - 1) % 6);
        EXPECT_EQ(node.m_aTrigger[t].m_wActionParam, t);
        EXPECT_EQ(node.m_aTrigger[t].m_wParam4, 0x5678);
        EXPECT_EQ(node.m_aTriggerText[t], node.GetTriggerText(t));
    }

    // With 127 of 128 bytes the whole list is refused; even the complete first slot is not stored.
    data.pop_back();
    Engine().ParseTriggers(PacketOf(4, data));
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Invalid Triggers Packet info received"});
    EXPECT_EQ(Node(4).m_aTrigger[1].m_wActionParam, 0);
}

TEST_F(RuvDispatchTest, SingleTriggerTakesItsNumberFromTheHeader) {
    Engine().ParseTrigger(PacketOf(3, TriggerSlot(2, 7), 5));
    EXPECT_EQ(Node(3).m_aTrigger[5].m_nCondition, 2);
    EXPECT_EQ(Node(3).m_aTrigger[5].m_wActionParam, 7);
    EXPECT_EQ(Node(3).m_aTriggerText[5], Node(3).GetTriggerText(5));

    // Valid trigger numbers are 1 to 8, so these probe just below, just above and the largest
    // byte.
    for (u8 number : {u8(0), u8(9), u8(0xFF)}) {
        shell.Clear();
        Engine().ParseTrigger(PacketOf(3, TriggerSlot(3, 9), number));
        EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Invalid trigger packet received"});
    }
    Bytes shortSlot = TriggerSlot(3, 9);
    shortSlot.pop_back();
    shell.Clear();
    Engine().ParseTrigger(PacketOf(3, shortSlot, 5));
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Invalid trigger packet received"});
    // Macro 7 from the first packet survives; neither the bad numbers nor the short slot stored
    // their 9.
    EXPECT_EQ(Node(3).m_aTrigger[5].m_wActionParam, 7);
}

TEST_F(RuvDispatchTest, UhfParserDecodesTheRadioSettings) {
    // The EPC is not part of this reply, so a marker set beforehand must survive the parse.
    Node(2).m_uhf.m_aEpc[0] = 0x77;
    // The first two bytes are the power, high byte first: 0x01F4 is 500.
    Engine().ParseUhfConfiguration(PacketOf(2, {0x01, 0xF4, 2, 3, 4, 6, 1, 0x5E, 0x03}));
    const UhfConfigBlock& uhf = Node(2).m_uhf;
    EXPECT_EQ(uhf.m_wPower, 500);
    EXPECT_EQ(uhf.m_nRegion, 2);
    EXPECT_EQ(uhf.m_nSession, 2);
    EXPECT_EQ(uhf.m_bTarget, 1);
    EXPECT_EQ(uhf.m_bSelected, 1);
    EXPECT_EQ(uhf.m_nChannel, 5);
    EXPECT_EQ(uhf.m_bHopping, 1);
    EXPECT_EQ(uhf.m_bChooseNearest, 1);
    EXPECT_EQ(uhf.m_aEpc[0], 0x77);

    // The two bytes would be enough for a power of 16, but the length is checked before any field
    // is stored, so 500 remains.
    Engine().ParseUhfConfiguration(PacketOf(2, {0x00, 0x10}));
    EXPECT_EQ(Node(2).m_uhf.m_wPower, 500);
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Invalid UHF configuration received"});
}

} // namespace
