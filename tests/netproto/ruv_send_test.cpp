/*
 * Checks how a command frame is built and how its Command log entry reads. Most tests call
 * BuildFrame, which fills the engine's transmit buffer, and then a send that logs and hands over
 * what the buffer holds, so a send belongs after its own build. With the connection's transport at
 * 0, the buffer and the recording shell are what remains to compare. The application state and the
 * current node are globals that change what is logged, so the fixture resets both after each test.
 */
#include "link/app_state.h"
#include "link/device.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Bytes = std::vector<u8>;
// A plain array of exactly six, because SendToNode3 takes its parameters by reference to that
// array type; a vector or a shorter array would not compile.
constexpr u8 kNoParams[6] = {};

class RuvSendTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppState(&app);
        device = std::make_unique<CDevice>();
        device->SetKind(17);
        // This text is expected back in the port column of the Command entry.
        device->m_strPort = "10.0.0.5";
        // Nothing is written and nothing is waited for.
        device->m_connection.m_nTransport = 0;
    }
    void TearDown() override {
        // Both globals may point at objects that end with the test, the fixture's app and a node
        // local to a test body, so neither may stay set for the next test.
        SetAppState(nullptr);
        g_pCurrentNode = nullptr;
    }
    CRuvProtocol& Engine() { return device->m_connection.m_ruv; }
    Bytes TxFrame(std::size_t length) const {
        // Copies from the start of the transmit buffer whatever the last build left there; length
        // must not exceed kFrameBufferSize.
        const u8* frame = device->m_connection.m_ruv.m_aTxFrame;
        return Bytes(frame, frame + length);
    }
    // Builds and sends one frame to node 3; returns the detail of its Command entry.
    CString SendToNode3(u8 opcode, const u8 (&params)[6], const Bytes& data = {}) {
        shell.Clear();
        // EXPECT and not ASSERT: a fatal assertion returns without a value, so GoogleTest allows
        // it only in functions that return void.
        EXPECT_TRUE(Engine().BuildFrame(3, opcode, params, data.data(), u32(data.size())));
        EXPECT_TRUE(Engine().SendCommand(3));
        auto commands = shell.RowsOfKind(LOG_COMMAND);
        // Zero or several entries give a text that no test expects, so the comparison fails
        // readably instead of indexing an empty vector.
        return commands.size() == 1 ? commands[0].detail : CString("<no single Command entry>");
    }

    CAppState app;
    RecordingShell shell;
    // Destroyed first, since members go in reverse order: the device ends while the shell and the
    // app still exist.
    std::unique_ptr<CDevice> device;
};

TEST_F(RuvSendTest, FrameWithoutDataIsFourteenBytes) {
    ASSERT_TRUE(Engine().BuildFrame(3, 0x3B, kNoParams, nullptr, 0));
    // The third and fourth bytes hold the length in 16-bit words, counted from the length field
    // itself: 6 words are 12 bytes, and the two bytes before them make 14.
    EXPECT_EQ(TxFrame(14), (Bytes{0xFF, 0x03, 0x00, 0x06, 0xAA, 0x3B, 0x00, 0x03, 0, 0, 0, 0, 0, 0}));
}

