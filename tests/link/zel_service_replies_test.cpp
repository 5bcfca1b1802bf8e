// Replies to the controller's service commands and the controller's own text lines, fed through the
// real receiver and dispatcher.
#include "link/app_state.h"
#include "link/device.h"
#include "link/node.h"
#include "platform/clock.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// The shell, plus whether each row was written while the log was told to add no list row.
class SuppressionShell : public RecordingShell {
public:
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
        // Sampled inside the call because the flag is down again once the dispatcher returns;
        // reading it in the test afterwards would show 0.
        suppressed.push_back(App().m_bSuppressLogRow != 0);
    }
    std::vector<bool> suppressed;
};

// Copies a raw field into an array that compares by value; two C arrays passed to EXPECT_EQ would
// be compared by address.
std::array<u8, 4> Four(const u8 (&field)[4]) {
    return {field[0], field[1], field[2], field[3]};
}

// Points the global application state, clock, device and node at its own members and feeds frames
// to that device's engine. The members are public because the table checks reach them through a
// ZelServiceRepliesTest reference, and C++ lets a derived test class use protected members only
// through its own type.
class ZelServiceRepliesTest : public ::testing::Test {
public:
    void SetUp() override {
        SetAppState(&app);
        SetClock(&clock);
        device = std::make_unique<CDevice>();
        device->SetKind(2);
        device->m_strPort = "Com1";
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &Node();
        // Marks the gateway so that a reply that writes past the address and the mask shows up;
        // the address reply carries eight bytes, four for each, and no gateway.
        std::fill_n(Connection().m_aGateway, 4, u8(9));
    }
    void TearDown() override {
        // TearDown runs before the members are destroyed, so the globals are cleared while what
        // they point to still exists.
        g_pCurrentNode = nullptr;
        g_pCurrentDevice = nullptr;
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    CNode& Node() { return device->m_aNodes[kControllerNodeAddress]; }
    CDeviceConnection& Connection() { return device->m_connection; }
    CZelProtocol& Zel() { return Connection().m_zel; }

    // Leaves the whole frame with the receiver and dispatches nothing, so a test can choose when
    // the packet is taken.
    void Queue(u8 opcode, const Bytes& data = {}) {
        for (u8 byte : ZelFrameOf(opcode, data))
            Zel().ReceiveChar(byte);
    }
    // One reply through the real receiver and dispatcher, as one service tick takes it.
    void Reply(u8 opcode, const Bytes& data = {}) {
        Queue(opcode, data);
        Zel().ProcessNextPacket();
    }
    // Clears only what was recorded and the response flag. Stored node and connection values carry
    // over from row to row, so a test that checks them for being untouched has to seed them
    // itself.
    void Reset() {
        shell.Clear();
        shell.suppressed.clear();
        Node().m_bResponse = 0;
    }

    CAppState app;
    VirtualClock clock;
    SuppressionShell shell;
    std::unique_ptr<CDevice> device;
};

TEST_F(ZelServiceRepliesTest, RepliesLogTheirCompletionAndStoreTheirValues) {
    const auto none = [](ZelServiceRepliesTest&) {};
    const struct {
        u8 opcode;
        Bytes data;
        const char* message;
        bool refreshes;
        std::function<void(ZelServiceRepliesTest&)> check;
    } cases[] = {
        {0xF3, {}, "Invalidate Software Complete", false, none},
        {0xA6, {0x12, 0x34, 0x56}, "Read Flash Complete", false, none},
        {0xA7, {}, "Set IP Address Complete", false, none},
        {0xA8,
         {0x0A, 0x01, 0x02, 0x03, 0xFF, 0xFF, 0xFF, 0x00},
         "Get IP Address Complete",
         true,
         [](ZelServiceRepliesTest& t) {
             EXPECT_EQ(Four(t.Connection().m_aIpAddress), (std::array<u8, 4>{10, 1, 2, 3}));
             EXPECT_EQ(Four(t.Connection().m_aSubnetMask), (std::array<u8, 4>{255, 255, 255, 0}));
             EXPECT_TRUE(t.shell.messageBoxes.empty());
         }},
        {0x78,
         {0x00, 0x3C, 0x01},
         "Get Bluetooth Configuration Complete (Poweroff Timeout=60 Seconds,Packet Protocol=Yes)",
         true,
         [](ZelServiceRepliesTest& t) {
             // High byte first: 0x00 and 0x3C give 60, and in the next row 0x01 and 0x2C give 256
             // + 44 = 300.
             EXPECT_EQ(t.Node().m_wBluetoothPowerOffTimeout, 60);
             // Stored as 0 or 1, not as the byte received: the next row sends 0x80 and expects 1
             // too.
             EXPECT_EQ(t.Node().m_bBluetoothPacketProtocol, 1);
         }},
        {0x78,
         {0x01, 0x2C, 0x80},
         "Get Bluetooth Configuration Complete (Poweroff Timeout=300 Seconds,Packet Protocol=Yes)",
         true,
         [](ZelServiceRepliesTest& t) { EXPECT_EQ(t.Node().m_bBluetoothPacketProtocol, 1); }},
        {0x78,
         {0xFF, 0xFF, 0x00},
         "Get Bluetooth Configuration Complete (Poweroff Timeout=65535 Seconds,Packet Protocol=No)",
         true,
         [](ZelServiceRepliesTest& t) {
             // The top of the range: a signed 16-bit reading would give -1 in both the field and
             // the text.
             EXPECT_EQ(t.Node().m_wBluetoothPowerOffTimeout, 65535);
             EXPECT_EQ(t.Node().m_bBluetoothPacketProtocol, 0);
         }},
        {0xDC,
         {},
         "Save Register Value(s) Complete",
         false,
         [](ZelServiceRepliesTest& t) { EXPECT_EQ(t.app.m_bRegisterImageReceived, 1); }},
        {0xDD,
         {},
         "Restore Default Register Values Complete",
         false,
         [](ZelServiceRepliesTest& t) { EXPECT_EQ(t.app.m_bRegisterImageReceived, 1); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Reset();
        // Cleared per row, or the 1 left by opcode 0xDC would let 0xDD pass without setting it.
        app.m_bRegisterImageReceived = 0;

        Reply(c.opcode, c.data);

        auto responses = shell.RowsOfKind(LOG_RESPONSE);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].detail, c.message);
        EXPECT_TRUE(responses[0].tagData.IsEmpty());
        // The log gets the complete frame, framing bytes included: for 0xF3 that is 02 02 00 01 F3
        // 03.
        EXPECT_EQ(responses[0].raw, ZelFrameOf(c.opcode, c.data));
        EXPECT_EQ(shell.rows.size(), 1u);
        c.check(*this);
        EXPECT_EQ(shell.refreshedPages.size(), c.refreshes ? 1u : 0u);
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
        EXPECT_EQ(Node().m_bResponse, 1);
        EXPECT_EQ(Four(Connection().m_aGateway), (std::array<u8, 4>{9, 9, 9, 9}));
    }
}

TEST_F(ZelServiceRepliesTest, DownloadRepliesAcknowledgeTheFrameTheUpdateWaitsOn) {
    const struct {
        u8 opcode;
        bool slowDownload;
        bool logged;
    } cases[] = {
        {0xA0, false, false}, // one entry per block would flood the log
        {0xA0, true, true},
        {0xA2, false, true},
        {0xA2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << int(c.opcode) << " slow " << c.slowDownload);
        Reset();
        app.m_bSlowDownload = c.slowDownload;
        // As the update procedures leave them before each frame.
        Node().m_bDownloadBeginAck = 1;
        Node().m_bDownloadBlockAck = 0;

        Reply(c.opcode);

        // The reply flips both: begin goes from 1 to 0 and block from 0 to 1. The logging switch
        // has no bearing on it, as the two 0xA0 rows show.
        EXPECT_EQ(Node().m_bDownloadBeginAck, 0);
        EXPECT_EQ(Node().m_bDownloadBlockAck, 1);
        const CString name = c.opcode == 0xA0 ? "Download Software Complete" : "Finalize Update Complete";
        EXPECT_EQ(shell.Details(LOG_RESPONSE),
                  c.logged ? std::vector<CString>{name} : std::vector<CString>{});
        EXPECT_TRUE(shell.refreshedPages.empty());
        // The unlogged reply still updates the status and counts as an answer; only its row is
        // left out.
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
        EXPECT_EQ(Node().m_bResponse, 1);
    }

    // A rejected block leaves the flags as the procedure set them: no acknowledgement.
    Node().m_bDownloadBeginAck = 1;
    // The last table row left this at 1; without setting it back the check below would fail even
    // for a correctly refused block.
    Node().m_bDownloadBlockAck = 0;
    Reply(0xFF, {0x21});
    EXPECT_EQ(Node().m_bDownloadBeginAck, 1);
    EXPECT_EQ(Node().m_bDownloadBlockAck, 0);
}

TEST_F(ZelServiceRepliesTest, KeyRepliesCarryNoRawBytesIntoTheLog) {
    const std::array<u8, 6> key = {0x3C, 0x5A, 0x96, 0xC3, 0x69, 0xA5};
    const Bytes echo(key.begin(), key.end()); // a controller that echoes the key it was sent
    Reply(0xA4, echo);
    Reply(0xA5, Concat({{0x60}, echo}));

    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Load Mifare Key Complete", "Test Mifare Key Complete"}));
    for (const LoggedRow& row : shell.rows) {
        EXPECT_TRUE(row.raw.empty());
        // Looks for the six key bytes as one run anywhere in the row; std::search returns the end
        // when there is none, also for an empty row.
        const bool keyInRaw =
            std::search(row.raw.begin(), row.raw.end(), key.begin(), key.end()) != row.raw.end();
        EXPECT_FALSE(keyInRaw); // never print the bytes themselves
    }
    EXPECT_EQ(Node().m_bResponse, 1);
}

TEST_F(ZelServiceRepliesTest, AnUnsetIpAddressIsExplainedAfterItsEntryAndBeforeThePageRefresh) {
    // Nonzero beforehand, so the zeros checked later have to come from the reply.
    std::fill_n(Connection().m_aIpAddress, 4, u8(7));
    std::vector<std::string> order;
    // Runs inside the dispatch of the address reply, while that call is still waiting for the box
    // to close. The counts are taken first, before the nested reply adds its own row and refresh.
    shell.onMessageBox = [&](const CString&) {
        order.push_back("box after " + std::to_string(shell.rows.size()) + " rows, " +
                        std::to_string(shell.refreshedPages.size()) + " refreshes");
        // The modal loop keeps the service tick running: a reply queued meanwhile is dispatched now.
        Queue(0x11, {0x05});
        Zel().ProcessNextPacket();
    };

    Reply(0xA8, {0, 0, 0, 0, 255, 255, 0, 0});

    ASSERT_EQ(shell.messageBoxes.size(), 1u);
    EXPECT_EQ(shell.messageBoxes[0],
              "The IP address returned for this reader is 0.0.0.0 - this most likely means that the Ethernet "
              "module of the controller has not finished powering up. If the controller has just been turned "
              "on, please wait another 15 seconds and try again.");
    EXPECT_EQ(order, std::vector<std::string>{"box after 1 rows, 0 refreshes"});
    EXPECT_EQ(Four(Connection().m_aIpAddress), (std::array<u8, 4>{0, 0, 0, 0}));
    // The mask is stored even though the address is unset.
    EXPECT_EQ(Four(Connection().m_aSubnetMask), (std::array<u8, 4>{255, 255, 0, 0}));
    EXPECT_EQ(shell.Details(LOG_RESPONSE),
              (std::vector<CString>{"Get IP Address Complete", "Get Controller Inputs Complete (Data=05)"}));
    // The nested reply refreshed first; the outer one after the box closed, as the outer call ends.
    EXPECT_EQ(shell.refreshedPages.size(), 2u);
    EXPECT_EQ(Node().m_nInputs, 5);
    // The nested reply's opcode stays: the outer call must not write its own 0xA8 after the box
    // returns, or it would hide the later reply.
    EXPECT_EQ(Node().m_nLastOpcode, 0x11);
}

TEST_F(ZelServiceRepliesTest, ShortRepliesWriteADetailAndStoreNothing) {
    const struct {
        u8 opcode;
        Bytes data;
        const char* detail;
    } cases[] = {
        {0xA8, {10, 1, 2, 3, 255, 255, 255}, "Invalid Get IP Address reply received (7 bytes, needs 8)"},
        {0xA8, {}, "Invalid Get IP Address reply received (0 bytes, needs 8)"},
        {0x78, {0x00, 0x3C}, "Invalid Get Bluetooth Configuration reply received (2 bytes, needs 3)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        Reset();
        std::fill_n(Connection().m_aIpAddress, 4, u8(7));
        std::fill_n(Connection().m_aSubnetMask, 4, u8(7));
        // Both values differ from what the two bytes 0x00 0x3C would give (60), so a partial store
        // would show.
        Node().m_wBluetoothPowerOffTimeout = 0x7777;
        Node().m_bBluetoothPacketProtocol = 0x77;

        Reply(c.opcode, c.data);

        EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{c.detail});
        EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
        EXPECT_TRUE(shell.messageBoxes.empty()); // zero bytes that never came are no unset address
        EXPECT_EQ(Four(Connection().m_aIpAddress), (std::array<u8, 4>{7, 7, 7, 7}));
        EXPECT_EQ(Four(Connection().m_aSubnetMask), (std::array<u8, 4>{7, 7, 7, 7}));
        EXPECT_EQ(Node().m_wBluetoothPowerOffTimeout, 0x7777);
        EXPECT_EQ(Node().m_bBluetoothPacketProtocol, 0x77);
        // A reply that is too short still counts as an answer, so a command waiting for it is
        // released.
        EXPECT_EQ(Node().m_bResponse, 1);
    }
}

TEST_F(ZelServiceRepliesTest, CustomStringsAreShownAsTextAndAnswerNoCommand) {
    const struct {
        Bytes data;
        bool maintenance;
        const char* message;
        bool suppressed;
    } cases[] = {
        {{'O', 'K', 0x0D, 0x0A}, false, "String Received :OK  ", false},
        {{}, false, "String Received :", false},
        {{0x00, 'a', 0x1F, 0x20, 0x7E, 0xE9}, false, "String Received : a  ~\xE9", false},
        {{'*', 'd', 'b', 'g'}, false, "String Received :*dbg", true}, // maintenance lines: file only
        {{'*', 'd', 'b', 'g'}, true, "String Received :*dbg", false},
        {{' ', '*'}, false, "String Received : *", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Reset();
        app.m_bMaintenance = c.maintenance;
        // Differs from 0xEE, so the check below proves that the text line is recorded as the last
        // opcode.
        Node().m_nLastOpcode = 0x11;

        Reply(0xEE, c.data);

        // Control bytes become spaces, a zero byte included, and do not end the text: 00 61 1F 20
        // 7E E9 gives space, a, two spaces, ~ and the unchanged 0xE9.
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{c.message});
        // Only a leading asterisk outside maintenance mode raises the flag; a space before the
        // asterisk makes it an ordinary line. The row still reaches the shell in each case.
        EXPECT_EQ(shell.suppressed, std::vector<bool>{c.suppressed});
        EXPECT_EQ(app.m_bSuppressLogRow, 0);
        EXPECT_TRUE(shell.refreshedPages.empty());
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
        EXPECT_EQ(Node().m_nLastOpcode, 0xEE);
        EXPECT_EQ(Node().m_bResponse, 0); // a wait for any command goes on
    }
}

} // namespace
