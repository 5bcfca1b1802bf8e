/*
 * Checks how controller replies for inputs, outputs, registers, network settings and Bluetooth are
 * decoded, stored and logged. A test builds a payload, frames it and passes it through the
 * connection's receiver and dispatcher, then compares the node, the connection and the rows kept
 * by the recording shell. Sentinel values and dirtied packet buffers make a write in the wrong
 * place, or a read beyond the reply, show up as a mismatch. The app state, the current device and
 * the current node are global, so the fixture installs them before each test and removes them
 * afterwards.
 */
#include "link/app_state.h"
#include "link/device.h"
#include "link/node.h"
#include "link/zel_protocol.h"
#include "platform/clock.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Consecutive values make a shifted or swapped byte visible, which a constant fill would hide. The
// cast wraps after 0xFF, so a run longer than 256 bytes repeats.
Bytes Counting(std::size_t count, u8 first) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = u8(first + i);
    return bytes;
}

// Copies a plain array into a type that compares by value. The reference to an array of four makes
// the compiler reject a field of any other length.
std::array<u8, 4> Four(const u8 (&field)[4]) {
    return {field[0], field[1], field[2], field[3]};
}

// A Get Profinet Info reply: sizes 0x0120 and 0x0040, module size 4, addressing 1, IP 192.168.1.50,
// mask 255.255.255.0, gateway 192.168.1.1, then the station name (zero-filled to its 32 bytes),
// and in the long form the network type and the MAC address.
Bytes ProfinetData(std::size_t count, const char* station = "station-7",
                   const char* network = "PROFINET IO") {
    Bytes data{0x01, 0x20, 0x00, 0x40, 4, 1, 192, 168, 1, 50, 255, 255, 255, 0, 192, 168, 1, 1};
    // The reply is always built at its full 88 bytes first: 18 of sizes and addresses, 32 of
    // station name (18 to 49), 32 of network type (50 to 81) and 6 of MAC address (82 to 87).
    data.resize(88, 0);
    // The limit of 32 keeps a long name inside its field. The terminating zero is not copied:
    // shorter names end at the zero fill, and a name of exactly 32 bytes has no zero after it
    // within the field.
    std::memcpy(&data[18], station, std::min<std::size_t>(strlen(station), 32));
    std::memcpy(&data[50], network, std::min<std::size_t>(strlen(network), 32));
    const u8 mac[] = {0x00, 0x1B, 0xC5, 0x0A, 0xFF, 0x09};
    std::copy(std::begin(mac), std::end(mac), data.begin() + 82);
    // Cutting last makes each shorter reply a true prefix of the long one. With a count of 38, the
    // 18 leading bytes and the first 20 bytes of the station name remain.
    data.resize(count);
    return data;
}

