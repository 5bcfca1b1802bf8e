// Network notifications: what each code does to the node record, the gateway's tag presence and a
// hub's I/O words, the log, the sounds and the tree; a node that comes back healthy is set up and
// read again; notifications about no node change nothing. And the error replies.
#include "link/app_state.h"
#include "link/connection.h"
#include "link/device.h"
#include "link/node.h"
#include "platform/clock.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// The order matters: RereadOf builds its frames in this sequence, and the logged commands are
// compared with them one by one.
constexpr u8 kRereadOpcodes[] = {0x30, 0x33, 0x38, 0x39, 0x35};

// Runs without a socket or a message loop. Reply bytes go straight into the protocol's receiver,
// one call to ProcessNextPacket handles them, and the results are read from the node records and
// from what the shell recorded.
class RuvNotificationsTest : public ::testing::Test {
protected:
    // The application state and the clock are put in place before UseKind builds the first device.
    void SetUp() override {
        SetAppState(&app);
        SetClock(&clock);
        app.m_bSoundOn = 1;
        UseKind(19);
    }
    // Both pointers refer to members of this fixture, so they are taken back before those members
    // are destroyed.
    void TearDown() override {
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    // Replaces the device, so counters, flags and I/O words start fresh. References obtained
    // earlier from Node dangle after this call, which is why the tests fetch theirs anew
    // afterwards. The loop starts at 1 and stops short of the gateway's own record.
    void UseKind(u8 kind) {
        gateway = std::make_unique<CDevice>();
        gateway->SetKind(kind);
        // Commands are logged but neither written nor waited for; the connection counts as up.
        gateway->m_connection.m_nTransport = 0;
        // Nothing connects here, so the flag is set by hand; a test that needs the connection down
        // clears it after UseKind.
        gateway->m_connection.m_bConnected = 1;
        for (u8 n = 1; n < kGatewayNodeAddress; ++n)
            gateway->m_aNodes[n].m_nStatus = NODE_HEALTHY;
    }
    CNode& Node(u8 address) { return gateway->m_aNodes[address]; }
    // Builds a frame with 0xFE in the place where the error tests put 0xFF, followed by the
    // notification code, and handles it at once. A failed ASSERT here leaves only this helper, and
    // the calling test goes on to its own checks.
    void Notify(u8 node, u8 code, const Bytes& data = {}) {
        for (u8 byte : RuvReplyOf(0xFE, code, node, data))
            gateway->m_connection.m_ruv.ReceiveChar(byte);
        ASSERT_EQ(gateway->m_connection.m_ruv.m_nQueued, 1u);
        gateway->m_connection.m_ruv.ProcessNextPacket();
    }
    // With nothing written to a line, the raw bytes of the command rows in the log are the
    // evidence of what would have been sent, in sending order.
    std::vector<Bytes> Commands() const {
        std::vector<Bytes> frames;
        for (const LoggedRow& row : shell.RowsOfKind(LOG_COMMAND))
            frames.push_back(row.raw);
        return frames;
    }
    static std::vector<Bytes> RereadOf(u8 node) {
        std::vector<Bytes> frames;
        for (u8 opcode : kRereadOpcodes)
            frames.push_back(RuvCommandFrameOf(node, opcode));
        return frames;
    }

    CAppState app;
    VirtualClock clock{1767225600};
    RecordingShell shell;
    std::unique_ptr<CDevice> gateway;
};

// The expected effect on the tree: no change, a new image for the one node, or a complete rebuild.
// The last two exclude each other in the checks below.
enum class Tree { None, Image, Rebuilt };

// One row of the notification table: the frame to send, the status to start from and the state
// expected afterwards. The last three fields are whole words, not changes, so they include the
// bits set beforehand.
struct NotificationCase {
    const char* name;
    u8 node;
    u8 code;
    Bytes data;
    u8 statusBefore;
    const char* message;
    u8 statusAfter;
    std::optional<SoundId> sound;
    Tree tree;
    u16 tagPresence = 0; // of the hub's own record, which starts at 0
    u16 hubInputs = 0;   // of the notified record, which starts at 0x0001
    u16 hubOutputs = 0;  // of the notified record, which starts at 0x0001
};

TEST_F(RuvNotificationsTest, EveryCodeChangesItsFieldsLogsAndPlays) {
    // Numbers count from 1 and map to bit n - 1. A tag at node 3 gives 1 << 2 = 0x0004, while node
    // 20 has no bit in a 16-bit word and leaves it 0. Input 2 added to the starting 0x0001 gives
    // 0x0003; output 0x10 is number 16, letter P, and gives 0x8001.
    const NotificationCase cases[] = {
        {"healthy", 5, 1, {}, 2, "Node 5 is Healthy", 4, SoundId::Wave242, Tree::Image, 0, 1, 1},
        {"has problem", 5, 2, {}, 4, "Node 5 Has Problem", 2, SoundId::Wave244, Tree::Image, 0, 1, 1},
        {"stopped responding",
         5,
         3,
         {},
         4,
         "Node Stopped Responding",
         1,
         SoundId::Wave244,
         Tree::Image,
         0,
         1,
         1},
        {"inactive leaves the tree",
         5,
         4,
         {},
         4,
         "Node 5 Inactive",
         0,
         SoundId::Wave244,
         Tree::Rebuilt,
         0,
         1,
         1},
        {"missed poll", 5, 5, {}, 4, "Node 5 Missed Poll", 4, std::nullopt, Tree::Image, 0, 1, 1},
        {"code 6 is unknown",
         5,
         6,
         {},
         4,
         "Unidentified Notification Message from Node 5",
         4,
         std::nullopt,
         Tree::Image,
         0,
         1,
         1},
        {"configuration failed",
         5,
         7,
         {},
         4,
         "Node 5 Configuration Failed",
         0,
         SoundId::Wave244,
         Tree::Rebuilt,
         0,
         1,
         1},
        {"tag present", 3, 8, {}, 4, "Tag Present at Node 3", 4, SoundId::TagRead, Tree::Image, 0x0004, 1, 1},
        {"tag present beyond the word",
         20,
         8,
         {},
         4,
         "Tag Present at Node 20",
         4,
         SoundId::TagRead,
         Tree::Image,
         0,
         1,
         1},
        {"tag not present",
         3,
         9,
         {},
         4,
         "Tag Not Present at Node 3",
         4,
         SoundId::Wave247,
         Tree::Image,
         0,
         1,
         1},
        {"input set", 32, 10, {0x02}, 4, "Input B Set at Node 32", 4, std::nullopt, Tree::None, 0, 0x0003, 1},
        {"input cleared",
         32,
         11,
         {0x01},
         4,
         "Input A Cleared at Node 32",
         4,
         std::nullopt,
         Tree::None,
         0,
         0,
         1},
        {"output set",
         32,
         12,
         {0x10},
         4,
         "Output P Set at Node 32",
         4,
         std::nullopt,
         Tree::None,
         0,
         1,
         0x8001},
        {"output cleared",
         32,
         13,
         {0x01},
         4,
         "Output A Cleared at Node 32",
         4,
         std::nullopt,
         Tree::None,
         0,
         1,
         0},
        {"unknown code",
         5,
         0xC8,
         {},
         4,
         "Unidentified Notification Message from Node 5",
         4,
         std::nullopt,
         Tree::Image,
         0,
         1,
         1},
    };
    for (const NotificationCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new device for each row keeps the notification count at exactly 1 and stops bits set
        // by one row from reaching the next.
        UseKind(19);
        shell.Clear();
        shell.sounds.clear();
        shell.treeRebuilds = 0;
        shell.itemImageUpdates.clear();
        shell.refreshedPages.clear();
        CNode& node = Node(c.node);
        node.m_nStatus = c.statusBefore;
        node.m_wHubInputs = 0x0001;
        node.m_wHubOutputs = 0x0001;
        node.m_nLastOpcode = 0x33;
        // Code 9 has to clear something: the bit of node 3 is set first, so the expected 0 proves
        // that it was removed.
        if (c.code == 9) Node(32).m_wTagPresence = 0x0004;
        // Moves time on from the previous row, so the time stamp checked below has to come from
        // this notification.
        clock.AdvanceMs(1000);

        Notify(c.node, c.code, c.data);

        EXPECT_EQ(shell.Details(LOG_NOTIFICATION), std::vector<CString>{c.message});
        EXPECT_EQ(shell.RowsOfKind(LOG_NOTIFICATION)[0].node, node.m_strLabel);
        EXPECT_EQ(node.m_strLastNotification, c.message);
        EXPECT_EQ(node.m_nStatus, c.statusAfter);
        EXPECT_EQ(node.m_bResponse, 1);
        EXPECT_EQ(node.m_bNotification, 1);
        EXPECT_EQ(node.m_nNotificationCount, 1u);
        EXPECT_EQ(node.m_nLastNotificationCode, c.code);
        EXPECT_EQ(node.m_timeLastNotification.GetTime(), CTime::GetCurrentTime().GetTime());
        EXPECT_EQ(node.m_nLastOpcode, 0x33); // a notification ends no wait for an opcode
        EXPECT_EQ(shell.sounds, c.sound ? std::vector<SoundId>{*c.sound} : std::vector<SoundId>{});
        EXPECT_EQ(Node(32).m_wTagPresence, c.tagPresence);
        // Presence is kept in the hub's record at 32, not in that of the node that reported it.
        // For node 32 the two are the same record, hence the condition.
        if (c.node != 32) EXPECT_EQ(node.m_wTagPresence, 0);
        EXPECT_EQ(node.m_wHubInputs, c.hubInputs);
        EXPECT_EQ(node.m_wHubOutputs, c.hubOutputs);
        EXPECT_EQ(shell.refreshedPages, std::vector<CNode*>{&node});
        EXPECT_EQ(shell.treeRebuilds, c.tree == Tree::Rebuilt ? 1 : 0);
        EXPECT_EQ(shell.itemImageUpdates,
                  c.tree == Tree::Image ? std::vector<CNode*>{&node} : std::vector<CNode*>{});
        ASSERT_EQ(shell.statusUpdates.size(), 1u);
        EXPECT_EQ(shell.statusUpdates[0].first, &node);
        // No row starts from an inactive node, so not even the healthy code, which starts from
        // status 2, triggers a new reading.
        EXPECT_TRUE(Commands().empty());
        EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
    }
}

TEST_F(RuvNotificationsTest, SoundsPlayOnlyWhileSoundIsOn) {
    app.m_bSoundOn = 0;
    // Codes 4 and 8 both play a sound in the table above, so the silence here comes from the
    // switch alone.
    Notify(5, 4);
    Notify(3, 8);
    EXPECT_TRUE(shell.sounds.empty());
}

// An input or output the hub's words cannot hold changes no bit and says so.
TEST_F(RuvNotificationsTest, AnInputOrOutputOutsideTheWordIsReported) {
    // The valid numbers are 1 to 16. Tried here are a missing number, which is reported as 0, an
    // explicit 0, and 0x11 = 17, one past the end. The notification itself is still logged each
    // time.
    for (Bytes data : {Bytes{}, Bytes{0x00}, Bytes{0x11}}) {
        SCOPED_TRACE(data.size() ? int(data[0]) : -1);
        shell.Clear();
        Node(32).m_wHubInputs = 0;
        Notify(32, 10, data);
        EXPECT_EQ(Node(32).m_wHubInputs, 0);
        EXPECT_EQ(shell.RowsOfKind(LOG_NOTIFICATION).size(), 1u);
        EXPECT_EQ(shell.Details(LOG_DETAIL),
                  std::vector<CString>{
                      FormatText("Invalid input or output number %d in notification: no line changed",
                                 data.empty() ? 0 : data[0])});
    }
}

TEST_F(RuvNotificationsTest, ANotificationAboutNoNodeChangesNothing) {
    // An inactive node with code 1 is the combination that sets up and reads a real node, so the
    // checks below would catch address 0 being treated as one.
    Node(0).m_nStatus = NODE_INACTIVE;
    Notify(0, 1);
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              std::vector<CString>{"Notification 1 for node 0 ignored: no such node"});
    EXPECT_TRUE(shell.RowsOfKind(LOG_NOTIFICATION).empty());
    EXPECT_EQ(Node(0).m_bNotification, 0);
    EXPECT_EQ(Node(0).m_nNotificationCount, 0u);
    EXPECT_EQ(Node(0).m_nStatus, NODE_INACTIVE);
    EXPECT_TRUE(Commands().empty());
    EXPECT_EQ(shell.treeRebuilds, 0);
}

