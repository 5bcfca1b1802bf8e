/*
 * Feeds gateway reply frames through a device's byte receiver and dispatcher, then checks what
 * each leaves in the gateway record, the log and the shell. A seeded device is read into a
 * snapshot, the table row edits that snapshot into the expected state, and after the dispatch the
 * record is read again and compared as a whole, so a write to a wrong field fails just as a wrong
 * value does. The rows of the table share one recording shell, which has to be emptied between
 * them. Separate tests cover raw frames in log entries, a version reply without data and reused
 * packets.
 */
#include "link/device.h"
#include "link/node.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<u8>;
using Stamp = std::array<u8, 5>;

// Serves both as the node number put into the reply frames and as the index of the record in
// m_aNodes, so the two have to stay equal.
constexpr u8 kGateway = 32;
constexpr u8 kTcpGateway = 17;
// Needed by the 0x18 and 0x28 rows: the same opcodes give a nameless " Complete" entry when the
// record is of the TCP/IP kind.
constexpr u8 kProfibusGateway = 16;

// Copies the characters without a terminating zero. A literal ends at its first zero byte on the
// way into std::string, which is why the row with an embedded zero spells its bytes out as a list.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// What the gateway replies may write: the gateway record's fields and the device's name.
struct GatewayFields {
    // The order of the members is binding, because Read fills them by position. A new field also
    // has to be added to Tie, Seed and PrintTo, or it is left out of the comparison, starts
    // without a marker value or does not show in a failure.
    std::string version, name, deviceName;
    int switches, notificationMask;
    int errorCode, errorNode;
    std::string errorTime, errorText, errorCodeText, gatewayTime;
    int profibusAddress, profibusInput, profibusOutput;
    int hubInputs, hubOutputs;
    int subnetSpeed, serialBaud, devicenetBaud, devicenetMacId;

