/*
 * Checks how a device connection opens, transfers data, reports trouble and closes, over serial
 * ports and over TCP. The serial tests use a pseudo-terminal pair that the fixture lists as the
 * third port, so Com3 reaches it; the TCP tests use a simulated gateway, a port nobody listens on,
 * or an offline connection. Tests call the connection directly, run the test loop where a result
 * has to arrive from the other side, then read the outcome from the recording shell's rows and
 * message boxes, the port-in-use table and the connection's flags.
 */
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>

namespace {

class ComTransportTest : public ::testing::Test {
protected:
    ComTransportTest() {
        // Com numbers count from 1 into this list: Com1 and Com2 name paths that do not exist,
        // Com3 is the slave side of the pair, and a number above 3 has no entry.
        SetSerialPortsEnv({"/nonexistent/ttyQ0", "/nonexistent/ttyQ1", pty.SlavePath()});
        loop = std::make_unique<TestLoop>(shell, false, 2);
        device().SetKind(2);
        device().m_strPort = "Com3";
    }
    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }

    // Members are destroyed in reverse order, so the loop goes first, while the shell it was given
    // and the terminal pair still exist.
    PtyPair pty;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};

TEST_F(ComTransportTest, OpenSetsRawEightNoneOneAndMarksThePortBusy) {
    ASSERT_TRUE(connection().OpenCom(3, 38400));
    EXPECT_TRUE(shell.HasRow(0, "Com3 Opened"));
    EXPECT_EQ(loop->State().m_bComPortInUse[3], 1);
    EXPECT_EQ(connection().m_bComOpen, 1);
    EXPECT_EQ(connection().m_strComPath, pty.SlavePath());
    // These are the settings the connection keeps for itself; the test does not query the terminal
    // for them.
    const termios& line = connection().m_dcb;
    EXPECT_EQ(cfgetospeed(&line), B38400);
    EXPECT_EQ(line.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(line.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), tcflag_t(0));

    connection().CloseCom();
    EXPECT_TRUE(shell.HasRow(0, "Com3 Closed"));
    EXPECT_EQ(loop->State().m_bComPortInUse[3], 0);
    EXPECT_EQ(connection().m_bComOpen, 0);
    connection().CloseCom(); // a second close logs again and closes nothing
    // Three rows: one Opened and two Closed, the second from the repeated close.
    EXPECT_EQ(shell.Details(0).size(), 3u);
}

TEST_F(ComTransportTest, ASecondOpenOfTheSamePortFailsAndSaysWhy) {
    ASSERT_TRUE(connection().OpenCom(3, 115200));
    // The second slot has its own connection, so the refusal has to come from state both slots
    // share, such as m_bComPortInUse, and not from a flag in the connection.
    CDeviceConnection& other = loop->Slot(1).m_connection;
    EXPECT_FALSE(other.OpenCom(3, 115200));
    EXPECT_EQ(other.m_bComOpen, 0);
    // Position 0 means the text begins with the port name; the reason must follow later in the
    // same text.
    EXPECT_EQ(shell.Details(0).back().Find("Com3: "), 0);
    EXPECT_GT(shell.Details(0).back().Find("in use"), 0);
}

TEST_F(ComTransportTest, MissingPortFailsWithAReason) {
    EXPECT_FALSE(connection().OpenCom(1, 115200));
    // Com1 has a path that cannot be opened and Com9 has no path at all; each failure logs one
    // row, which gives the two rows below.
    EXPECT_FALSE(connection().OpenCom(9, 115200));
    EXPECT_EQ(loop->State().m_bComPortInUse[1], 0);
    EXPECT_EQ(shell.Details(0).size(), 2u);
}

TEST_F(ComTransportTest, WrittenFramesReachTheDeviceAndReadsFeedTheDirectEngine) {
    ASSERT_TRUE(connection().OpenCom(3, 115200));
    auto frame = ZelFrameOf(0x11);
    EXPECT_TRUE(connection().WriteCom(frame.data(), u32(frame.size())));
    EXPECT_EQ(pty.ReadAvailable(1000), frame);

    auto reply = ZelFrameOf(0x11, {0x05});
    pty.Write(reply);
    pty.Write(reply);
    ASSERT_TRUE(
        loop->RunUntil([&] { return connection().m_zel.m_nQueued + connection().m_zel.m_nRxCount > 0; }));
    // The result of this wait is not asserted; if no response came, the opcode check below is what
    // would report it.
    loop->RunUntil([&] { return device().m_aNodes[1].m_bResponse == 1; });
    EXPECT_EQ(device().m_aNodes[1].m_nLastOpcode, 0x11);
}

