// The direct protocol end to end: builders send through a real pseudo-terminal, the simulated
// controller answers, the service tick reads and dispatches, and the wait ends on the reply.
#include "link/device.h"
#include "tests/support/sim_controller.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test drives node 1 of slot 0 through the pseudo-terminal to the simulator and back, then
// checks both ends. Members are destroyed in reverse order, so the loop goes before the shell it
// was built on and before the simulator.
class ZelEndToEndTest : public ::testing::Test {
protected:
    explicit ZelEndToEndTest(bool virtualTime = false) {
        // The slave path has to be in the environment before OpenCom looks for port 1, so this
        // comes first.
        SetSerialPortsEnv({sim.SlavePath()});
        loop = std::make_unique<TestLoop>(shell, virtualTime, 1);
        device().SetKind(2);
        device().m_strPort = "Com1";
        // A fatal assertion cannot be used in a constructor, so a failed open is reported here but
        // the test body still runs.
        EXPECT_TRUE(device().m_connection.OpenCom(1, 115200));
    }

    CDevice& device() { return loop->Slot(0); }
    CZelProtocol& zel() { return device().m_connection.m_zel; }
    CNode& node() { return device().m_aNodes[1]; }
    std::vector<CString> Responses() const { return shell.Details(LOG_RESPONSE); }

    SimController sim;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

TEST_F(ZelEndToEndTest, ConfigurationIsReadAndWrittenBack) {
    zel().GetControllerConfiguration(1);
    // With the default wait mode the call comes back once the reply has been dispatched, so the
    // node can be checked at once, without ticking the loop by hand.
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_config.m_nControllerType, 2);
    EXPECT_EQ(node().m_strSoftwareVersion, "2.2.D.5");
    EXPECT_EQ(node().m_strInterfaceName, "RS232/USB");
    EXPECT_EQ(Responses().size(), 1u);

    // This is a reference into the node, so the checks after the second read see the refreshed
    // block.
    ControllerConfigBlock& c = node().m_config;
    zel().SetControllerConfiguration(1, 0x0102, 0x0304, 5, 1, 0x11, 0, 3, 0, 0x44, 0x01, 0, 0x01, 2, 2, 2,
                                     'D', 5);
    EXPECT_EQ(node().m_bResponding, 1);
    auto config = sim.State().config;
    // Two-byte values are stored high byte first: start 0x0102 gives 0x01 then 0x02, and the low
    // byte of length 0x0304 lands at index 3.
    EXPECT_EQ(config[0], 0x01);
    EXPECT_EQ(config[1], 0x02);
    EXPECT_EQ(config[3], 0x04);
    EXPECT_EQ(config[6], 0x11);
    EXPECT_EQ(config[8], 3);
    EXPECT_EQ(config[SimConfig::kOptions1], 0x01);
    EXPECT_EQ(config[SimConfig::kOptions2], 0x01);

    zel().GetControllerConfiguration(1);
    EXPECT_EQ(c.m_dwCrStart, 0x0102u);
    EXPECT_EQ(c.m_dwCrLength, 0x0304u);
    EXPECT_EQ(c.m_nTagType, 3);
    EXPECT_EQ(c.m_nOptions2, 0x01);
}

TEST_F(ZelEndToEndTest, ControllerInfoNamesTheController) {
    zel().GetControllerInfo(1);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_strFirmwareCrc, "BEEF");
    EXPECT_EQ(node().m_strShortKindName, "Vexa R-4X");
    EXPECT_EQ(node().m_strMfrId.GetLength(), 8);
    EXPECT_TRUE(shell.HasRow(0, "# Device Type: Vexa R-4X"));
}

TEST_F(ZelEndToEndTest, MacrosAreStoredFetchedAndRun) {
    const u8 body[] = {0x10, 0x20, 0x30, 0x40};
    node().m_nMacroInProgress = 3;
    zel().SetMacro(1, 3, sizeof body, body);
    EXPECT_EQ(node().m_bResponding, 1);
    // The simulator counts macros from zero, so macro 3 is at index 2, while the node's own arrays
    // are indexed by the number itself. The local copy also makes both iterators below come from
    // one object.
    auto stored = sim.State().macros[2];
    EXPECT_EQ(std::vector<u8>(stored.begin(), stored.begin() + 4), std::vector<u8>(body, body + 4));

    zel().GetMacro(1, 3);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(std::vector<u8>(node().m_aMacroBody[3], node().m_aMacroBody[3] + 4),
              std::vector<u8>(body, body + 4));
    EXPECT_EQ(node().m_aMacroLength[3], 6); // last non-zero byte at index 3, plus 3
    EXPECT_EQ(node().m_aMacroSizeText[3], "6 Bytes");

    zel().ExecuteMacro(1, 3);
    EXPECT_EQ(sim.State().lastExecutedMacro, 3);
}

