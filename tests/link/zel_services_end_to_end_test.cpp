// Controller services, extended continuous read and tag memory end to end: the builders send
// through a real pseudo-terminal, the simulated controller answers (and streams, and talks on its
// own), the service tick reads and dispatches.
#include "link/device.h"
#include "tests/support/sim_controller.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

namespace {

using Bytes = std::vector<u8>;

// The shell, plus the node's response flag and the application's flags as each row was written.
class WatchingShell : public RecordingShell {
public:
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
        // The base call has just added the row, so this entry gets the same index; a row added
        // without a Watch would shift the later ones.
        Watch();
    }
    void AddMiscInfo(u32 unused, const CString& text) override {
        RecordingShell::AddMiscInfo(unused, text);
        Watch();
    }
    // One entry per row, in the order of rows.
    void Watch() {
        responseFlag.push_back(node ? node->m_bResponse : 0);
        hideFlag.push_back(App().m_bHideRawBytes);
    }

    CNode* node = nullptr;
    std::vector<u8> responseFlag;
    std::vector<u8> hideFlag;
};

// Connects one device to the simulated controller through a pseudo-terminal and opens the port.
// Members are built in the order of declaration, so the simulator's path exists before the loop,
// and the loop is destroyed first.
class ZelServicesEndToEndTest : public ::testing::Test {
protected:
    ZelServicesEndToEndTest() {
        SetSerialPortsEnv({sim.SlavePath()});
        loop = std::make_unique<TestLoop>(shell, false, 1);
        device().SetKind(2);
        device().m_strPort = "Com1";
        shell.node = &node();
        EXPECT_TRUE(connection().OpenCom(1, 115200));
        // Drops the rows written while opening. The two flag lists are cleared separately because
        // Clear() belongs to the base shell; if only one side is emptied, rows and flags no longer
        // match by index.
        shell.Clear();
        shell.responseFlag.clear();
        shell.hideFlag.clear();
    }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& node() { return device().m_aNodes[1]; }
    std::vector<CString> Responses() const { return shell.Details(LOG_RESPONSE); }

    SimController sim;
    WatchingShell shell;
    std::unique_ptr<TestLoop> loop;
};

TEST_F(ZelServicesEndToEndTest, ExtendedContinuousReadStreamCarriesEveryOptionalField) {
    // EAS starts at 1, so the EAS=0 in the records has to be the result of the operations
    // requested below.
    sim.Update([](SimControllerState& s) {
        s.tags[0].dsfid = 17;
        s.tags[0].eas = 1;
    });
    sim.StreamExtendedCr(3, 0);
    ExtendedCrSettings& cr = node().m_extCr;
    cr.m_nReportOptions = 0x7F; // ID, data, lock status, AFI, EAS, DSFID, size
    cr.m_nOperations = 0x0F;    // set and clear EAS, write AFI, lock blocks
    cr.m_wDataStart = 8;
    cr.m_wDataLength = 4;
    cr.m_wStatusStart = 0;
    cr.m_wStatusBlocks = 3;
    cr.m_nWriteAfi = 0x3A;
    cr.m_wLockStart = 1;
    cr.m_wLockBlocks = 2;
    cr.m_wTimeout = 1000;

    connection().ExtendedContinuousRead(1);
    EXPECT_EQ(node().m_bResponding, 1); // the acknowledgement ends the wait
    // One acknowledgement plus three records. The records arrive after the command's wait has
    // ended, so the loop has to run to take them in.
    ASSERT_TRUE(loop->RunUntil([&] { return Responses().size() == 4; }));

    // Shows the tag after the operations. Data starts at 8 and the simulated memory holds 08 09 0A
    // 0B there; locking two blocks from block 1 gives 00 01 01 for blocks 0 to 2; EAS was set and
    // cleared and ends at 0, and AFI is the 3A just written.
    const CString record =
        "Extended Continuous Read Complete ID=E004010012345678: 4 Data Bytes=08 09 0A 0B : 3 Lock Bytes=00 "
        "01 01 "
        ": AFI=3A: EAS=0: DSFID=17: Tag Size=256: Operations Performed: EAS Set: EAS Cleared: AFI Written: "
        "Blocks Locked:";
    EXPECT_EQ(Responses(),
              (std::vector<CString>{"Extended Continuous Read Complete", record, record, record}));
    // The ID runs straight into the data bytes, followed by the lock bytes; AFI, EAS, DSFID and
    // size appear only in the message.
    const CString tagData = "E00401001234567808 09 0A 0B 00 01 01 ";
    for (const LoggedRow& row : shell.RowsOfKind(LOG_RESPONSE))
        if (row.detail == record) EXPECT_EQ(row.tagData, tagData);
    EXPECT_EQ(node().m_strLastReadData, tagData);
    EXPECT_EQ(node().m_nReadCount, 3u);
    EXPECT_TRUE(shell.RowsOfKind(LOG_DETAIL).empty());
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());

    // The controller took the settings as the program packed them.
    const SimControllerState s = sim.State();
    EXPECT_EQ(s.extendedCr.dataStart, 8);
    EXPECT_EQ(s.extendedCr.statusBlocks, 3);
    EXPECT_EQ(s.extendedCr.lockStart, 1);
    EXPECT_EQ(s.extendedCr.timeout, 1000);
    EXPECT_EQ(s.tags[0].afi, 0x3A);
    EXPECT_EQ(s.extendedCrSent, 3u);
}