// Tests that reuse the shell or the node for several replies clear or refill them themselves; the
// fixture gives a clean start only once per test.
class ZelIoRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppState(&app);
        SetClock(&clock);
        device = std::make_unique<CDevice>();
        device->SetKind(2);
        device->m_strPort = "Com1";
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &Node();
    }
    // The pointers are dropped before the fixture's members are destroyed, so nothing global
    // refers to the device, clock or app state of a finished test.
    void TearDown() override {
        g_pCurrentNode = nullptr;
        g_pCurrentDevice = nullptr;
        SetClock(nullptr);
        SetAppState(nullptr);
    }

    CNode& Node() { return device->m_aNodes[kControllerNodeAddress]; }
    CDeviceConnection& Connection() { return device->m_connection; }

    // One reply through the real receiver and dispatcher, as one service tick takes it.
    void Reply(u8 opcode, const Bytes& data = {}) {
        for (u8 byte : ZelFrameOf(opcode, data))
            Connection().m_zel.ReceiveChar(byte);
        Connection().m_zel.ProcessNextPacket();
    }
    // Earlier, longer frames leave their bytes in the reused pool packets.
    void SoilPacketPool(u8 byte) {
        // The pool is allocated first so that the loop can write to its packets even when no reply
        // has been received yet.
        PacketQueue::Allocate(Connection().m_zel.m_apPackets);
        for (CProtocolPacket* packet : Connection().m_zel.m_apPackets)
            std::memset(packet->m_aData, byte, sizeof packet->m_aData);
    }
    // The placeholder keeps back() from being called on an empty list, and a failed comparison
    // then says plainly that nothing was logged.
    CString LastResponse() const {
        auto details = shell.Details(LOG_RESPONSE);
        return details.empty() ? CString("<no response>") : details.back();
    }

    // Values that no reply of this family writes by accident.
    void FillSentinels() {
        CNode& n = Node();
        n.m_nInputs = 0x1234;
        n.m_nOutputs = 0x4321;
        std::memset(n.m_aRegisters, 0xEE, sizeof n.m_aRegisters);
        n.m_nDevicenetMacId = 0x77;
        n.m_nDevicenetBaud = 0x77;
        n.m_nProfibusAddress = 0x77;
        n.m_wProfibusInputSize = 0x7777;
        n.m_wProfibusOutputSize = 0x7777;
        n.m_nModuleSize = 0x77;
        n.m_nIpAddressing = 0x77;
        n.m_strStationName = "old station";
        n.m_strNetworkType = "old network";
        n.m_strMacAddress = "old mac";
        std::memset(n.m_aBluetoothMac, 0xEE, sizeof n.m_aBluetoothMac);
        // The IP address, mask and gateway belong to the connection and not to the node, so they
        // are filled separately. The value 9 matches no address byte that ProfinetData() writes.
        std::memset(Connection().m_aIpAddress, 9, 4);
        std::memset(Connection().m_aSubnetMask, 9, 4);
        std::memset(Connection().m_aGateway, 9, 4);
    }
    // The expected values mirror FillSentinels(), so a field added there has to be added here as
    // well. The register image flag is the exception: FillSentinels() does not touch it, and this
    // check needs it to be 0 beforehand.
    void ExpectSentinels(const char* context) {
        const CNode& n = Node();
        SCOPED_TRACE(context);
        EXPECT_EQ(n.m_nInputs, 0x1234);
        EXPECT_EQ(n.m_nOutputs, 0x4321);
        // A failed ASSERT in a helper leaves only the helper. The checks below it are skipped, but
        // the calling test goes on.
        for (int r = 0; r < kRegisterImageSize; ++r)
            ASSERT_EQ(n.m_aRegisters[r], 0xEE) << "register " << r;
        EXPECT_EQ(n.m_nDevicenetMacId, 0x77);
        EXPECT_EQ(n.m_nDevicenetBaud, 0x77);
        EXPECT_EQ(n.m_nProfibusAddress, 0x77);
        EXPECT_EQ(n.m_wProfibusInputSize, 0x7777);
        EXPECT_EQ(n.m_wProfibusOutputSize, 0x7777);
        EXPECT_EQ(n.m_nModuleSize, 0x77);
        EXPECT_EQ(n.m_nIpAddressing, 0x77u);
        EXPECT_EQ(n.m_strStationName, "old station");
        EXPECT_EQ(n.m_strNetworkType, "old network");
        EXPECT_EQ(n.m_strMacAddress, "old mac");
        for (u8 byte : n.m_aBluetoothMac)
            EXPECT_EQ(byte, 0xEE);
        EXPECT_EQ(Four(Connection().m_aIpAddress), (std::array<u8, 4>{9, 9, 9, 9}));
        EXPECT_EQ(Four(Connection().m_aSubnetMask), (std::array<u8, 4>{9, 9, 9, 9}));
        EXPECT_EQ(Four(Connection().m_aGateway), (std::array<u8, 4>{9, 9, 9, 9}));
        EXPECT_EQ(app.m_bRegisterImageReceived, 0);
    }

    CAppState app;
    VirtualClock clock;
    RecordingShell shell;
    std::unique_ptr<CDevice> device;
};

// One reply and its expected effects. The check function is called for every case without a null
// test, so a case with nothing to verify passes the empty function "none".
struct IoCase {
    u8 opcode;
    Bytes data;
    const char* message;
    bool refreshes;
    std::function<void(const CNode&)> check;
};