    // Returns references to the members, not copies, so the tuple must not outlive the object it
    // came from. Equality rests on this list alone: a field left out here could differ without
    // failing a test.
    auto Tie() const {
        return std::tie(version, name, deviceName, switches, notificationMask, errorCode, errorNode,
                        errorTime, errorText, errorCodeText, gatewayTime, profibusAddress, profibusInput,
                        profibusOutput, hubInputs, hubOutputs, subnetSpeed, serialBaud, devicenetBaud,
                        devicenetMacId);
    }
    bool operator==(const GatewayFields& other) const { return Tie() == other.Tie(); }
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails; without
// it the struct would be dumped as raw bytes. It has to stay in the namespace of GatewayFields.
void PrintTo(const GatewayFields& f, std::ostream* os) {
    *os << "{version=" << f.version << " name=" << f.name << " device=" << f.deviceName
        << " switches=" << f.switches << " mask=" << f.notificationMask << " err=" << f.errorCode << "/"
        << f.errorNode << " " << f.errorTime << " '" << f.errorText << "' '" << f.errorCodeText
        << "' time=" << f.gatewayTime << " pb=" << f.profibusAddress << "/" << f.profibusInput << "/"
        << f.profibusOutput << " hub=" << f.hubInputs << "/" << f.hubOutputs << " subnet=" << f.subnetSpeed
        << " serial=" << f.serialBaud << " dn=" << f.devicenetBaud << "/" << f.devicenetMacId << "}";
}

// Takes a snapshot by position, in the order in which GatewayFields declares its members. The
// std::string members hold their own copies of the text, so a snapshot taken before a dispatch is
// not altered by it.
GatewayFields Read(const CDevice& device) {
    const CNode& n = device.m_aNodes[kGateway];
    return {n.m_strSoftwareVersion.GetString(),
            n.m_strName.GetString(),
            device.m_strName.GetString(),
            n.m_nSwitches,
            n.m_wNotificationMask,
            n.m_nGatewayErrorCode,
            n.m_nGatewayErrorNode,
            n.m_strGatewayErrorTime.GetString(),
            n.m_strGatewayErrorText.GetString(),
            n.m_strGatewayErrorCodeText.GetString(),
            n.m_strGatewayTime.GetString(),
            n.m_nProfibusAddress,
            n.m_wProfibusInputSize,
            n.m_wProfibusOutputSize,
            n.m_wHubInputs,
            n.m_wHubOutputs,
            n.m_nSubnetSpeed,
            n.m_nSerialBaud,
            n.m_nDevicenetBaud,
            n.m_nDevicenetMacId};
}

// Values no reply sends, so that a field a reply must leave alone shows when it was touched.
void Seed(CDevice& device) {
    // Must cover what Read returns; the table test takes its expected values from the seeded
    // record, so a field skipped here would be compared with whatever a new device holds.
    CNode& n = device.m_aNodes[kGateway];
    n.m_strSoftwareVersion = "old version";
    n.m_strName = "old name";
    device.m_strName = "old device";
    n.m_nSwitches = 0xEE;
    n.m_wNotificationMask = 0xEEEE;
    n.m_nGatewayErrorCode = 0xEE;
    n.m_nGatewayErrorNode = 0xEE;
    n.m_strGatewayErrorTime = "9:99:99";
    n.m_strGatewayErrorText = "old error";
    n.m_strGatewayErrorCodeText = "old code";
    n.m_strGatewayTime = "old time";
    n.m_nProfibusAddress = 0xEE;
    // 0xEEEE is 61166 in decimal, the number that the log entry of the row "profibus info
    // elsewhere stores nothing" prints for both sizes: that entry is written from the record,
    // which the reply left alone.
    n.m_wProfibusInputSize = 0xEEEE;
    n.m_wProfibusOutputSize = 0xEEEE;
    n.m_wHubInputs = 0xEEEE;
    n.m_wHubOutputs = 0xEEEE;
    n.m_nSubnetSpeed = 0xEE;
    n.m_nSerialBaud = 0xEE;
    n.m_nDevicenetBaud = 0xEE;
    n.m_nDevicenetMacId = 0xEE;
}

// The state shared by an error count and a cleared history. It has the signature of Case::expect,
// so rows can name it directly. The gateway time is a separate field and stays as seeded.
void ResetError(GatewayFields& f) {
    f.errorTime = "0:00:00";
    f.errorText = "No Error";
    f.errorCode = 0;
    f.errorNode = 0;
    f.errorCodeText = "No Error";
}

using Row = std::pair<int, std::string>; // log entry kind, detail

// One reply and its full effect. The initializers in the table are positional, so a member added
// in the middle shifts the values after it in each row.
struct Case {
    const char* what;
    u8 opcode;
    Bytes data;
    // Five header bytes sent apart from the data. In the last-error rows they carry code, node,
    // hour, minute and second: {0x85, 4, 13, 5, 9} is logged as ErrCode=0x85, ErrNode=4,
    // Time=13:05:09.
    Stamp stamp;
    u8 gatewayKind; // of the gateway record
    // The complete log in order, not a subset: an extra entry fails the row, and an empty list
    // demands that nothing was written.
    std::vector<Row> rows;
    // Whether the page of the gateway record is refreshed. It does not follow from success: short
    // replies to 0x12 or 0x14 still refresh, while a good 0x1C or 0x1E reply does not.
    bool refreshes;
    // A plain function pointer, so the lambdas in the table cannot capture anything and have to
    // repeat the value they expect.
    void (*expect)(GatewayFields&); // the seeded fields as the reply leaves them
};

// For replies that store nothing; the seeded snapshot is then itself the expected state, and any
// write to a compared field fails the row.
void Unchanged(GatewayFields&) {}

// Rows are independent, since each starts from a new device. Three rows with 0x15 show that the
// data decides its meaning: {0x00, 0x03} is a count of 3, no data means a cleared history, and
// text is the last error. The count row carries the same stamp as "Bus fault", so the header
// cannot be what tells them apart. The rows for short replies stop one byte before the needed size
// or send no data at all.
const Case kCases[] = {
    {"software version",
     0x10,
     Text("V1.1H.7"),
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Software Version Complete (Version=\"V1.1H.7\")"}},
     true,
     [](GatewayFields& f) { f.version = "V1.1H.7"; }},
    {"software version skips zero bytes",
     0x10,
     {'V', 0, '2'},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Software Version Complete (Version=\"V2\")"}},
     true,
     [](GatewayFields& f) { f.version = "V2"; }},
    {"name",
     0x11,
     Text("Dock 3"),
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Name Complete (Name=\"Dock 3\")"}},
     true,
     [](GatewayFields& f) { f.name = f.deviceName = "Dock 3"; }},
    {"dip switches",
     0x12,
     {0xA5},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Dipswitch Settings Complete (Mask=A5)"}},
     true,
     [](GatewayFields& f) { f.switches = 0xA5; }},
    {"notification mask is big-endian",
     0x14,
     {0x01, 0xFF},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Notifications Settings Complete (Mask=1FF)"}},
     true,
     [](GatewayFields& f) { f.notificationMask = 0x01FF; }},
    {"error count resets the error",
     0x15,
     {0x00, 0x03},
     {0x85, 4, 13, 5, 9},
     kTcpGateway,
     {{LOG_RESPONSE, "3 Loggable Errors Occured"}},
     true,
     ResetError},
    {"error history cleared",
     0x15,
     {},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Error History Cleared"}},
     true,
     ResetError},
    {"last error from the header",
     0x15,
     Text("Bus fault"),
     {0x85, 4, 13, 5, 9},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Last Error Complete : Text=\"Bus fault\", ErrCode=0x85, ErrNode=4, Time=13:05:09"}},
     true,
     [](GatewayFields& f) {
         // Minute 5 and second 9 are padded to two digits.
         f.errorTime = "13:05:09";
         f.errorText = "Bus fault";
         f.errorCode = 0x85;
         f.errorNode = 4;
         // Built from the code in hexadecimal without a prefix, so 0x85 reads "85" and not 133.
         f.errorCodeText = "Gateway Error 85";
     }},
    {"last error of one character",
     0x15,
     Text("X"),
     {0x80, 31, 0, 0, 0},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Last Error Complete : Text=\"X\", ErrCode=0x80, ErrNode=31, Time=0:00:00"}},
     true,
     [](GatewayFields& f) {
         // The hour is not padded, so a stamp of zeros gives "0:00:00". That equals the time of a
         // reset error; the text, code and node are what distinguish this row from one.
         f.errorTime = "0:00:00";
         // A single byte is already text, neither a count nor a cleared history.
         f.errorText = "X";
         f.errorCode = 0x80;
         f.errorNode = 31;
         f.errorCodeText = "Gateway Error 80";
     }},
    {"time",
     0x16,
     {0x07, 0xE0, 1, 28, 14, 3, 9},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Time Complete (01/28/2016 14:03:09)"}},
     true,
     [](GatewayFields& f) { f.gatewayTime = "01/28/2016 14:03:09"; }},
    {"0x17 writes no entry", 0x17, {1, 2}, {}, kTcpGateway, {}, true, Unchanged},
    {"profibus info elsewhere stores nothing",
     0x18,
     {5, 32, 16},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, " Complete (ID=, Input Size 61166, Output Size 61166)"}},
     true,
     Unchanged},
    {"profibus default address",
     0x18,
     {64, 32, 16},
     {},
     kProfibusGateway,
     {{LOG_RESPONSE, "Get Profibus Info Complete (ID=Default, Input Size 32, Output Size 16)"}},
     true,
     [](GatewayFields& f) {
         // The address is stored as received; "Default" appears only in the log text for 64.
         f.profibusAddress = 64;
         f.profibusInput = 32;
         f.profibusOutput = 16;
     }},
    {"profibus address",
     0x18,
     {5, 0xF4, 0},
     {},
     kProfibusGateway,
     {{LOG_RESPONSE, "Get Profibus Info Complete (ID=5, Input Size 244, Output Size 0)"}},
     true,
     [](GatewayFields& f) {
         f.profibusAddress = 5;
         // 0xF4 is above 127, so the row also shows that the size is read as unsigned: 244, not
         // -12.
         f.profibusInput = 244;
         f.profibusOutput = 0;
     }},
    {"hub inputs",
     0x1A,
     {0x12, 0x34},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Hub Inputs Complete (Mask=1234)"}},
     true,
     [](GatewayFields& f) { f.hubInputs = 0x1234; }},
    {"hub outputs",
     0x1B,
     {0x00, 0x0F},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Hub Outputs Complete (Mask=0F)"}},
     true,
     [](GatewayFields& f) { f.hubOutputs = 0x0F; }},
    {"subnet baud rate",
     0x1C,
     {2},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Subnet Baud Rate Complete (Baud:38400)"}},
     false,
     [](GatewayFields& f) { f.subnetSpeed = 2; }},
    {"subnet baud code beyond the table",
     0x1C,
     {7},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Subnet Baud Rate Complete (Baud Code=7)"}},
     false,
     [](GatewayFields& f) { f.subnetSpeed = 7; }},
    {"serial baud rate",
     0x1E,
     {4},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Serial Baud Rate Complete (Baud=115200)"}},
     false,
     [](GatewayFields& f) { f.serialBaud = 4; }},
    {"serial baud index beyond the table",
     0x1E,
     {5},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Serial Baud Rate Complete (Baud Index=5)"}},
     false,
     [](GatewayFields& f) { f.serialBaud = 5; }},
    {"devicenet defaults",
     0x1F,
     {3, 64},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Devicenet Info Complete (Baud=Default, ID=Default)"}},
     true,
     [](GatewayFields& f) {
         // The record keeps the code 3, and the log turns it into "Default".
         f.devicenetBaud = 3;
         f.devicenetMacId = 64;
     }},
    {"devicenet rate and id",
     0x1F,
     {2, 63},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Get Devicenet Info Complete (Baud=500000, ID=63)"}},
     true,
     [](GatewayFields& f) {
         f.devicenetBaud = 2;
         // 63 is logged as a number while 64, in the row before, is logged as "Default", so the
         // two rows sit on either side of that border.
         f.devicenetMacId = 63;
     }},
    {"set name",
     0x21,
     Text("ignored"),
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Set Name Complete"}},
     false,
     Unchanged},
    {"set notifications",
     0x24,
     {1},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Set Notifications Settings Complete"}},
     false,
     Unchanged},
    {"set time", 0x26, {}, {}, kTcpGateway, {{LOG_RESPONSE, "Set Time Complete"}}, false, Unchanged},
    {"set profibus elsewhere", 0x28, {}, {}, kTcpGateway, {{LOG_RESPONSE, " Complete"}}, false, Unchanged},
    {"set profibus",
     0x28,
     {},
     {},
     kProfibusGateway,
     {{LOG_RESPONSE, "Set Profibus Info Complete"}},
     false,
     Unchanged},
    {"set hub outputs",
     0x2A,
     {},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Set Hub Outputs Complete"}},
     false,
     Unchanged},
    {"set subnet baud",
     0x2C,
     {},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Set Subnet Baud Rate Complete"}},
     false,
     Unchanged},
    {"set serial baud",
     0x2E,
     {},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Set Serial Baud Rate Complete"}},
     false,
     Unchanged},
    {"set devicenet",
     0x2F,
     {},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, "Set Devicenet Info Complete"}},
     false,
     Unchanged},
    {"unhandled in the range",
     0x19,
     {1, 2, 3},
     {},
     kTcpGateway,
     {{LOG_RESPONSE, " Complete"}},
     false,
     Unchanged},

    // Too short for what the reply shows: a Detail entry in place of the Response entry.
    {"short dip switches",
     0x12,
     {},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Dipswitch Settings reply received (0 bytes, needs 1)"}},
     true,
     Unchanged},
    {"short notification mask",
     0x14,
     {0x01},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Notifications Settings reply received (1 bytes, needs 2)"}},
     true,
     Unchanged},
    {"short time",
     0x16,
     {0x07, 0xE0, 1, 28, 14, 3},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Time reply received (6 bytes, needs 7)"}},
     true,
     Unchanged},
    {"short profibus info",
     0x18,
     {64, 32},
     {},
     kProfibusGateway,
     {{LOG_DETAIL, "Invalid Get Profibus Info reply received (2 bytes, needs 3)"}},
     true,
     Unchanged},
    {"short hub inputs",
     0x1A,
     {0x12},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Hub Inputs reply received (1 bytes, needs 2)"}},
     true,
     Unchanged},
    {"short hub outputs",
     0x1B,
     {},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Hub Outputs reply received (0 bytes, needs 2)"}},
     true,
     Unchanged},
    {"short subnet baud",
     0x1C,
     {},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Subnet Baud Rate reply received (0 bytes, needs 1)"}},
     false,
     Unchanged},
    {"short serial baud",
     0x1E,
     {},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Serial Baud Rate reply received (0 bytes, needs 1)"}},
     false,
     Unchanged},
    {"short devicenet info",
     0x1F,
     {3},
     {},
     kTcpGateway,
     {{LOG_DETAIL, "Invalid Get Devicenet Info reply received (1 bytes, needs 2)"}},
     true,
     Unchanged},
};