// A node back from inactive is set up afresh and read as a controller list reads it; its entry
// comes first, and the tree takes the node in again.
TEST_F(RuvNotificationsTest, AnInactiveNodeThatIsHealthyAgainIsSetUpAndRead) {
    CNode& node = Node(6);
    // The inactive status is what makes code 1 start the set-up. The kind, name and controller
    // type are leftovers that must be replaced, so each is given a value that differs from the
    // expected one.
    node.m_nStatus = NODE_INACTIVE;
    node.m_nKind = kNodeKindAbsent;
    node.m_strName = "Old name";
    node.m_config.m_nControllerType = kControllerTypeUhf;
    // Opened by hand so that the check below can show that the reading closes it.
    shell.OpenPleaseWait("Please Wait...");

    Notify(6, 1);

    ASSERT_FALSE(shell.rows.empty());
    EXPECT_EQ(shell.rows[0].kind, LOG_NOTIFICATION);
    EXPECT_EQ(shell.rows[0].detail, "Node 6 is Healthy");
    // Commands are not waited for on this connection, so all five are already logged when Notify
    // returns.
    EXPECT_EQ(Commands(), RereadOf(6));
    EXPECT_EQ(node.m_nKind, kNodeKindBehindGateway);
    EXPECT_EQ(node.m_strName, "Unnamed Node");
    EXPECT_EQ(node.m_config.m_nControllerType, 0);
    EXPECT_EQ(node.m_strLabel, "Node 6");
    EXPECT_EQ(node.m_nLink, LINK_SUBNET);
    EXPECT_EQ(node.m_nStatus, NODE_HEALTHY);
    EXPECT_FALSE(shell.pleaseWaitOpen);
    EXPECT_EQ(shell.treeRebuilds, 1);
    // The mark for a reading in progress must be gone at the end, and the wait mode must be the
    // one for a single response.
    EXPECT_FALSE(gateway->m_connection.m_ruv.IsRereading(6));
    EXPECT_EQ(gateway->m_connection.m_nWaitMode, WAIT_RESPONSE);
}