TEST_F(ZelEndToEndTest, TriggersAreStoredAndFetchedWithTheirText) {
    TriggerRecord trigger;
    trigger.m_nCondition = 4;
    trigger.m_nAction = 1;
    trigger.m_wActionParam = 0x2;
    trigger.m_wOutputLevels = 0x2;
    node().m_nTriggerInProgress = 2;
    zel().SetTrigger(1, 2, trigger);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(sim.State().triggers[1][0], 4);

    // Emptying the record first means the values checked below can only have come from the
    // controller.
    node().m_aTrigger[2] = TriggerRecord();
    zel().GetTrigger(1, 2);
    EXPECT_EQ(node().m_aTrigger[2].m_nCondition, 4);
    EXPECT_EQ(node().m_aTrigger[2].m_wActionParam, 0x2);
    // The text is built from the fetched record: condition 4, action 1, and 0x2 in both the
    // parameter and the output levels.
    EXPECT_EQ(node().m_aTriggerText[2], "Continuously, Set Output B=HIGH");
}

TEST_F(ZelEndToEndTest, EachFamilyOfTagOperation) {
    const u8 data[] = {'Q', 'U', 'I', 'L', 'L'};
    zel().TagWrite(1, 8, sizeof data, 1000, data);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_nWriteCount, 1u);

    zel().TagRead(1, 8, sizeof data, 1000);
    EXPECT_EQ(node().m_bResponding, 1);
    // Each byte is printed as two upper-case hex digits and a space, the last one included: 'Q' is
    // 0x51, 'U' 0x55.
    EXPECT_EQ(node().m_strLastReadData, "51 55 49 4C 4C ");
    EXPECT_EQ(node().m_nReadCount, 1u);

    zel().TagFill(1, 0, 4, 1000, 0xAB);
    EXPECT_EQ(node().m_bResponding, 1);
    auto memory = sim.State().tags[0].memory;
    EXPECT_EQ(std::vector<u8>(memory.begin(), memory.begin() + 4), std::vector<u8>(4, 0xAB));

    zel().TagReadId(1, 1000);
    EXPECT_EQ(node().m_bResponding, 1);
    zel().TagSearch(1, 1000);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(shell.RowsOfKind(LOG_TIMEOUT).size(), 0u);
    // Write, read, fill, read ID and search each leave one Response entry.
    EXPECT_EQ(Responses().size(), 5u);
}

TEST_F(ZelEndToEndTest, AnErrorReplyEndsTheWait) {
    // With no tag in the field the simulator answers the read with an error instead of data.
    sim.Update([](SimControllerState& s) { s.tagInField = -1; });
    zel().TagRead(1, 0, 4, 1000);
    EXPECT_EQ(node().m_bError, 1);
    // The responding flag stays 0 although a reply came. The error flag and the absence of a
    // Timeout entry tell this case from silence.
    EXPECT_EQ(node().m_bResponding, 0);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

TEST_F(ZelEndToEndTest, TwoRepliesInOneReadAreDispatchedOnePerTick) {
    // Both requests must go out before any reply is awaited. If the first call waited, it would be
    // waiting for a reply that the simulator is holding back to join with the second.
    device().m_connection.m_nWaitMode = WAIT_NONE;
    sim.CoalesceNextReplies(2);
    zel().GetControllerInputs(1);
    zel().GetControllerOutputs(1);
    ASSERT_TRUE(loop->RunUntil([&] { return Responses().size() == 2; }));
    // Replies are dispatched in the order they arrived, so the second command's opcode is the last
    // one recorded.
    EXPECT_EQ(node().m_nLastOpcode, 0x12);
    // A single write proves that the two replies really travelled together; otherwise the test
    // would pass without covering the case.
    EXPECT_EQ(sim.Writes().size(), 1u);
}

TEST_F(ZelEndToEndTest, ASplitReplyIsReassembled) {
    sim.SplitNextReply(3, 5);
    zel().GetControllerConfiguration(1);
    EXPECT_EQ(node().m_bResponding, 1);
    EXPECT_EQ(node().m_strSoftwareVersion, "2.2.D.5");
}

// Runs on virtual time, because here the wait has to run to its full timeout.
class ZelSilentControllerTest : public ZelEndToEndTest {
protected:
    ZelSilentControllerTest() : ZelEndToEndTest(/*virtualTime=*/true) {}
};

TEST_F(ZelSilentControllerTest, ASilentControllerTimesOut) {
    sim.StaySilent(true);
    zel().GetControllerInputs(1);
    EXPECT_EQ(node().m_bResponding, 0);
    EXPECT_EQ(shell.Details(LOG_TIMEOUT),
              std::vector<CString>{"Get Controller Inputs Response Timeout (Opcode=0x11)"});
}

} // namespace