// Replies that only confirm a command need no payload and cause no page refresh. Those that bring
// values store them and mostly refresh a page; the Profibus reply is the one here that stores
// values without a refresh.
TEST_F(ZelIoRepliesTest, RepliesLogOneResponseAndStoreTheirValues) {
    const auto none = [](const CNode&) {};
    // In the outputs case the second byte, 0x77, is surplus and must not reach the stored value.
    // The Devicenet reply carries the MACID first and the baud code second, where 0, 1 and 2 print
    // as 125000, 250000 and 500000. MACID 64 and baud code 3 print as Default.
    const IoCase cases[] = {
        {0x11,
         {0x05},
         "Get Controller Inputs Complete (Data=05)",
         true,
         [](const CNode& n) { EXPECT_EQ(n.m_nInputs, 5); }},
        {0x12,
         {0xA0, 0x77},
         "Get Controller Outputs Complete (Data=A0)",
         true,
         [](const CNode& n) { EXPECT_EQ(n.m_nOutputs, 0xA0); }},
        {0x51, {}, "Set Controller Time Complete", false, none},
        {0x59, {}, "Reset RC6362 Complete", false, none},
        {0x5A, {}, "Set Devicenet Info Complete", false, none},
        {0x5B,
         {63, 2},
         "Get Devicenet Info Complete (Baud:500000, MACID:63)",
         true,
         [](const CNode& n) {
             EXPECT_EQ(n.m_nDevicenetMacId, 63);
             // The node keeps the code from the reply, not the 500000 shown in the message.
             EXPECT_EQ(n.m_nDevicenetBaud, 2);
         }},
        {0x5B,
         {64, 3},
         "Get Devicenet Info Complete (Baud:Default, MACID:Default)",
         true,
         [](const CNode& n) {
             // The word Default exists only in the message; the raw 64 and 3 are still stored.
             EXPECT_EQ(n.m_nDevicenetMacId, 64);
             EXPECT_EQ(n.m_nDevicenetBaud, 3);
         }},
        {0x5B, {0, 0}, "Get Devicenet Info Complete (Baud:125000, MACID:0)", true, none},
        {0x5B, {12, 1}, "Get Devicenet Info Complete (Baud:250000, MACID:12)", true, none},
        {0x5C, {}, "Set Profibus Info Complete", false, none},
        {0x5D,
         {7, 16, 32},
         "Get Profibus Info Complete (ID:7, Input Size:16, Output Size:32)",
         false,
         [](const CNode& n) {
             EXPECT_EQ(n.m_nProfibusAddress, 7);
             // Here each size is a single byte, while the Profinet reply fills the same two fields
             // from two bytes each.
             EXPECT_EQ(n.m_wProfibusInputSize, 16);
             EXPECT_EQ(n.m_wProfibusOutputSize, 32);
         }},
        {0x5F, {}, "Reset Tag Counter Complete", false, none},
        {0x6F, {}, "Set Profinet Info Complete", false, none},
        {0x73, {}, "Set Bluetooth MAC Address Complete", false, none},
        {0x74,
         {0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x0B},
         "Get Bluetooth MAC Address Complete (MACID:00:1A:7D:DA:71:0B)",
         true,
         [](const CNode& n) {
             EXPECT_EQ(Bytes(n.m_aBluetoothMac, n.m_aBluetoothMac + 6),
                       (Bytes{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x0B}));
         }},
        {0x75, {}, "Create Bluetooth MAC Tag Complete", false, none},
        {0x76, {}, "Set Bluetooth Configuration Complete", false, none},
        {0x77, {}, "Power Off Complete", false, none},
    };
    for (const IoCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "opcode " << std::hex << int(c.opcode));
        // Rows, refreshes and status updates are counted per reply below, so what the previous
        // case recorded has to go first.
        shell.Clear();
        Node().m_bResponse = 0;

        Reply(c.opcode, c.data);

        auto responses = shell.RowsOfKind(LOG_RESPONSE);
        ASSERT_EQ(responses.size(), 1u);
        EXPECT_EQ(responses[0].detail, c.message);
        // These replies concern the controller and not a tag, so the tag column of the row stays
        // empty.
        EXPECT_TRUE(responses[0].tagData.IsEmpty());
        EXPECT_EQ(responses[0].raw, ZelFrameOf(c.opcode, c.data));
        EXPECT_EQ(shell.rows.size(), 1u); // no Detail or Misc Info besides
        c.check(Node());
        EXPECT_EQ(shell.refreshedPages.size(), c.refreshes ? 1u : 0u);
        EXPECT_EQ(shell.statusUpdates.size(), 1u);
        EXPECT_EQ(Node().m_bResponse, 1);
        EXPECT_EQ(Node().m_nLastOpcode, c.opcode);
        EXPECT_TRUE(shell.sounds.empty());
    }
}