TEST_F(ZelServicesEndToEndTest, CustomStringsInTheMiddleOfAWaitDoNotEndIt) {
    sim.Update([](SimControllerState& s) { s.inputs = 0x05; });
    sim.SendBeforeNextReplyTo(
        0x11, {ZelFrameOf(0xEE, {'B', 'o', 'o', 't', 0x0D}), ZelFrameOf(0xEE, {'*', '1'})}, 100);

    // Returns after the wait has ended, so the checks need no further loop run. The rows it leaves
    // are the command, two text lines and the reply; the reply's row still sees the response flag
    // at 0 because the flag goes up after the row is written.
    connection().GetControllerInputs(1);

    // The wait ended on the reply, which the line carried after both lines of text.
    EXPECT_EQ(Responses(), (std::vector<CString>{"String Received :Boot ", "String Received :*1",
                                                 "Get Controller Inputs Complete (Data=05)"}));
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_nInputs, 5);
    EXPECT_EQ(node().m_nLastOpcode, 0x11);
    // Command, both strings, the reply: no text line had set the flag the wait polls.
    EXPECT_EQ(shell.responseFlag, (std::vector<u8>{0, 0, 0, 0}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

TEST_F(ZelServicesEndToEndTest, DownloadBlocksAreAcknowledgedAndAssembled) {
    connection().GetControllerConfiguration(1); // the frames carry the controller type
    // Both passes talk to the same simulator and node, so the second also shows that a new
    // download starts over.
    for (bool slow : {false, true}) {
        SCOPED_TRACE(slow ? "slow download" : "quiet download");
        loop->State().m_bSlowDownload = slow;
        shell.Clear();
        const u8 type = node().m_config.m_nControllerType;
        ASSERT_EQ(type, sim.State().config[SimConfig::kControllerType]);

        // Arms the flags, sends one frame and tells whether its reply flipped both. The send
        // returns only when its wait is over, so the flags can be read at once.
        auto acknowledged = [&](auto send) {
            node().m_bDownloadBeginAck = 1; // as the update procedures leave the flags
            node().m_bDownloadBlockAck = 0;
            send();
            return node().m_bDownloadBeginAck == 0 && node().m_bDownloadBlockAck == 1;
        };
        EXPECT_TRUE(acknowledged([&] { connection().DownloadSoftwareClearFlashBlock(1, 127); }));
        Bytes image;
        for (u8 block = 0; block < 3; ++block) {
            Bytes data(128);
            // Each block begins 7 higher than the one before, so a lost, repeated or swapped block
            // would change the assembled stream.
            for (std::size_t i = 0; i < data.size(); ++i)
                data[i] = u8(block * 7 + i);
            // Copied before the sum is appended: the stream the controller keeps has data bytes
            // only.
            image.insert(image.end(), data.begin(), data.end());
            // The sum is kept to one byte: block 0 holds 0 to 127, which add up to 8128, so 0xC0
            // is sent as byte 129.
            u8 sum = 0;
            for (u8 byte : data)
                sum = u8(sum + byte);
            data.push_back(sum);
            EXPECT_TRUE(
                acknowledged([&] { connection().DownloadSoftware(1, 0, data.data(), u8(data.size())); }));
        }
        // A block whose sum is wrong is refused: the flags stay as the procedure set them.
        const Bytes bad = {0x01, 0x02, 0x04};
        EXPECT_FALSE(acknowledged([&] { connection().DownloadSoftware(1, 0, bad.data(), u8(bad.size())); }));
        EXPECT_EQ(node().m_bError, 1);
        EXPECT_TRUE(acknowledged([&] { connection().FinalizeDownload(1, 0x1A2B); }));

        const SimControllerState s = sim.State();
        // In the second pass too this is three blocks and not six. Neither the clear frame nor the
        // refused block adds to the stream or to the count of accepted blocks.
        EXPECT_EQ(s.download.stream, image);
        EXPECT_EQ(s.download.acceptedBlocks, 3);
        EXPECT_EQ(s.download.finalizeValue, 0x1A2Bu);
        // Download Software frames, the clear form too, and their completions are logged only with
        // the switch; the rest always.
        std::vector<CString> expected(slow ? 4 : 0, "Download Software Complete");
        expected.push_back("Finalize Update Complete");
        EXPECT_EQ(Responses(), expected);
        // Six with the switch on: one clear, three good blocks, one refused block and the
        // finalize. With it off only the finalize is logged, while the refused block's error below
        // appears in both.
        EXPECT_EQ(shell.RowsOfKind(LOG_COMMAND).size(), slow ? 6u : 1u);
        EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{"Invalid CRC Error"});
        EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    }
}

// The rows build on each other, as the simulated memory is not reset between them: the decrement
// at 0x10 starts from the 0x1016 the increment left there.
TEST_F(ZelServicesEndToEndTest, CountersCountUpAndDownInTagMemory) {
    const std::array<u8, 8> second = {0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21};
    const struct {
        bool increment;
        // Null addresses no particular tag, and the first simulated tag answers.
        const u8* id;
        u16 address;
        u8 bytes;
        // Added or subtracted in the width given by bytes, high byte first, wrapping around:
        // 0x1011 + 5 = 0x1016 = 4118, then 0x1016 - 0x1017 gives 0xFFFF. A step wider than the
        // counter is cut: 0x1FF on one byte adds 0xFF.
        u32 step;
        const char* message;
        const char* tagData;
    } cases[] = {
        {true, nullptr, 0x10, 2, 5, "Tag Increment Memory Complete. New Value=4118", "10 16 "},
        {false, nullptr, 0x10, 2, 0x1017, "Tag Decrement Memory Complete. New Value=65535", "FF FF "},
        {true, second.data(), 0x20, 4, 0x01020304, "Tag Increment Memory Complete. New Value=16909060",
         "01 02 03 04 "},
        {false, second.data(), 0x20, 1, 0x05, "Tag Decrement Memory Complete. New Value=252", "FC "},
        {true, nullptr, 0x00, 1, 0x1FF, "Tag Increment Memory Complete. New Value=255",
         "FF "}, // low byte only
    };
    u32 count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        shell.Clear();
        if (c.increment)
            connection().TagIncrementMemory(1, c.id, c.address, c.bytes, c.step, 1000);
        else
            connection().TagDecrementMemory(1, c.id, c.address, c.bytes, c.step, 1000);
        ++count;
        EXPECT_EQ(node().m_bResponding, 1);
        EXPECT_EQ(Responses(), std::vector<CString>{c.message});
        EXPECT_EQ(node().m_strLastReadData, c.tagData);
        // The reply carries the new value, which is recorded both as read and as written; hence
        // both counters rise by one per row.
        EXPECT_EQ(node().m_strLastWriteData, c.tagData);
        EXPECT_EQ(node().m_nReadCount, count);
        EXPECT_EQ(node().m_nWriteCount, count);
    }
    const SimControllerState s = sim.State();
    EXPECT_EQ(s.tags[0].memory[0x10], 0xFF);
    EXPECT_EQ(s.tags[0].memory[0x11], 0xFF);
    EXPECT_EQ(s.tags[1].memory[0x20], 0xFC); // 0x01 - 5 in one byte
    EXPECT_EQ(s.tags[1].memory[0x23], 0x04);
    EXPECT_EQ(s.tags[0].memory[0x00], 0xFF);
}