// Owns the recording shell and one gateway device per test. The table test replaces the device for
// each row but keeps the shell.
class RuvGatewayRepliesTest : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // A new TCP/IP gateway whose record holds the seed values.
    void Fresh() {
        gateway = std::make_unique<CDevice>();
        gateway->SetKind(kTcpGateway);
        // Seeding comes after SetKind so that the marker values stand whatever SetKind writes to
        // the record.
        Seed(*gateway);
    }
    // Looks the record up in the current device on each call. A reference kept from before Fresh()
    // would point into the destroyed device.
    CNode& Gateway() { return gateway->m_aNodes[kGateway]; }
    // Receives one frame byte by byte and dispatches it, as one service tick would.
    void Dispatch(const Bytes& frame) {
        // Each call needs an empty queue at the start, since exactly one packet must be waiting
        // after the last byte.
        for (u8 byte : frame)
            gateway->m_connection.m_ruv.ReceiveChar(byte);
        // A failed ASSERT leaves only this helper, not the calling test, which goes on to its own
        // checks with nothing dispatched.
        ASSERT_EQ(gateway->m_connection.m_ruv.m_nQueued, 1u);
        gateway->m_connection.m_ruv.ProcessNextPacket();
    }
    // Reduces the entries to kind and detail for comparison with a table row; the raw bytes and
    // the node label are checked in ResponseEntryShowsTheWholeFrame.
    std::vector<Row> Rows() const {
        std::vector<Row> rows;
        for (const LoggedRow& row : shell.rows)
            rows.emplace_back(row.kind, row.detail.GetString());
        return rows;
    }
    // Searches by the address of the record, so a refresh of another node's page does not count.
    // How often the page was refreshed is not checked.
    bool Refreshed() {
        return std::find(shell.refreshedPages.begin(), shell.refreshedPages.end(), &Gateway()) !=
               shell.refreshedPages.end();
    }

    // Declared before the device and therefore destroyed after it, so the shell is still there
    // while the device is torn down.
    RecordingShell shell;
    std::unique_ptr<CDevice> gateway;
};