// Bit 0 stands for line A and bit 3 for line D. The mask chooses which lines are named, and the
// level bit decides between ON and OFF: mask 0x05 with levels 0x01 names A as ON and C as OFF. An
// empty mask names none, whatever the levels are.
TEST_F(ZelIoRepliesTest, HubIoMessageNamesTheMaskedLines) {
    const struct {
        u8 mask, levels;
        const char* message;
    } cases[] = {
        {0x05, 0x01, "Hub I/O Message Received A(ON) C(OFF)"},
        {0x00, 0xFF, "Hub I/O Message Received"},
        {0x0F, 0x0A, "Hub I/O Message Received A(OFF) B(ON) C(OFF) D(ON)"},
        {0xF2, 0xFF, "Hub I/O Message Received B(ON)"}, // only four lines exist
    };
    for (const auto& c : cases) {
        shell.Clear();
        // The mask sits in byte 6 and the levels in byte 8. The 0xCC filler and the zero in byte 7
        // would change the text if either were taken from a neighbouring position: with mask 0x0F,
        // levels read from byte 7 would turn every line OFF.
        Bytes data(9, 0xCC);
        data[6] = c.mask;
        data[7] = 0x00;
        data[8] = c.levels;
        Reply(0x55, data);
        EXPECT_EQ(shell.Details(LOG_RESPONSE), std::vector<CString>{c.message});
        EXPECT_TRUE(shell.refreshedPages.empty());
    }
}

// Opcode 0x10 answers both kinds of send and does not say which one it belongs to. The pending
// flag in the app state tells them apart: the send raises it and the first reply clears it.
TEST_F(ZelIoRepliesTest, UhfPowerReplyIsNamedOnlyAfterAUhfPowerSend) {
    CZelProtocol& zel = Connection().m_zel;

    zel.SetControllerOutputs(kControllerNodeAddress, 0x80, 0xFF); // the UHF power travels as outputs
    ASSERT_EQ(app.m_bUhfPowerPending, 1);
    Reply(0x10);
    EXPECT_EQ(LastResponse(), "Set UHF Power Complete");
    EXPECT_EQ(app.m_bUhfPowerPending, 0);
    EXPECT_EQ(shell.refreshedPages.size(), 1u);

    // A second reply, as from a repeated frame, is an ordinary outputs reply.
    Reply(0x10);
    EXPECT_EQ(LastResponse(), "Set Controller Outputs Complete");

    // Mask 0x03 is an ordinary output change, so the flag stays down and the reply keeps its
    // ordinary name.
    zel.SetControllerOutputs(kControllerNodeAddress, 0x03, 0x01);
    EXPECT_EQ(app.m_bUhfPowerPending, 0);
    Reply(0x10);
    EXPECT_EQ(LastResponse(), "Set Controller Outputs Complete");
}

TEST_F(ZelIoRepliesTest, RegisterRepliesFillTheWindowAndRaiseTheImageFlag) {
    FillSentinels();
    // The 45 bytes cover registers 0x11 to 0x3D. Register 0x11 receives 0x80, and 0x3D receives
    // 0x80 + 44 = 0xAC.
    Reply(0x21, Counting(45, 0x80));

    EXPECT_EQ(LastResponse(), "Get Registers Complete");
    EXPECT_EQ(app.m_bRegisterImageReceived, 1);
    for (int r = 0; r < kRegisterImageSize; ++r) {
        // The registers on both sides of the window must keep their sentinel, which shows that the
        // reply is placed at offset 0x11 and not at the start of the image.
        const u8 expected = r >= 0x11 && r <= 0x3D ? u8(0x80 + r - 0x11) : 0xEE;
        EXPECT_EQ(Node().m_aRegisters[r], expected) << "register " << r;
    }
    EXPECT_EQ(shell.refreshedPages.size(), 1u);

    // Set Registers changes no value but makes the register page read the image again.
    app.m_bRegisterImageReceived = 0;
    shell.Clear();
    Reply(0x20);
    EXPECT_EQ(LastResponse(), "Set Registers Complete");
    EXPECT_EQ(app.m_bRegisterImageReceived, 1);
    // Still the value from the earlier Get Registers reply.
    EXPECT_EQ(Node().m_aRegisters[0x11], 0x80);
    EXPECT_TRUE(shell.refreshedPages.empty());
}