TEST_F(ZelServicesEndToEndTest, SectorKeysStayOutOfEveryLogRow) {
    const std::array<u8, 6> keyA = {0x3C, 0x5A, 0x96, 0xC3, 0x69, 0xA5};
    const std::array<u8, 6> keyB = {0x1E, 0x2D, 0x4B, 0x87, 0xF0, 0x0F};
    // Differs from keyA in the last byte only, so the refusal depends on that byte being compared
    // too.
    const std::array<u8, 6> wrong = {0x3C, 0x5A, 0x96, 0xC3, 0x69, 0xA6};
    connection().LoadMifareKey(1, 4, 1000, 0x60, keyA.data(), 0x61, keyB.data());
    EXPECT_EQ(node().m_bResponding, 1);
    connection().TestMifareKey(1, 4, 1000, 0x61, keyB.data());
    EXPECT_EQ(node().m_bResponding, 1);
    connection().TestMifareKey(1, 4, 1000, 0x60, wrong.data());
    EXPECT_EQ(node().m_bError, 1);

    EXPECT_EQ(Responses(), (std::vector<CString>{"Load Mifare Key Complete", "Test Mifare Key Complete"}));
    EXPECT_EQ(shell.Details(LOG_ERROR), std::vector<CString>{"Authentication Key Error"});
    ASSERT_EQ(shell.rows.size(), shell.hideFlag.size());
    for (std::size_t i = 0; i < shell.rows.size(); ++i) {
        const LoggedRow& row = shell.rows[i];
        // The log view shows no raw bytes while the flag is set; replies hand it none at all.
        EXPECT_EQ(shell.hideFlag[i], 1) << "row " << i;
        if (row.kind == LOG_RESPONSE) EXPECT_TRUE(row.raw.empty()) << "row " << i;
        for (const auto& key : {keyA, keyB, wrong}) {
            // A key could be printed as one run of hex digits or with spaces between the bytes, so
            // both spellings are searched for; Find gives -1 when the text is absent.
            for (const char* separator : {"", " "}) {
                CString text = FormatText("%02X", key[0]);
                for (std::size_t b = 1; b < key.size(); ++b)
                    text.AppendFormat("%s%02X", separator, key[b]);
                EXPECT_EQ(row.detail.Find(text.GetString()), -1) << "row " << i;
                EXPECT_EQ(row.tagData.Find(text.GetString()), -1) << "row " << i;
            }
        }
    }
}