TEST_F(RuvGatewayRepliesTest, RepliesStoreAndLogByTable) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The device is replaced before the shell is emptied, so anything recorded while the old
        // one goes and the new one is set up does not count towards the row.
        Fresh();
        shell.Clear();
        shell.refreshedPages.clear();
        shell.statusUpdates.clear();
        // Changes the kind of the record alone, after the device was set up as a TCP/IP gateway.
        // It has to come before the dispatch, because the reply to 0x18 or 0x28 depends on it.
        Gateway().m_nKind = c.gatewayKind;
        // Taken before the dispatch, so each field that expect does not touch has to keep its seed
        // value.
        GatewayFields expected = Read(*gateway);
        c.expect(expected);

        Dispatch(RuvReplyFrameOf(0xAA, c.opcode, kGateway, c.data, c.stamp));

        EXPECT_EQ(Read(*gateway), expected);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(Refreshed(), c.refreshes);
        // Replies refused as too short count as a response here too, unlike the version reply
        // without data, which leaves the flag at 0.
        EXPECT_EQ(Gateway().m_bResponse, 1);
        EXPECT_EQ(Gateway().m_nLastOpcode, c.opcode);
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
        // Only the reply to Set Name rebuilds the tree. The 0x11 row changes the stored names and
        // still expects none. Rows after 0x21 expect 0 again, so the count must start from zero
        // for each row.
        EXPECT_EQ(shell.treeRebuilds, c.opcode == 0x21 ? 1 : 0);
    }
}