TEST_F(ZelIoRepliesTest, RegisterBytesBeyondTheWindowReachNoRegister) {
    // Longer replies than the 45 registers asked for: nothing lands past register 0x3D, and the
    // image (64 bytes) is never written outside itself.
    for (std::size_t count : {46u, 64u, 300u, 2000u}) {
        // Refilled on each pass, because the previous one left 0x5A in the window and would hide a
        // reply that wrote nothing.
        FillSentinels();
        Reply(0x21, Bytes(count, 0x5A));
        for (int r = 0; r < kRegisterImageSize; ++r)
            ASSERT_EQ(Node().m_aRegisters[r], r >= 0x11 && r <= 0x3D ? 0x5A : 0xEE)
                << "register " << r << " with " << count << " bytes";
        EXPECT_EQ(app.m_bRegisterImageReceived, 1);
        // Lowered again so that the next length has to raise it by itself.
        app.m_bRegisterImageReceived = 0;
    }
}

// Each reply is one byte shorter than its minimum, so these cases pin the exact limits. Get
// Profinet Info needs only the 18 bytes before the station name.
TEST_F(ZelIoRepliesTest, ShortRepliesWriteADetailAndStoreNothing) {
    const struct {
        u8 opcode;
        Bytes data;
        const char* detail;
    } cases[] = {
        {0x11, {}, "Invalid Get Controller Inputs reply received (0 bytes, needs 1)"},
        {0x12, {}, "Invalid Get Controller Outputs reply received (0 bytes, needs 1)"},
        {0x21, Bytes(44, 0x01), "Invalid Get Registers reply received (44 bytes, needs 45)"},
        {0x55, Bytes(8, 0xFF), "Invalid Hub I/O Message reply received (8 bytes, needs 9)"},
        {0x5B, {5}, "Invalid Get Devicenet Info reply received (1 bytes, needs 2)"},
        {0x5D, {1, 2}, "Invalid Get Profibus Info reply received (2 bytes, needs 3)"},
        {0x6E, Bytes(17, 0x01), "Invalid Get Profinet Info reply received (17 bytes, needs 18)"},
        {0x74, {1, 2, 3, 4, 5}, "Invalid Get Bluetooth MAC Address reply received (5 bytes, needs 6)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        // The dirtied buffers make a missing length check visible: the absent byte would be read
        // as 0x42 and would replace a sentinel.
        SoilPacketPool(0x42);
        FillSentinels();
        shell.Clear();

        Connection().m_zel.m_nRxState = ZEL_STATE_READY; // forget the last case's unfinished frame
        Connection().m_zel.m_nRxCount = 0;
        // The next frame has begun to arrive: the Detail line still shows the refused reply whole.
        const Bytes frame = ZelFrameOf(c.opcode, c.data);
        // The two extra bytes leave the receiver in the middle of a frame. That is why its state
        // and count are set back at the start of each pass.
        for (u8 byte : Concat({frame, {0x02, 0x02}}))
            Connection().m_zel.ReceiveChar(byte);
        Connection().m_zel.ProcessNextPacket();

        EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{c.detail});
        ASSERT_EQ(shell.RowsOfKind(LOG_DETAIL).size(), 1u);
        // The row holds exactly the refused frame, without the two bytes that came after it.
        EXPECT_EQ(shell.RowsOfKind(LOG_DETAIL)[0].raw, frame);
        EXPECT_TRUE(shell.RowsOfKind(LOG_RESPONSE).empty());
        ExpectSentinels(c.detail);
        EXPECT_EQ(Node().m_bResponse, 1); // the reply still ends the sender's wait
    }
}