TEST_F(ComTransportTest, WriteToAClosedPortTellsTheUser) {
    // The port was never opened, so the number that the message box shows is set by hand.
    connection().m_nComPort = 3;
    u8 byte = 0;
    EXPECT_FALSE(connection().WriteCom(&byte, 1));
    EXPECT_EQ(shell.messageBoxes, std::vector<CString>{"Com Port 3 is closed"});
}

TEST_F(ComTransportTest, OfflinePortIsSimulatedAndFreedByTheClose) {
    connection().m_bOffline = 1;
    // Com5 has no path in the fixture's list, yet the offline open succeeds, because it needs no
    // real port. It still takes its place in the in-use table.
    ASSERT_TRUE(connection().OpenCom(5, 9600));
    EXPECT_TRUE(shell.HasRow(0, "Com5 Opened (Simulated)"));
    EXPECT_EQ(loop->State().m_bComPortInUse[5], 1);
    EXPECT_EQ(connection().ReadCom(), 0);
    connection().CloseCom();
    EXPECT_EQ(loop->State().m_bComPortInUse[5], 0);
    EXPECT_EQ(connection().m_bComOpen, 0);
}

// A loopback listener that accepts one client.
class Listener {
public:
    // The address is left with port 0, so bind picks a free port and getsockname must come after
    // it to learn which one. Fixed port numbers could clash with other programs.
    Listener() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        listen(m_fd, 1);
    }
    ~Listener() {
        if (m_client >= 0) close(m_client);
        close(m_fd);
    }
    u32 Port() const { return m_port; }
    void Accept() { m_client = accept(m_fd, nullptr, nullptr); }
    void Send(const std::vector<u8>& bytes) { ::send(m_client, bytes.data(), bytes.size(), 0); }
    void CloseClient() {
        close(m_client);
        m_client = -1;
    }

private:
    int m_fd = -1;
    int m_client = -1;
    u32 m_port = 0;
};

TEST(TcpTransportTest, ConnectReceiveInOrderAndPeerCloseReportedOnce) {
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(17);
    device.m_strPort = "127.0.0.1";
    // Held by pointer so that the test can destroy the gateway halfway, which closes the
    // connection from the far side.
    auto gateway = std::make_unique<SimGateway>();

    EXPECT_EQ(device.m_connection.ConnectTcp("127.0.0.1", gateway->Port()), 2);
    EXPECT_TRUE(shell.HasRow(0, FormatText("Connecting to 127.0.0.1:%u", gateway->Port())));
    ASSERT_TRUE(loop.RunUntil([&] { return device.m_connection.m_bConnected == 1; }, 30.0));
    EXPECT_TRUE(shell.HasRow(0, "Connection Successful!"));
    // Lets the start-up traffic finish first, so that the response rows read later belong to the
    // three replies alone.
    loop.RunUntilSettled([&] { return gateway->ReceivedFrames().size(); });

    // Three replies in one write reach the network engine in order.
    std::vector<u8> bytes;
    for (u8 node = 3; node <= 5; ++node) {
        auto frame = RuvReplyOf(0xAA, 0x0B, node);
        bytes.insert(bytes.end(), frame.begin(), frame.end());
    }
    shell.Clear();
    gateway->SendRaw(bytes);
    // Node 5 is the last frame of the write, so its response means that nodes 3 and 4 were handled
    // before it, if order is kept.
    ASSERT_TRUE(loop.RunUntil([&] { return device.m_aNodes[5].m_bResponse == 1; }));
    std::vector<CString> nodes;
    for (const auto& row : shell.RowsOfKind(LOG_RESPONSE))
        nodes.push_back(row.node);
    EXPECT_EQ(nodes, (std::vector<CString>{"Node 3", "Node 4", "Node 5"}));

    const int rebuilds = shell.treeRebuilds;
    shell.statusUpdates.clear();
    gateway.reset(); // the peer closes
    ASSERT_TRUE(loop.RunUntil([&] { return !shell.messageBoxes.empty(); }));
    // Runs on after the first message box, so that a second report of the same close would be
    // caught.
    loop.RunFor(0.2);
    EXPECT_EQ(shell.messageBoxes, std::vector<CString>{"Receive failed with error code 0"});
    // The device shows as no longer connected, and the line names it.
    EXPECT_EQ(device.m_connection.m_bConnected, 0);
    EXPECT_EQ(device.m_connection.m_bConnectionLost, 1);
    EXPECT_GT(shell.treeRebuilds, rebuilds);
    ASSERT_FALSE(shell.statusUpdates.empty());
    EXPECT_EQ(shell.statusUpdates.back().first, &device.m_aNodes[kGatewayNodeAddress]);
    // Stays false when no row carries the text, so a missing row fails the check just as a wrongly
    // labelled one does.
    bool named = false;
    for (const LoggedRow& row : shell.RowsOfKind(0))
        if (row.detail == "Receive failed with error code 0")
            named = row.device == device.m_aNodes[kGatewayNodeAddress].m_strShortKindName &&
                    row.port == "127.0.0.1" && row.node == device.m_aNodes[kGatewayNodeAddress].m_strLabel;
    EXPECT_TRUE(named);
    // Nothing more can arrive: a command waits for nothing and no timeout is logged.
    device.m_connection.GetTime();
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());

    device.m_connection.Disconnect();
    EXPECT_TRUE(shell.HasRow(0, "Connection Closed"));
    EXPECT_EQ(device.m_connection.m_bConnected, 0);
}