TEST_F(RuvGatewayRepliesTest, ResponseEntryShowsTheWholeFrame) {
    const Bytes frame = RuvReplyOf(0xAA, 0x12, kGateway, {0x3C});
    Dispatch(frame);
    auto responses = shell.RowsOfKind(LOG_RESPONSE);
    ASSERT_EQ(responses.size(), 1u);
    // The entry keeps the whole frame as sent, not just the data byte 0x3C.
    EXPECT_EQ(responses[0].raw, frame);
    EXPECT_EQ(responses[0].node, Gateway().m_strLabel);
}

// A refused reply shows the frame as received, not the bytes the receiver holds of the next one.
TEST_F(RuvGatewayRepliesTest, RefusedReplyShowsItsFrame) {
    const Bytes frame = RuvReplyOf(0xAA, 0x16, kGateway, {0x07, 0xE0, 1, 28, 14, 3});
    // Does not use Dispatch, because two bytes of a following frame have to arrive between the end
    // of this one and its processing. They must not appear in the raw bytes of the entry.
    for (u8 byte : Concat({frame, {0x00, 0x08}}))
        gateway->m_connection.m_ruv.ReceiveChar(byte);
    gateway->m_connection.m_ruv.ProcessNextPacket();
    auto details = shell.RowsOfKind(LOG_DETAIL);
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(details[0].detail, "Invalid Get Time reply received (6 bytes, needs 7)");
    EXPECT_EQ(details[0].raw, frame);
}