// Each case starts like the test before, with an inactive node and code 1, but breaks one
// condition. The status still becomes healthy; only the set-up and the commands are left out, so
// kind and name survive.
TEST_F(RuvNotificationsTest, OnlyANodeOfASubnetOnAConnectionThatIsUpIsReadAgain) {
    struct Case {
        const char* name;
        u8 kind;
        u8 node;
        bool connected;
    };
    const Case cases[] = {
        {"connection down", 19, 6, false},
        {"the hub itself", 19, 32, true},
        {"an industrial controller's own record", 6, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseKind(c.kind);
        shell.Clear();
        // Has to follow UseKind, which marks the connection as up.
        gateway->m_connection.m_bConnected = c.connected;
        CNode& node = Node(c.node);
        // The kind depends on the device and the address, so it is remembered here instead of
        // being written into the table.
        const u8 kind = node.m_nKind;
        node.m_nStatus = NODE_INACTIVE;
        node.m_strName = "Kept";
        Notify(c.node, 1);
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(node.m_nKind, kind);
        EXPECT_EQ(node.m_strName, "Kept");
        EXPECT_EQ(node.m_nStatus, NODE_HEALTHY);
    }
}

// The controller that runs only its loader answers at 31: whatever its state, it is asked for its
// information, and the tree names it for what it needs.
TEST_F(RuvNotificationsTest, AHealthyLoaderNodeIsAskedForItsInformation) {
    // Unlike the nodes above, 31 gets a single 0x38 instead of the five commands, and gets it even
    // with the connection down. Its tree entry receives a new image.
    for (bool connected : {true, false}) {
        SCOPED_TRACE(connected);
        UseKind(19);
        shell.Clear();
        gateway->m_connection.m_bConnected = connected;
        Notify(31, 1);
        EXPECT_EQ(Node(31).m_strName, "(Update Now!)");
        EXPECT_EQ(Commands(), std::vector<Bytes>{RuvCommandFrameOf(31, 0x38)});
        EXPECT_EQ(shell.itemImageUpdates, std::vector<CNode*>{&Node(31)});
    }
}

// One error reply and its expected effects. The message follows from the data byte; a code without
// a text of its own is shown as two hex digits, so 0x99 becomes "Error Code 99".
struct ErrorCase {
    u8 code;
    Bytes data;
    const char* message;
    bool errorSound;
    bool tagNotFound;
};

TEST_F(RuvNotificationsTest, ErrorRepliesNameTheirCodeAndEndTheWait) {
    const ErrorCase cases[] = {
        {0x04, {0x04}, "Fill Error", true, false},
        {0x05, {0x05}, "Read Error", true, false},
        {0x06, {0x06}, "Write Error", true, false},
        {0x07, {0x07}, "Tag Not Found", true, true},
        {0x08, {0x08}, "Tag Not Found", true, true},
        {0x21, {0x21}, "General Syntax Error", false, false},
        {0x87, {0x87}, "Subnet Device Failed To \"Select\" Error", false, false},
        {0x99, {0x99}, "Error Code 99", false, false},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.message);
        UseKind(17);
        shell.Clear();
        shell.sounds.clear();
        shell.refreshedPages.clear();
        CNode& node = Node(2);
        node.m_nLastOpcode = 0x05;
        clock.AdvanceMs(1000);
        // 0x05 is the opcode of the failed command and stays the same for all rows; the error code
        // travels in the data.
        for (u8 byte : RuvReplyOf(0xFF, 0x05, 2, c.data))
            gateway->m_connection.m_ruv.ReceiveChar(byte);
        gateway->m_connection.m_ruv.ProcessNextPacket();

        EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{c.message});
        EXPECT_EQ(shell.RowsOfKind(LOG_ERROR)[0].tagData, "");
        EXPECT_EQ(node.m_strLastError, c.message);
        EXPECT_EQ(node.m_bResponse, 1);
        EXPECT_EQ(node.m_bError, 1);
        EXPECT_EQ(node.m_nErrorCount, 1u);
        EXPECT_EQ(node.m_timeLastError.GetTime(), CTime::GetCurrentTime().GetTime());
        EXPECT_EQ(node.m_nLastOpcode, 0x05);
        // Both 0x07 and 0x08 raise this flag; the other codes must leave it down.
        EXPECT_EQ(node.m_bTagNotFound, c.tagNotFound);
        EXPECT_EQ(shell.sounds,
                  c.errorSound ? std::vector<SoundId>{SoundId::ReadWriteError} : std::vector<SoundId>{});
        // Unlike a notification, an error reply refreshes no page, though it still updates the
        // status once.
        EXPECT_TRUE(shell.refreshedPages.empty());
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
    }
}

// With no data byte the code counts as 0 and is logged as "Error Code 00". A detail row records
// that it was absent, and the node is still marked as in error.
TEST_F(RuvNotificationsTest, AnErrorReplyWithoutItsCodeIsStillAnError) {
    for (u8 byte : RuvReplyOf(0xFF, 0x3B, 2))
        gateway->m_connection.m_ruv.ReceiveChar(byte);
    gateway->m_connection.m_ruv.ProcessNextPacket();
    EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{"Error Code 00"});
    EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{"Error reply without an error code"});
    EXPECT_EQ(Node(2).m_bError, 1);
}

} // namespace
