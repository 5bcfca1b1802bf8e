/*
 * Checks how long a send or wait blocks, what ends it and what it logs, using a pseudo-terminal
 * with no controller behind it. A test queues timed arrivals and then calls the code under test,
 * which pumps the shell while it waits; the pump hook fires the arrivals that are due and then
 * runs one loop tick. Replies go straight into the protocol engine, so the pseudo-terminal holds
 * just what the program wrote. Times count in virtual milliseconds from start, so a 15-second
 * timeout need not take 15 real seconds.
 */
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// A direct controller on a pseudo-terminal, with time on the virtual clock. Replies are fed to the
// engine at chosen moments, as if the COM read had delivered them.
class SendWaitTest : public ::testing::Test {
protected:
    // The pump hook goes in after the port is open, and start is read last, so arrival times count
    // from the end of the setup.
    SendWaitTest() {
        SetSerialPortsEnv({pty.SlavePath()});
        loop = std::make_unique<TestLoop>(shell, /*virtualTime=*/true, /*slotCount=*/1);
        device().SetKind(2);
        device().m_strPort = "Com1";
        EXPECT_TRUE(connection().OpenCom(1, 115200));
        // Due arrivals run before the tick, so bytes fed in one pump can be dispatched by that
        // same pump.
        shell.pump = [this] {
            std::int64_t now = Clock().NowMs() - start;
            for (auto& arrival : arrivals)
                if (!arrival.done && now >= arrival.atMs) {
                    // Marked before the action runs, so an action that pumps again cannot fire
                    // itself twice. An action must not call At, because push_back can move the
                    // vector this loop is walking.
                    arrival.done = true;
                    arrival.action();
                }
            loop->PumpOne();
        };
        start = Clock().NowMs();
    }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& record() { return device().m_aNodes[1]; }
    double ElapsedSeconds() const { return double(Clock().NowMs() - start) / 1000.0; }

    void At(std::int64_t ms, std::function<void()> action) {
        arrivals.push_back({ms, std::move(action), false});
    }
    // The frame is captured by value because it is fed to the engine after this call has returned.
    void ReplyAt(std::int64_t ms, std::vector<u8> frame) {
        At(ms, [this, frame] {
            for (u8 byte : frame)
                connection().m_zel.ReceiveChar(byte);
        });
    }
    // Empties the parameter text so that none left from an earlier command gets into this one's
    // log entry. SendCommand returns once the current wait mode is satisfied, so callers can check
    // results at once.
    void Send(u8 opcode, std::vector<u8> data = {}) {
        CZelProtocol& zel = connection().m_zel;
        ASSERT_TRUE(zel.BuildFrame(opcode, data.data(), u32(data.size())));
        zel.m_strParamText.Empty();
        zel.SendCommand();
    }

    struct Arrival {
        std::int64_t atMs;
        std::function<void()> action;
        bool done;
    };
    PtyPair pty;
    RecordingShell shell;
    // Declared after pty and shell so that it is destroyed before them: it was built on shell, and
    // its connection uses the pty.
    std::unique_ptr<TestLoop> loop;
    std::vector<Arrival> arrivals;
    std::int64_t start = 0;
};

// The 0x12 reply at 50 ms must be passed over. The lower bound of 0.3 s shows that the wait went
// on to the 0x11 reply at 300 ms.
TEST_F(SendWaitTest, ResponseWaitEndsOnlyOnTheSentOpcode) {
    ReplyAt(50, ZelFrameOf(0x12, {0x00}));
    ReplyAt(300, ZelFrameOf(0x11, {0x03}));
    Send(0x11);
    EXPECT_EQ(record().m_nLastOpcode, 0x11);
    EXPECT_EQ(record().m_bResponding, 1);
    EXPECT_GE(ElapsedSeconds(), 0.3);
    EXPECT_LT(ElapsedSeconds(), 1.0);
    EXPECT_TRUE(shell.Details(LOG_TIMEOUT).empty());
}

TEST_F(SendWaitTest, AnErrorReplyEndsTheWaitWithoutResponding) {
    At(100, [this] { record().m_bError = 1; });
    Send(0x11);
    EXPECT_LT(ElapsedSeconds(), 1.0);
    EXPECT_EQ(record().m_bResponding, 0);
    EXPECT_TRUE(shell.Details(LOG_TIMEOUT).empty());
}

// Opcode 0x7A ends the wait although 0x37 was sent, whereas the 0x12 reply in the first test did
// not end the wait for 0x11.
TEST_F(SendWaitTest, APassthroughReplyEndsAnyResponseWait) {
    At(100, [this] {
        record().m_nLastOpcode = 0x7A;
        record().m_bResponse = 1;
    });
    Send(0x37);
    EXPECT_EQ(record().m_bResponding, 1);
    EXPECT_LT(ElapsedSeconds(), 1.0);
}