// Sizes are sent high byte first: 0x01, 0x20 is 288 and 0x00, 0x40 is 64. They land in the fields
// that the Profibus reply also uses.
TEST_F(ZelIoRepliesTest, ProfinetLongFormFillsEveryField) {
    FillSentinels();
    Reply(0x6E, ProfinetData(88));

    const CNode& n = Node();
    EXPECT_EQ(LastResponse(), "Get Profinet Info Complete (Input Size:288, Output Size:64)");
    EXPECT_EQ(n.m_wProfibusInputSize, 0x0120);
    EXPECT_EQ(n.m_wProfibusOutputSize, 0x0040);
    EXPECT_EQ(n.m_nModuleSize, 4);
    EXPECT_EQ(n.m_nIpAddressing, 1u);
    EXPECT_EQ(Four(Connection().m_aIpAddress), (std::array<u8, 4>{192, 168, 1, 50}));
    EXPECT_EQ(Four(Connection().m_aSubnetMask), (std::array<u8, 4>{255, 255, 255, 0}));
    EXPECT_EQ(Four(Connection().m_aGateway), (std::array<u8, 4>{192, 168, 1, 1}));
    EXPECT_EQ(n.m_strStationName, "station-7");
    EXPECT_EQ(n.m_strNetworkType, "PROFINET IO");
    // The address is kept as text with colons, whereas the Bluetooth address is kept as six bytes.
    EXPECT_EQ(n.m_strMacAddress, "00:1B:C5:0A:FF:09");
    EXPECT_EQ(shell.refreshedPages.size(), 1u);
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
}

// A reply of 38 bytes is a complete form of its own, so it is accepted without a detail line. The
// fields it does not carry keep what they held before.
TEST_F(ZelIoRepliesTest, ProfinetShortFormKeepsNetworkTypeAndMac) {
    FillSentinels();
    Reply(0x6E, ProfinetData(38));

    EXPECT_EQ(Node().m_wProfibusInputSize, 0x0120);
    EXPECT_EQ(Four(Connection().m_aGateway), (std::array<u8, 4>{192, 168, 1, 1}));
    EXPECT_EQ(Node().m_strStationName, "station-7");
    EXPECT_EQ(Node().m_strNetworkType, "old network");
    EXPECT_EQ(Node().m_strMacAddress, "old mac");
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());

    // Its station name is cut by the end of the reply: no byte of an earlier frame joins it.
    SoilPacketPool('Z');
    Reply(0x6E, ProfinetData(38, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
    // Twenty letters, A to T, are what fits between byte 18 and the end of a 38-byte reply. A
    // longer result would continue with the Z bytes left in the buffer.
    EXPECT_EQ(Node().m_strStationName, "ABCDEFGHIJKLMNOPQRST");
}

// Both names fill their fields, so no zero ends them and the field length has to. Without that
// limit the station name would run on into the network type that follows it directly.
TEST_F(ZelIoRepliesTest, ProfinetNamesOfThirtyTwoBytesStopAtTheirField) {
    Reply(0x6E, ProfinetData(88, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", "NETWORKTYPE-NETWORKTYPE-NETWORK!"));
    EXPECT_EQ(Node().m_strStationName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
    EXPECT_EQ(Node().m_strNetworkType, "NETWORKTYPE-NETWORKTYPE-NETWORK!");
    EXPECT_EQ(Node().m_strNetworkType.GetLength(), 32);
    EXPECT_EQ(Node().m_strMacAddress, "00:1B:C5:0A:FF:09");
}

// The lengths lie one byte above the short form, inside the network type, and one byte below the
// long form. At 60 bytes ten characters of the network type are present, yet a partial value is
// not stored.
TEST_F(ZelIoRepliesTest, ProfinetReplyBetweenTheFormsKeepsTheLongFields) {
    for (std::size_t count : {39u, 60u, 87u}) {
        SCOPED_TRACE(count);
        FillSentinels();
        shell.Clear();
        Reply(0x6E, ProfinetData(count));

        EXPECT_EQ(LastResponse(), "Get Profinet Info Complete (Input Size:288, Output Size:64)");
        EXPECT_EQ(Four(Connection().m_aIpAddress), (std::array<u8, 4>{192, 168, 1, 50}));
        EXPECT_EQ(Node().m_strStationName, "station-7");
        EXPECT_EQ(Node().m_strNetworkType, "old network");
        EXPECT_EQ(Node().m_strMacAddress, "old mac");
        // The detail line comes in addition to the normal response: the sizes, addresses and
        // station name are used, and only the missing part is reported.
        EXPECT_EQ(shell.Details(LOG_DETAIL),
                  std::vector<CString>{FormatText(
                      "Incomplete Profinet network type and MAC address (%d bytes, needs 88)", int(count))});
    }
}

} // namespace