TEST_F(RuvSendTest, OddDataGetsAPadByteAndParametersTheirPlace) {
    // Index 19 is 14 header bytes plus 5 data bytes. Without the planted value, a build that
    // forgot to write the pad could still pass on a buffer that held zero there.
    Engine().m_aTxFrame[19] = 0xEE; // a stale byte where the pad goes
    const u8 params[6] = {0x13, 0x88, 0x00, 0x10, 0x00, 0x05};
    const u8 data[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(Engine().BuildFrame(kGatewayNodeAddress, 0x06, params, data, 5));
    EXPECT_EQ(TxFrame(20), (Bytes{0xFF, 0x20, 0x00, 0x09, 0xAA, 0x06, 0x00, 0x20, 0x13, 0x88,
                                  0x00, 0x10, 0x00, 0x05, 1,    2,    3,    4,    5,    0x00}));
}

TEST_F(RuvSendTest, DataThatWouldNotFitChangesNothing) {
    // One byte over the limit. The valid frame built next gives the buffer known contents, so a
    // refused build that had already written part of its header would show in the comparison.
    Bytes data(RuvFrame::kMaxCommandData + 1, 0x5A);
    ASSERT_TRUE(Engine().BuildFrame(3, 0x3B, kNoParams, nullptr, 0));
    Bytes before = TxFrame(kFrameBufferSize);
    EXPECT_FALSE(Engine().BuildFrame(3, 0x06, kNoParams, data.data(), u32(data.size())));
    EXPECT_EQ(TxFrame(kFrameBufferSize), before);

    // The largest count fills the buffer exactly.
    data.pop_back();
    ASSERT_TRUE(Engine().BuildFrame(3, 0x06, kNoParams, data.data(), u32(data.size())));
    // Turns the length field back into bytes: the high byte counts 256 words, which are 512 bytes,
    // the low byte counts 2 bytes each, and 2 more stand before the field.
    EXPECT_EQ(u32(Engine().m_aTxFrame[2]) * 512 + Engine().m_aTxFrame[3] * 2 + 2, u32(kFrameBufferSize));
}

TEST_F(RuvSendTest, CommandEntryShowsTheNodeAndTheWholeFrame) {
    device->m_aNodes[3].m_bResponse = 1;
    // The engine appends this text to the command's name after a space. It is set apart from
    // BuildFrame and stays until replaced, so one assignment can serve several sends.
    Engine().m_strParamText = "(Mask=01)";
    shell.Clear();
    ASSERT_TRUE(Engine().BuildFrame(3, 0x3B, kNoParams, nullptr, 0));
    EXPECT_TRUE(Engine().SendCommand(3));
    auto commands = shell.RowsOfKind(LOG_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].detail, "Get Controller Inputs (Mask=01)");
    EXPECT_EQ(commands[0].node, "Node 3");
    EXPECT_EQ(commands[0].device, device->m_aNodes[3].m_strShortKindName);
    EXPECT_EQ(commands[0].port, "10.0.0.5");
    EXPECT_EQ(commands[0].tagData, CString());
    EXPECT_EQ(commands[0].raw, TxFrame(14));
    // Handed to the connection's send, which clears the record's reply flags.
    EXPECT_EQ(device->m_aNodes[3].m_bResponse, 0);
}

TEST_F(RuvSendTest, UhfPowerIsLoggedAsPowerAndOtherMasksByName) {
    struct Case {
        u8 maskLow;
        u8 value;
        const char* detail;
        u8 uhfFlag;
    };
    // The power is value * 500 / 255, rounded: 128 gives 250.98 and reads 251, 1 gives 1.96 and
    // reads 2, so cutting off the fraction would fail. Only mask 0x80 counts as power and raises
    // the flag; mask 0x01 keeps the ordinary name and the parameter text.
    const Case cases[] = {
        {0x80, 255, "Set UHF Power (500 mW)", 1},
        {0x80, 128, "Set UHF Power (251 mW)", 1},
        {0x80, 1, "Set UHF Power (2 mW)", 1},
        {0x80, 0, "Set UHF Power (0 mW)", 1},
        {0x01, 0xFF, "Set Controller Outputs (Mask=01, Values=FF)", 0},
    };
    Engine().m_strParamText = "(Mask=01, Values=FF)";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail);
        // Cleared for each case, or the flag raised by a power case would still be up when the
        // last case expects 0.
        app.m_bUhfPowerPending = 0;
        const Bytes data = {0x00, c.maskLow, 0x00, c.value};
        EXPECT_EQ(SendToNode3(0x4C, kNoParams, data), c.detail);
        EXPECT_EQ(app.m_bUhfPowerPending, c.uhfFlag);
        EXPECT_EQ(TxFrame(18), (Bytes{0xFF, 0x03, 0x00, 0x08, 0xAA, 0x4C, 0x00, 0x03, 0, 0, 0, 0, 0, 0, 0x00,
                                      c.maskLow, 0x00, c.value}));
    }
}

TEST_F(RuvSendTest, DownloadSoftwareIsLoggedOnlyWithSlowDownload) {
    device->m_aNodes[3].m_bResponse = 1;
    shell.Clear();
    ASSERT_TRUE(Engine().BuildFrame(3, 0x09, kNoParams, nullptr, 0));
    EXPECT_TRUE(Engine().SendCommand(3));
    EXPECT_TRUE(shell.RowsOfKind(LOG_COMMAND).empty());
    EXPECT_EQ(device->m_aNodes[3].m_bResponse, 0); // sent all the same

    app.m_bSlowDownload = 1;
    Engine().m_strParamText = "(Block=1)";
    EXPECT_EQ(SendToNode3(0x09, kNoParams), "Download Software (Block=1)");
    // The gateway's own Download Software is logged either way.
    app.m_bSlowDownload = 0;
    EXPECT_EQ(SendToNode3(0x74, kNoParams), "Download Software (Block=1)");
}