TEST_F(SendWaitTest, SilentControllerTimesOutWithTheCommandName) {
    Send(0x37);
    EXPECT_GE(ElapsedSeconds(), 15.0);
    auto timeouts = shell.RowsOfKind(LOG_TIMEOUT);
    ASSERT_EQ(timeouts.size(), 1u);
    EXPECT_EQ(timeouts[0].detail, "Get Controller Configuration Response Timeout (Opcode=0x37)");
    EXPECT_EQ(timeouts[0].device, "RFID Controller");
    EXPECT_EQ(timeouts[0].port, "Com1");
    EXPECT_EQ(timeouts[0].node, "n/a");
    EXPECT_TRUE(timeouts[0].raw.empty());
    EXPECT_EQ(record().m_bResponding, 0);
}

// The wait still runs its full 15 seconds, but for 0x35 the silence leaves no timeout entry,
// unlike 0x37 in the test before.
TEST_F(SendWaitTest, ResetControllerTimeoutCountsAsAnswered) {
    Send(0x35);
    EXPECT_GE(ElapsedSeconds(), 15.0);
    EXPECT_TRUE(shell.Details(LOG_TIMEOUT).empty());
}

TEST_F(SendWaitTest, ReplyDispatchedByTheLastPumpStillCounts) {
    // The reply is dispatched by the very tick at which the time runs out.
    connection().m_dResponseTimeout = 1.0;
    // At 985 ms of a 1000 ms limit the reply comes in at the very end. The wait has to look at the
    // record again after its last pump, or it would log a timeout for a reply already dispatched.
    ReplyAt(985, ZelFrameOf(0x11, {0x00}));
    Send(0x11);
    EXPECT_EQ(record().m_bResponding, 1);
    EXPECT_TRUE(shell.Details(LOG_TIMEOUT).empty());
}

TEST_F(SendWaitTest, TagTimeoutSendWaitsTimeoutPlusTwoSecondsAndRestores) {
    CZelProtocol& zel = connection().m_zel;
    ASSERT_TRUE(zel.BuildFrame(0x05, nullptr, 0));
    // 5000 ms plus 2 s makes 7.0 s, and the upper bound allows 0.1 s for the last step of the
    // clock. The changed limit holds for this one send; 15.0 s is back afterwards.
    zel.SendCommandWithTimeout(5000);
    EXPECT_GE(ElapsedSeconds(), 7.0);
    EXPECT_LT(ElapsedSeconds(), 7.1);
    EXPECT_EQ(connection().m_dResponseTimeout, 15.0);
    EXPECT_EQ(shell.Details(LOG_TIMEOUT).size(), 1u);
}

// The reply is in after 10 ms, yet the send returns only after the full second. The reply is still
// dispatched during the delay, and no timeout is logged.
TEST_F(SendWaitTest, FixedDelayModeWaitsTheWholeTimeoutAndProcessesTheReply) {
    connection().m_nWaitMode = WAIT_FIXED_DELAY;
    connection().m_dResponseTimeout = 1.0;
    ReplyAt(10, ZelFrameOf(0x11, {0x00}));
    Send(0x11);
    EXPECT_GE(ElapsedSeconds(), 1.0);
    EXPECT_EQ(record().m_bResponse, 1);
    EXPECT_TRUE(shell.Details(LOG_TIMEOUT).empty());
}

TEST_F(SendWaitTest, NoWaitAndAnyResponseModesReturnAtOnceOnADirectConnection) {
    for (u8 mode : {WAIT_NONE, WAIT_ANY_RESPONSE}) {
        connection().m_nWaitMode = mode;
        long pumpsBefore = shell.pumpCalls;
        Send(0x11);
        EXPECT_EQ(shell.pumpCalls, pumpsBefore) << int(mode);
    }
    std::vector<u8> twice = ZelFrameOf(0x11);
    twice.insert(twice.end(), twice.begin(), twice.end());
    EXPECT_EQ(pty.ReadAvailable(500), twice);
}

TEST_F(SendWaitTest, OfflineSendWritesNothingAndClearsTheFlags) {
    connection().m_bOffline = 1;
    // Stale values are planted first, so the zeros checked below prove that an offline send clears
    // them.
    record().m_bResponse = 1;
    record().m_nLastOpcode = 0x22;
    long pumpsBefore = shell.pumpCalls;
    Send(0x37);
    EXPECT_EQ(shell.pumpCalls, pumpsBefore);
    EXPECT_EQ(record().m_bResponse, 0);
    EXPECT_EQ(record().m_nLastOpcode, 0);
    EXPECT_TRUE(pty.ReadAvailable(100).empty());
}