// A gateway that closes its socket during the start-up sequence: the box once, the wait under way
// and the rest of the sequence end without timeouts, and the device ends not connected.
TEST(TcpTransportTest, PeerClosingDuringStartUpLeavesTheDeviceNotConnected) {
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(17);
    device.m_strPort = "127.0.0.1";
    SimGateway gateway;
    bool closed = false;
    // The loop's own pump is kept and called from the replacement, so normal processing goes on
    // while the test watches for the third frame.
    const std::function<void()> pump = shell.pump;
    shell.pump = [&] {
        // Clear Pending Responses, Get Software Version and Set Time have been sent.
        if (!closed && gateway.ReceivedFrames().size() >= 3) closed = gateway.CloseClient();
        pump();
    };
    ASSERT_EQ(device.m_connection.ConnectTcp("127.0.0.1", gateway.Port()), 2);
    ASSERT_TRUE(loop.RunUntil([&] { return !shell.messageBoxes.empty(); }, 30.0));
    loop.RunFor(0.2);
    EXPECT_TRUE(closed);
    EXPECT_EQ(shell.messageBoxes, std::vector<CString>{"Receive failed with error code 0"});
    EXPECT_TRUE(shell.HasRow(0, "Connection Successful!"));
    // The commands cut off by the close must end quietly, without one timeout row for each.
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    EXPECT_EQ(device.m_connection.m_bConnected, 0);
    EXPECT_EQ(device.m_connection.m_bConnectionLost, 1);
    EXPECT_EQ(device.m_nKind, 17); // shown, as not connected, until the user disconnects it

    device.m_connection.Disconnect();
    EXPECT_EQ(device.m_connection.m_bConnectionLost, 0);
}

TEST(TcpTransportTest, RefusedConnectRemovesTheDevice) {
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(19);
    device.m_strPort = "127.0.0.1";
    // The listener lives only inside the block: it obtains a free port number and gives it up
    // again, so the connect that follows is refused.
    u32 closedPort;
    {
        Listener listener;
        closedPort = listener.Port();
    }
    EXPECT_EQ(device.m_connection.ConnectTcp("127.0.0.1", closedPort), 2);
    ASSERT_TRUE(loop.RunUntil([&] { return !shell.removedDevices.empty(); }));
    EXPECT_EQ(shell.messageBoxes, std::vector<CString>{"Connection Failed"});
    // Unlike a connection lost after it succeeded, which keeps its kind, a failed connect empties
    // the slot.
    EXPECT_EQ(device.m_nKind, 0xFF);
}

TEST(TcpTransportTest, OfflineConnectCompletesAtOnce) {
    RecordingShell shell;
    TestLoop loop(shell, false, 1);
    CDevice& device = loop.Slot(0);
    device.SetKind(17);
    device.m_connection.m_bOffline = 1;
    // The loop is never run here, so the connected state must be set before the call returns; the
    // return value is the same 2 as for a connect still in progress.
    EXPECT_EQ(device.m_connection.ConnectTcp("127.0.0.1", 2101), 2);
    EXPECT_EQ(device.m_connection.m_bConnected, 1);
    EXPECT_FALSE(device.m_connection.m_socket.IsOpen());
}

} // namespace