TEST_F(ZelServicesEndToEndTest, AddressBluetoothAndRegisterSettingsRoundTrip) {
    connection().SetIpAddress(1, 10, 1, 2, 3, 255, 255, 255, 0);
    connection().GetControllerIpAddress(1);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(Bytes(connection().m_aIpAddress, connection().m_aIpAddress + 4), (Bytes{10, 1, 2, 3}));
    EXPECT_EQ(Bytes(connection().m_aSubnetMask, connection().m_aSubnetMask + 4), (Bytes{255, 255, 255, 0}));
    EXPECT_TRUE(shell.messageBoxes.empty());

    connection().SetBluetoothConfiguration(1, 120, 1);
    connection().GetBluetoothConfiguration(1);
    EXPECT_EQ(node().m_wBluetoothPowerOffTimeout, 120);
    EXPECT_EQ(node().m_bBluetoothPacketProtocol, 1);

    // Zero beforehand, so the 1 checked next comes from the save reply.
    loop->State().m_bRegisterImageReceived = 0;
    connection().SaveRegisterValues(1);
    EXPECT_EQ(loop->State().m_bRegisterImageReceived, 1);
    EXPECT_EQ(sim.State().registerSaves, 1);

    EXPECT_EQ(Responses(), (std::vector<CString>{
                               "Set IP Address Complete", "Get IP Address Complete",
                               "Set Bluetooth Configuration Complete",
                               "Get Bluetooth Configuration Complete (Poweroff Timeout=120 Seconds,Packet "
                               "Protocol=Yes)",
                               "Save Register Value(s) Complete"}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

} // namespace