// A port that echoes the command returns it without data: that must not end the command's wait.
TEST_F(RuvGatewayRepliesTest, SoftwareVersionWithoutDataIsRefused) {
    Dispatch(RuvReplyOf(0xAA, 0x10, kGateway));
    EXPECT_EQ(Rows(),
              (std::vector<Row>{
                  {LOG_DETAIL, "Invalid Software Version info received - port may be echoing commands"}}));
    // Stays 0, so a command waiting for its answer goes on waiting. The stored version, the page
    // and the status are left alone as well.
    EXPECT_EQ(Gateway().m_bResponse, 0);
    EXPECT_EQ(Gateway().m_strSoftwareVersion, "old version");
    EXPECT_TRUE(shell.refreshedPages.empty());
    EXPECT_TRUE(shell.statusUpdates.empty());
}

// The dispatcher's pool packets are reused: a short reply must not show an earlier, longer one's bytes.
TEST_F(RuvGatewayRepliesTest, ShortReplyAfterLongOneShowsNoStaleBytes) {
    // Fills a packet with seven data bytes that the short replies below could wrongly pick up.
    Dispatch(RuvReplyOf(0xAA, 0x16, kGateway, {0x07, 0xE0, 1, 28, 14, 3, 9}));
    shell.Clear();
    for (int i = 0; i < 300; ++i) { // go round the ring back to the same pool packet
        // Even passes send one of the two bytes a mask needs, odd passes one of the seven a time
        // needs. If old bytes counted, a mask in the first packet would be read as 0x01E0, from
        // the new 0x01 and the old 0xE0.
        Dispatch(RuvReplyOf(0xAA, i % 2 ? 0x16 : 0x14, kGateway, {0x01}));
        // The time is still that of the first reply, and the mask below still the seed. Checking
        // inside the loop stops at the first pass that goes wrong.
        ASSERT_EQ(Gateway().m_strGatewayTime, "01/28/2016 14:03:09");
        ASSERT_EQ(Gateway().m_wNotificationMask, 0xEEEE);
    }
}

} // namespace