TEST_F(SendWaitTest, OtherWaitsWriteTheirOwnTimeoutTexts) {
    connection().m_dResponseTimeout = 2.0;
    EXPECT_FALSE(connection().WaitForAnyResponse(1));
    EXPECT_FALSE(connection().WaitForNotification(1, 0x01));
    EXPECT_EQ(shell.Details(LOG_TIMEOUT),
              (std::vector<CString>{"Response Timeout", "Notification Timeout (Notification=0x01)"}));

    // Set from within the pump, so the notification appears during the wait and not before it. A
    // time of 0 makes it due at the first pump.
    At(0, [this] {
        record().m_bNotification = 1;
        record().m_nLastNotificationCode = 0x01;
    });
    start = Clock().NowMs();
    EXPECT_TRUE(connection().WaitForNotification(1, 0x01));
}

TEST_F(SendWaitTest, DelayOfZeroPumpsExactlyOnce) {
    long before = shell.pumpCalls;
    connection().Delay(0);
    EXPECT_EQ(shell.pumpCalls - before, 1);
    connection().Delay(0.5);
    EXPECT_GE(ElapsedSeconds(), 0.5);
}

// The Command entry of a send.
TEST_F(SendWaitTest, CommandEntryCarriesNameParametersAndWholeFrame) {
    connection().m_nWaitMode = WAIT_NONE;
    CZelProtocol& zel = connection().m_zel;
    u8 data[] = {0x00, 0x10};
    ASSERT_TRUE(zel.BuildFrame(0x05, data, 2));
    // The log entry joins this text to the opcode's name with a space. The Send helper would empty
    // it, so the frame is built and sent by hand here.
    zel.m_strParamText = "(Start=0, Length=16)";
    zel.SendCommand();
    auto commands = shell.RowsOfKind(LOG_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].detail, "Tag Read (Start=0, Length=16)");
    EXPECT_EQ(commands[0].device, "RFID Controller");
    EXPECT_EQ(commands[0].port, "Com1");
    EXPECT_EQ(commands[0].node, "n/a");
    EXPECT_EQ(commands[0].raw, ZelFrameOf(0x05, {0x00, 0x10}));
    EXPECT_EQ(pty.ReadAvailable(500), ZelFrameOf(0x05, {0x00, 0x10}));
}

// The setting affects the log alone: two sends give one Command entry, but both frames are written
// to the port.
TEST_F(SendWaitTest, DownloadFramesAreLoggedOnlyInSlowDownloadMode) {
    connection().m_nWaitMode = WAIT_NONE;
    Send(0xA0, {0x02, 0x01});
    EXPECT_TRUE(shell.RowsOfKind(LOG_COMMAND).empty());
    loop->State().m_bSlowDownload = 1;
    Send(0xA0, {0x02, 0x01});
    EXPECT_EQ(shell.RowsOfKind(LOG_COMMAND).size(), 1u);
    EXPECT_EQ(pty.ReadAvailable(500).size(), 2 * ZelFrameOf(0xA0, {0x02, 0x01}).size());
}

TEST_F(SendWaitTest, UhfPowerFramesAreNamedByPower) {
    connection().m_nWaitMode = WAIT_NONE;
    // The power is value * 500 / 255, rounded to the nearest mW: 128 gives 250.98, shown as 251,
    // and 1 gives 1.96, shown as 2.
    const struct {
        u8 value;
        const char* detail;
    } cases[] = {{255, "Set UHF Power (500 mW)"},
                 {128, "Set UHF Power (251 mW)"},
                 {1, "Set UHF Power (2 mW)"},
                 {0, "Set UHF Power (0 mW)"}};
    for (const auto& c : cases) {
        shell.Clear();
        // Cleared each time round, so every send has to set the flag itself.
        loop->State().m_bUhfPowerPending = 0;
        Send(0x10, {0x80, c.value});
        EXPECT_EQ(shell.Details(LOG_COMMAND), std::vector<CString>{c.detail});
        EXPECT_EQ(loop->State().m_bUhfPowerPending, 1);
    }
    shell.Clear();
    loop->State().m_bUhfPowerPending = 0;
    // Without mask 0x80 the same opcode is a plain output command and leaves the flag alone. The
    // name ends in a space because the parameter text is empty.
    Send(0x10, {0x01, 0x01});
    EXPECT_EQ(shell.Details(LOG_COMMAND), std::vector<CString>{"Set Controller Outputs "});
    EXPECT_EQ(loop->State().m_bUhfPowerPending, 0);
}

} // namespace