TEST_F(RuvSendTest, NamesFollowTheCurrentNodeAndTheGatewayKind) {
    Engine().m_strParamText = "(x)";
    // A command without a name still gets the separating space, so the entry starts with a blank
    // before the parameter text.
    EXPECT_EQ(SendToNode3(0x0B, kNoParams), " (x)");
    EXPECT_EQ(SendToNode3(0x18, kNoParams), " (x)");
    EXPECT_EQ(SendToNode3(0xA5, kNoParams), "Tag Read Data By ID (x)");

    // The wording of the UHF reader follows the node the pages show, on any connection.
    CNode other;
    other.m_config.m_nControllerType = kControllerTypeUhf;
    g_pCurrentNode = &other;
    EXPECT_EQ(SendToNode3(0xA5, kNoParams), "Tag Read Data By EPC (x)");
    g_pCurrentNode = nullptr;

    device->SetKind(16);
    // Set again after the change of kind, as SetUp does after its own SetKind, so that these sends
    // stay unwritten too.
    device->m_connection.m_nTransport = 0;
    EXPECT_EQ(SendToNode3(0x18, kNoParams), "Get Profibus Info (x)");
    EXPECT_EQ(SendToNode3(0x28, kNoParams), "Set Profibus Info (x)");
}

TEST(RuvNamesTest, LookupsReportWhetherTheCodeIsKnown) {
    CString name;
    // The lookup needs no device or application state. An unknown command leaves the name empty,
    // whereas GetErrorName also returns false for an unknown code but supplies a text with the
    // code in hexadecimal.
    EXPECT_FALSE(CRuvProtocol::GetCommandName(0xFF, name));
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_TRUE(CRuvProtocol::GetCommandName(0x18, name)); // known, though empty off a Profibus gateway
    EXPECT_TRUE(name.IsEmpty());
    EXPECT_TRUE(CRuvProtocol::GetCommandName(0x7A, name));
    EXPECT_EQ(name, "ZEL Passthrough");

    struct Case {
        u8 code;
        bool known;
        const char* text;
    };
    const Case cases[] = {
        {0x82, false, "Error Code 82"},
        {0x75, true, "Response Length"},
        {0x87, true, "Subnet Device Failed To \"Select\""},
        {0x88, true, "Subnet Device Failed To \"Acknowledge\""},
        {0x65, true, "Tag Responce CRC"},
        {0xC0, true, "Invalid Parameter Combination"},
    };
    // The same string serves all cases, so each lookup has to replace the text of the one before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CRuvProtocol::GetErrorName(c.code, name), c.known);
        EXPECT_EQ(name, c.text);
    }
}

// Reads the connection's timeout while the Command entry is written, i.e. during the send.
class TimeoutProbeShell : public RecordingShell {
public:
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        // The pointer is null until the test sets it, so an entry logged earlier is recorded
        // without a reading.
        if (connection) timeoutDuringSend = connection->m_dResponseTimeout;
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
    }
    CDeviceConnection* connection = nullptr;
    double timeoutDuringSend = 0;
};

TEST(RuvSendTimeoutTest, TimeoutAppliesToThatOneSend) {
    TimeoutProbeShell probe;
    auto device = std::make_unique<CDevice>();
    device->SetKind(17);
    device->m_connection.m_nTransport = 0;
    probe.connection = &device->m_connection;
    CRuvProtocol& engine = device->m_connection.m_ruv;
    ASSERT_TRUE(engine.BuildFrame(3, 0x05, kNoParams, nullptr, 0));
    EXPECT_TRUE(engine.SendCommandWithTimeout(3, 5000));
    // The 5000 passed in is seen as 7.0 while the entry is written; afterwards the connection is
    // back at 15.0, so a later plain send does not inherit the value.
    EXPECT_DOUBLE_EQ(probe.timeoutDuringSend, 7.0);
    EXPECT_DOUBLE_EQ(device->m_connection.m_dResponseTimeout, 15.0);
}

TEST_F(RuvSendTest, DetailLineUsesTheRecordOfItsNode) {
    Engine().LogDetail(3, "Invalid node info received");
    // LogMiscInfo writes an entry of kind 0 where LogDetail writes LOG_DETAIL; the label of the
    // node it was given stays in m_strLogNode.
    Engine().LogMiscInfo(32, "# Device Type: Vexa R-14");
    ASSERT_EQ(shell.rows.size(), 2u);
    EXPECT_EQ(shell.rows[0].kind, LOG_DETAIL);
    EXPECT_EQ(shell.rows[0].node, "Node 3");
    EXPECT_EQ(shell.rows[1].kind, 0);
    EXPECT_EQ(shell.rows[1].detail, "# Device Type: Vexa R-14");
    EXPECT_EQ(Engine().m_strLogNode, "Node 32");
    // A node beyond the records gets a detached one, not an out-of-bounds read.
    Engine().LogDetail(200, "x");
    EXPECT_EQ(shell.rows.back().node, CString());
}

} // namespace
