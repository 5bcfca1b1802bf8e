/*
 * Exercises the simulated gateway that other tests talk to, mostly over a real loopback socket and
 * byte for byte. Small builders make the expected command and reply frames; tables of
 * conversations then send each command, compare the exact reply and check the state left behind.
 * Further tests cover wrapped direct frames, scripted answers, the way replies are cut or joined,
 * notifications, client handling and a pseudo-terminal. The last test connects the program's own
 * connection class to the simulator. As the gateway runs alongside the test, each wait has a time
 * limit, and silence is shown by what the next reply is.
 */
#include "tests/support/frames.h"
#include "tests/support/sim_gateway.h"

#include "link/device.h"
#include "link/node.h"
#include "platform/serial_port.h"
#include "tests/support/recording_shell.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<u8>;
using Params = std::array<u8, 6>;

// Arrival over a real socket takes a moment; every wait is bounded by this.
constexpr auto kArrivalLimit = 20s;
// The gateway's own address, 32; the node addresses lie below it, and a command to 0x21 is refused
// with 0x85.
constexpr u8 kGw = 0x20;
// The default gateway time, 2016-01-28 14:03:09, as a reply stamps it.
constexpr std::array<u8, 5> kStamp = {0x01, 0x1C, 0x0E, 0x03, 0x09};

Bytes Text(const std::string& text) {
    // Takes the characters only, with no terminating zero, since the frame's length byte counts
    // the text alone.
    return Bytes(text.begin(), text.end());
}

Bytes Command(u8 destination, u8 opcode, const Params& params = {}, const Bytes& data = {}) {
    return RuvCommandFrameOf(destination, opcode, params, data);
}

Bytes Reply(u8 opcode, u8 node, const Bytes& data = {}, const std::array<u8, 5>& stamp = kStamp) {
    // No prefix is asked for, so the frame starts with its length: two length bytes, type, opcode,
    // 00, node, the five stamp bytes, the data length, then the data and a pad byte if the data is
    // odd. A reply without data thus has 12 bytes, one with a single byte 14.
    return RuvReplyFrameOf(0xAA, opcode, node, data, stamp);
}

Bytes ErrorReply(u8 opcode, u8 node, u8 code) {
    // An error is an ordinary reply of type FF whose data is the single code byte, so it is always
    // 14 bytes long.
    return RuvReplyFrameOf(0xFF, opcode, node, {code}, kStamp);
}

// The stamp of a reply that carries values of its own in MONTH and DAY.
std::array<u8, 5> StampWith(u8 month, u8 day = kStamp[1]) {
    // Some replies put a macro, trigger or block number where the month and day stand; hour,
    // minute and second stay those of the gateway's clock.
    return {month, day, kStamp[2], kStamp[3], kStamp[4]};
}

// A plain loopback TCP client: what the program's socket is, without the program.
class LoopbackClient {
public:
    explicit LoopbackClient(u16 port) {
        m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // A failed connect closes the descriptor at once, so IsConnected needs only the sign of
        // m_fd. The constructor itself reports nothing; a test has to ask.
        if (m_fd >= 0 && connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) Close();
    }
    ~LoopbackClient() { Close(); }
    // The object owns its descriptor. A copy would close the same number a second time, by then
    // perhaps another socket's.
    LoopbackClient(const LoopbackClient&) = delete;
    LoopbackClient& operator=(const LoopbackClient&) = delete;

    bool IsConnected() const { return m_fd >= 0; }
    void Close() {
        if (m_fd >= 0) close(m_fd);
        // Makes a second Close harmless, which the destructor needs after an earlier one.
        m_fd = -1;
    }
    void Send(const Bytes& bytes) const {
        // MSG_NOSIGNAL turns a vanished peer into a failed assertion instead of a SIGPIPE that
        // would end the whole test run. The assertion leaves only this function, so a caller still
        // goes on to its Receive.
        ASSERT_EQ(send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // What arrives until at least expected bytes have come or the limit passes.
    Bytes Receive(std::size_t expected) const {
        Bytes received;
        u8 chunk[4096];
        auto limit = std::chrono::steady_clock::now() + kArrivalLimit;
        while (received.size() < expected && std::chrono::steady_clock::now() < limit) {
            // Polls in slices of 10 ms so that the overall limit is looked at again even when
            // nothing arrives. An interrupted or empty poll just goes round again.
            pollfd readable{m_fd, POLLIN, 0};
            if (poll(&readable, 1, 10) <= 0) continue;
            ssize_t got = recv(m_fd, chunk, sizeof chunk, 0);
            // Zero means the gateway closed the connection, less than zero an error; either way
            // the bytes so far are returned and the caller's comparison fails on them.
            if (got <= 0) break;
            // The whole chunk is kept even if it exceeds the expected count, so surplus bytes that
            // came along make the comparison fail instead of disappearing.
            received.insert(received.end(), chunk, chunk + got);
        }
        return received;
    }
    Bytes Exchange(const Bytes& command, std::size_t replyLength) const {
        Send(command);
        return Receive(replyLength);
    }

private:
    int m_fd = -1;
};

class SimGatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // gateway that is not listening.
        ASSERT_TRUE(gw.IsOpen());
        ASSERT_NE(gw.Port(), 0);
        ASSERT_TRUE(client.IsConnected());
        // A TCP connect succeeds as soon as the kernel has queued it, before the gateway has
        // accepted. Without this wait a test that makes the gateway speak first could find no
        // client there.
        ASSERT_TRUE(gw.WaitForClient(kArrivalLimit));
    }
    Bytes Exchange(const Bytes& command, const Bytes& expected) {
        // Only the length of the expected bytes is used here, to know when to stop reading;
        // comparing them is left to the caller.
        return client.Exchange(command, expected.size());
    }

    SimGateway gw;
    // Declared after the gateway because its initializer needs the port; for the same reason of
    // order it is closed before the gateway ends.
    LoopbackClient client{gw.Port()};
};

TEST(RuvFrameBuildersTest, WriteTheFramesByteForByte) {
    EXPECT_EQ(Command(3, 0x3B), (Bytes{0xFF, 0x03, 0x00, 0x06, 0xAA, 0x3B, 0x00, 0x03, 0, 0, 0, 0, 0, 0}));
    // Set Time for 22 November 2015 13:44:55: seven data bytes and a pad.
    EXPECT_EQ(Command(kGw, 0x26, {0, 0, 0, 0, 0, 7}, {0x07, 0xDF, 0x0B, 0x16, 0x0D, 0x2C, 0x37}),
              (Bytes{0xFF, 0x20, 0x00, 0x0A, 0xAA, 0x26, 0x00, 0x20, 0x00, 0x00, 0x00,
                     0x00, 0x00, 0x07, 0x07, 0xDF, 0x0B, 0x16, 0x0D, 0x2C, 0x37, 0x00}));
    // The prefix FF 03 is not counted: the length stays 6 words, as in the same reply without it.
    EXPECT_EQ(RuvReplyFrameOf(0xAA, 0x3B, 3, {}, {0x0B, 0x16, 0x0D, 0x2C, 0x37}, 3),
              (Bytes{0xFF, 0x03, 0x00, 0x06, 0xAA, 0x3B, 0x00, 0x03, 0x0B, 0x16, 0x0D, 0x2C, 0x37, 0x00}));
    EXPECT_EQ(RuvReplyFrameOf(0xFE, 0x0A, kGw, {0x02}, kStamp),
              (Bytes{0x00, 0x07, 0xFE, 0x0A, 0x00, 0x20, 0x01, 0x1C, 0x0E, 0x03, 0x09, 0x01, 0x02, 0x00}));
}

// One conversation over the socket: an optional state change, then commands and the exact replies
// they get, then an optional check of the state they left.
struct Step {
    Bytes command;
    Bytes reply;
};
struct ConversationCase {
    const char* name;
    // May be null, like check below, for a conversation that starts from the default state or
    // needs no look at the final one.
    std::function<void(SimGatewayState&)> setup;
    std::vector<Step> steps;
    std::function<void(const SimGatewayState&)> check;
};

const Bytes kSetTime = Command(kGw, 0x26, {0, 0, 0, 0, 0, 7}, {0x07, 0xDF, 0x0B, 0x16, 0x0D, 0x2C, 0x37});
// Month, day, hour, minute and second of kSetTime's data; a stamp has no room for the year.
const std::array<u8, 5> kLaterStamp = {0x0B, 0x16, 0x0D, 0x2C, 0x37};
// Nineteen bytes, the length that Set Controller Configuration sends as 0x13 in the node table.
const Bytes kDefaultConfig = {0x00, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
                              0x44, 0x00, 0x00, 0x00, 0x02, 0x02, 0x02, 0x44, 0x05};
// Fifteen bytes; with the one byte that goes before each record on the wire they make the 0x10
// given as the length when a trigger is set.
const Bytes kTrigger = {2, 0, 1, 0, 1, 0, 1, 0, 3, 0, 2, 0, 0, 0, 0};

Bytes StatusList(std::initializer_list<u8> first) {
    Bytes list(first);
    // The list has one status for each of nodes 1 to 16, in order, so only the leading ones need
    // writing out; node 3 is the third byte.
    list.resize(16, 0x00);
    return list;
}

// Builds the reply to Get Triggers, 8 slots of 1 + 15 bytes. The slot to fill counts from 0, so
// trigger 4 is slot 3; passing 8 matches no slot and gives an all-empty reply, in which case the
// record is not used.
Bytes TriggerSlots(std::size_t filled, const Bytes& record) {
    Bytes slots;
    for (std::size_t t = 0; t < 8; ++t) {
        slots.push_back(0x00);
        Bytes body = t == filled ? record : Bytes(15, 0x00);
        slots.insert(slots.end(), body.begin(), body.end());
    }
    return slots;
}

// Steps of a case share one gateway, so later replies depend on earlier commands: once the time is
// set, even the reply to that command carries the new stamp. Codes seen here are 0x83 for a
// command the gateway does not take, 0x84 for a refused parameter, 0x85 for an address outside 1
// to 32 and 0x86 for a node that is not there, as after node 2 has moved to 5.
const ConversationCase kGatewayConversations[] = {
    {"software version",
     nullptr,
     {{Command(kGw, 0x10), Concat({{0x00, 0x0E, 0xAA, 0x10, 0x00, 0x20, 0x01, 0x1C, 0x0E, 0x03, 0x09, 0x0F},
                                   Text("NGA-TCP v1.2A.0"),
                                   {0x00}})}},
     nullptr},
    {"set time stamps the replies from then on",
     nullptr,
     {{kSetTime, Reply(0x26, kGw, {}, kLaterStamp)},
      {Command(kGw, 0x16), Reply(0x16, kGw, {0x07, 0xDF, 0x0B, 0x16, 0x0D, 0x2C, 0x37}, kLaterStamp)}},
     nullptr},
    {"name, switches and notification mask",
     nullptr,
     {{Command(kGw, 0x21, {0, 0, 0, 0, 0, 3}, Text("ABC")), Reply(0x21, kGw)},
      {Command(kGw, 0x11), Reply(0x11, kGw, Text("ABC"))},
      {Command(kGw, 0x12), Reply(0x12, kGw, {0x03})},
      {Command(kGw, 0x24, {0, 0, 0, 0, 0, 2}, {0x01, 0xFF}), Reply(0x24, kGw)},
      {Command(kGw, 0x14), Reply(0x14, kGw, {0x01, 0xFF})}},
     [](const SimGatewayState& s) { EXPECT_EQ(s.name, "ABC"); }},
    {"controller list",
     [](SimGatewayState& s) {
         s.nodes[3].present = true;
         s.nodes[3].status = 2;
         // Present but not reported: the reply stays 16 bytes long and ends with node 16.
         s.nodes[17].present = true; // beyond the list
     },
     {{Command(kGw, 0x13), Reply(0x13, kGw, StatusList({4, 4, 2}))}},
     nullptr},
    {"error log: last error in the header, count, clear",
     [](SimGatewayState& s) {
         // The last element is the one reported. Its five numbers replace the time stamp in the
         // reply header, 85 04 0D 05 09, and its text is the data; the count is read separately
         // and comes back as 00 02.
         s.errors = {{0x8A, 3, 9, 0, 0, "Timeout"}, {0x85, 4, 13, 5, 9, "Sub Fail!"}};
     },
     {{Command(kGw, 0x15),
       RuvReplyFrameOf(0xAA, 0x15, kGw, Text("Sub Fail!"), {0x85, 0x04, 0x0D, 0x05, 0x09})},
      {Command(kGw, 0x15, {1}), Reply(0x15, kGw, {0x00, 0x02})},
      {Command(kGw, 0x15, {2}), Reply(0x15, kGw)},
      {Command(kGw, 0x15), RuvReplyFrameOf(0xAA, 0x15, kGw, Text("No Error"), {0, 0, 0, 0, 0})},
      {Command(kGw, 0x15, {3}), ErrorReply(0x15, kGw, 0x84)}},
     [](const SimGatewayState& s) { EXPECT_TRUE(s.errors.empty()); }},
    {"baud rates and fieldbus settings",
     nullptr,
     {{Command(kGw, 0x2C, {2}), Reply(0x2C, kGw)},
      {Command(kGw, 0x1C), Reply(0x1C, kGw, {0x02})},
      {Command(kGw, 0x2C, {5}), ErrorReply(0x2C, kGw, 0x84)},
      {Command(kGw, 0x2E, {1}), Reply(0x2E, kGw)},
      {Command(kGw, 0x1E), Reply(0x1E, kGw, {0x01})},
      {Command(kGw, 0x2F, {0xFF, 0x11}), Reply(0x2F, kGw)},
      {Command(kGw, 0x1F), Reply(0x1F, kGw, {0xFF, 0x11})},
      {Command(kGw, 0x28, {0x05, 0x11, 0x12}), Reply(0x28, kGw)},
      {Command(kGw, 0x18), Reply(0x18, kGw, {0x05, 0x11, 0x12})}},
     nullptr},
    {"hub I/O is refused by a gateway",
     nullptr,
     {{Command(kGw, 0x1A), ErrorReply(0x1A, kGw, 0x83)}},
     nullptr},
    {"hub I/O on a hub",
     [](SimGatewayState& s) {
         // The default kind refuses these commands, as the case before shows. Outputs are written
         // as a two-byte mask and a two-byte value: 0x0111 under mask 0x0005 changes only bits 0
         // and 2, so 0x0001 is read back.
         s.kind = SimHubKind::Hub;
         s.hubInputs = 0x0105;
     },
     {{Command(kGw, 0x1A), Reply(0x1A, kGw, {0x01, 0x05})},
      {Command(kGw, 0x2A, {0, 0, 0, 0, 0, 4}, {0x00, 0x05, 0x01, 0x11}), Reply(0x2A, kGw)},
      {Command(kGw, 0x1B), Reply(0x1B, kGw, {0x00, 0x01})}},
     nullptr},
    {"configuration image in blocks, the block number in the header",
     nullptr,
     {{Command(kGw, 0x80), Reply(0x80, kGw)},
      {Command(kGw, 0x81, {0, 1, 0, 0, 0, 0x80}, Bytes(128, 0xAB)),
       RuvReplyFrameOf(0xAA, 0x81, kGw, {}, StampWith(0, 1))},
      {Command(kGw, 0x81, {0, 0, 0, 0, 0, 0x80}, Bytes(128, 0xCD)),
       RuvReplyFrameOf(0xAA, 0x81, kGw, {}, StampWith(0, 0))},
      {Command(kGw, 0x82), Reply(0x82, kGw)},
      {Command(kGw, 0x83, {0, 1}), RuvReplyFrameOf(0xAA, 0x83, kGw, Bytes(128, 0xAB), StampWith(0, 1))},
      {Command(kGw, 0x83, {0, 2}), ErrorReply(0x83, kGw, 0x84)}},
     [](const SimGatewayState& s) {
         // Block 1 was sent before block 0, so this order shows that a block is placed by its
         // number, at number * 128, and not by when it arrived.
         EXPECT_EQ(s.configImage, Concat({Bytes(128, 0xCD), Bytes(128, 0xAB)}));
     }},
    {"move controller",
     nullptr,
     {{Command(kGw, 0x71, {0, 2, 0, 5}), Reply(0x71, kGw)},
      {Command(kGw, 0x13), Reply(0x13, kGw, StatusList({4, 0, 0, 0, 4}))},
      {Command(5, 0x30), Reply(0x30, 5, Text("Sim Node 2"))},
      {Command(2, 0x30), ErrorReply(0x30, 2, 0x86)},
      {Command(kGw, 0x71, {0, 2, 0, 6}), ErrorReply(0x71, kGw, 0x84)}},
     nullptr},
    {"unknown opcode and node addresses beyond the subnet",
     nullptr,
     {{Command(kGw, 0x17), ErrorReply(0x17, kGw, 0x83)},
      {Command(0, 0x30), ErrorReply(0x30, 0, 0x85)},
      {Command(0x21, 0x30), ErrorReply(0x30, 0x21, 0x85)}},
     nullptr},
};

// Here the node address in the frame picks the controller. Nodes 1 and 2 exist by default with
// status 4. Macro and trigger numbers on the wire count from 1, and their read replies carry the
// number in the first stamp byte; the gateway's own errors and the controller's, such as 0x07 or
// 0x69, come back in the same error frame.
const ConversationCase kNodeConversations[] = {
    {"configuration and info from the controller's state",
     nullptr,
     {{Command(1, 0x33), Reply(0x33, 1, kDefaultConfig)},
      {Command(1, 0x38),
       Reply(0x38, 1,
             {0x02, 0x02, 0x02, 0x44, 0x05, 0x00, 0xBE, 0xEF, 0x12, 0x34, 0x00, 0x00, 0x00,
              0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00})},
      {Command(1, 0x43, {0, 0, 0, 0, 0, 0x13}, Bytes(19, 0x0B)), Reply(0x43, 1)},
      {Command(1, 0x33), Reply(0x33, 1, Bytes(19, 0x0B))}},
     nullptr},
    {"name and status",
     [](SimGatewayState& s) { s.nodes[2].status = 2; },
     {{Command(2, 0x40, {0, 0, 0, 0, 0, 4}, Text("Dock")), Reply(0x40, 2)},
      {Command(2, 0x30), Reply(0x30, 2, Text("Dock"))},
      {Command(2, 0x31), Reply(0x31, 2, {0x02})}},
     nullptr},
    {"macros: lengths, body and name with the macro number in the header",
     nullptr,
     {{Command(1, 0x46, {3, 0, 0, 0, 0, 3}, {0x0A, 0x0B, 0x0C}), Reply(0x46, 1)},
      {Command(1, 0x4D, {3, 0, 0, 0, 0, 3}, Text("Abc")), Reply(0x4D, 1)},
      {Command(1, 0x35), Reply(0x35, 1, {0, 0, 3, 0, 0, 0, 0, 0})},
      {Command(1, 0x36, {3}), RuvReplyFrameOf(0xAA, 0x36, 1, {0x0A, 0x0B, 0x0C}, StampWith(3))},
      {Command(1, 0x3D, {3}), RuvReplyFrameOf(0xAA, 0x3D, 1, Text("Abc"), StampWith(3))},
      {Command(1, 0x0C, {3}), Reply(0x0C, 1)},
      {Command(1, 0x55, {3}), Reply(0x55, 1)},
      {Command(1, 0x35), Reply(0x35, 1, Bytes(8, 0x00))},
      {Command(1, 0x36, {9}), ErrorReply(0x36, 1, 0x84)}},
     [](const SimGatewayState& s) {
         // Deleting macro 3 afterwards does not undo the record that it ran.
         EXPECT_EQ(s.nodes[1].controller.state.lastExecutedMacro, 3);
         // Index 2 is macro 3: the names count from 0. Delete Macro removes the name together with
         // the body.
         EXPECT_TRUE(s.nodes[1].macroNames[2].empty());
     }},
    {"triggers: one byte before each record",
     nullptr,
     {{Command(1, 0x49, {4, 0, 0, 0, 0, 0x10}, Concat({{0x00}, kTrigger})), Reply(0x49, 1)},
      {Command(1, 0x3A, {4}),
       RuvReplyFrameOf(0xAA, 0x3A, 1, Concat({{0x00}, kTrigger}), StampWith(4))},
      {Command(1, 0x39), Reply(0x39, 1, TriggerSlots(3, kTrigger))},
      {Command(1, 0x57, {4}), Reply(0x57, 1)},
      {Command(1, 0x39), Reply(0x39, 1, TriggerSlots(8, {}))}},
     nullptr},
    {"inputs and outputs",
     [](SimGatewayState& s) {
         s.nodes[1].controller.state.inputs = 0x05;
         // Mask 0x0003 with value 0x0001 sets bit 0 and clears bit 1, while the bits outside the
         // mask survive, hence 0xF1 and not 0x01.
         s.nodes[1].controller.state.outputs = 0xF0;
     },
     {{Command(1, 0x3B), Reply(0x3B, 1, {0x05})},
      {Command(1, 0x4C, {0, 0, 0, 0, 0, 4}, {0x00, 0x03, 0x00, 0x01}), Reply(0x4C, 1)},
      {Command(1, 0x3C), Reply(0x3C, 1, {0xF1})}},
     nullptr},
    {"tag read and write through the parameter bytes",
     nullptr,
     {{Command(1, 0x05, {0x01, 0x00, 0x00, 0x10, 0x00, 0x04}), Reply(0x05, 1, {0x10, 0x11, 0x12, 0x13})},
      {Command(1, 0x06, {0x01, 0x00, 0x00, 0x02, 0x00, 0x02}, {0xAA, 0xBB}), Reply(0x06, 1)},
      {Command(1, 0x05, {0x01, 0x00, 0x00, 0x00, 0x00, 0x04}), Reply(0x05, 1, {0x00, 0x01, 0xAA, 0xBB})},
      {Command(1, 0x07, {0x01, 0x00}), Reply(0x07, 1, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78})}},
     nullptr},
    {"block status and ID with data from the controller's tag",
     [](SimGatewayState& s) { s.nodes[1].controller.state.tags[0].lockedBlocks = {0x00, 0x01}; },
     {{Command(1, 0x03, {0x01, 0x00, 0x00, 0x00, 0x00, 0x03}), Reply(0x03, 1, {0x00, 0x01, 0x00})},
      {Command(1, 0x0E, {0x01, 0x00, 0x00, 0x04, 0x00, 0x02}),
       Reply(0x0E, 1, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78, 0x04, 0x05})},
      {Command(1, 0x03, {0x01, 0x00, 0x00, 0x40, 0x00, 0x01}), ErrorReply(0x03, 1, 0x69)}},
     nullptr},
    {"an inactive node answers nothing but its error",
     [](SimGatewayState& s) { s.nodes[2].status = 0; },
     {{Command(2, 0x30), ErrorReply(0x30, 2, 0x86)}, {Command(kGw, 0x13), Reply(0x13, kGw, StatusList({4}))}},
     nullptr},
    {"no tag in the field: the controller's error code",
     [](SimGatewayState& s) { s.nodes[1].controller.state.tagInField = -1; },
     {{Command(1, 0x05, {0x01, 0x00, 0x00, 0x00, 0x00, 0x04}), ErrorReply(0x05, 1, 0x07)}},
     nullptr},
    {"registers",
     nullptr,
     {{Command(1, 0x7D, {0, 0, 0, 0x20, 0, 1}, {0x7E}), Reply(0x7D, 1)},
      {Command(1, 0x7C, {0, 0, 0, 0x11, 0, 0x2D}), [] {
           // The expected image starts from the simulator's own defaults, so the case does not
           // depend on their values. 0x2D registers from 0x11 end before 0x3E, and the register
           // written just before, 0x20, sits at offset 0x0F.
           SimControllerState defaults;
           Bytes image(defaults.registers.begin() + 0x11, defaults.registers.begin() + 0x3E);
           image[0x20 - 0x11] = 0x7E;
           return Reply(0x7C, 1, image);
       }()}},
     nullptr},
    {"absent node and unknown node command",
     nullptr,
     {{Command(7, 0x31), ErrorReply(0x31, 7, 0x86)}, {Command(1, 0xE5), ErrorReply(0xE5, 1, 0x83)}},
     nullptr},
    // Fill All: P0-P1 timeout, start 0x10, length 2; AFI 0, mode 1, limit 0 and the fill byte as data.
    {"a multi-tag fill answers per tag, then with the statistics",
     nullptr,
     {{Command(1, 0x94, {0x03, 0xE8, 0x00, 0x10, 0x00, 0x02}, {0x00, 0x01, 0x00, 0x5A}),
       Concat({Reply(0x94, 1, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78}),
               Reply(0x94, 1, {0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21}),
               Reply(0xFF, 1, {2, 0, 1, 0, 0x00, 0x1D, 1, 1, 2, 0, 0, 0, 2, 0, 2})})}},
     [](const SimGatewayState& s) {
         // Both tags of the field must hold the fill byte at 0x10 and 0x11, not only the first one
         // to answer.
         for (const SimTag& tag : s.nodes[1].controller.state.tags)
             EXPECT_EQ(Bytes(tag.memory.begin() + 0x10, tag.memory.begin() + 0x12), (Bytes{0x5A, 0x5A}));
     }},
    {"a tag that leaves during a command is reported as 0x9F",
     [](SimGatewayState& s) {
         auto& tags = s.nodes[1].controller.state.tags;
         tags[0].eas = tags[1].eas = true;
         // This tag answers, is then reported as gone and is missing from the second run of the
         // same command, where only the other tag replies and the statistics start with 1 instead
         // of 2.
         tags[0].leavesDuringCommand = true;
     },
     {{Command(1, 0xB7, {0x03, 0xE8, 0x00, 0x01, 0x00}),
       Concat({Reply(0xB7, 1, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78}),
               Reply(0x9F, 1, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78}),
               Reply(0xB7, 1, {0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21}),
               Reply(0xFF, 1, {2, 0, 1, 0, 0x00, 0x1D, 1, 1, 2, 0, 0, 0, 2, 2, 0})})},
      {Command(1, 0xB7, {0x03, 0xE8, 0x00, 0x01, 0x00}),
       Concat({Reply(0xB7, 1, {0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21}),
               Reply(0xFF, 1, {1, 0, 1, 0, 0x00, 0x11, 1, 1, 2, 0, 0, 0, 1, 1, 0})})}},
     nullptr},
    // Counters: P2-P3 the address; data the ID flag, the byte count, 8 ID bytes and the step.
    {"tag counters carry and borrow across their bytes",
     [](SimGatewayState& s) {
         // Sets a two-byte counter, high byte first, to 0x00FF. Adding 1 carries into the high
         // byte, 01 00; subtracting 2 borrows it back, 00 FE. The same two-byte count at address
         // 0xFF is refused with 0x69.
         auto& memory = s.nodes[1].controller.state.tags[0].memory;
         memory[0x10] = 0x00;
         memory[0x11] = 0xFF;
     },
     {{Command(1, 0xD0, {0x03, 0xE8, 0x00, 0x10, 0x00, 0x00}, Concat({{0x00, 0x02}, Bytes(8, 0x00), {0x00, 0x01}})),
       Reply(0xD0, 1, {0x01, 0x00})},
      {Command(1, 0xD1, {0x03, 0xE8, 0x00, 0x10, 0x00, 0x00},
               Concat({{0x01, 0x02}, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78}, {0x00, 0x02}})),
       Reply(0xD1, 1, {0x00, 0xFE})},
      {Command(1, 0xD0, {0x03, 0xE8, 0x00, 0xFF, 0x00, 0x00}, Concat({{0x00, 0x02}, Bytes(8, 0x00), {0x00, 0x01}})),
       ErrorReply(0xD0, 1, 0x69)}},
     nullptr},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ConversationCase. Without it a failing case would be printed as raw bytes instead of by its
// name.
void PrintTo(const ConversationCase& conversation, std::ostream* os) {
    *os << conversation.name;
}

// Adds the parameter interface beside the fixture. TestWithParam would bring a second
// ::testing::Test base, which SimGatewayTest already has.
class SimGatewayConversation : public SimGatewayTest,
                               public ::testing::WithParamInterface<ConversationCase> {};

TEST_P(SimGatewayConversation, AnswersEachCommandWithTheExactReply) {
    const ConversationCase& conversation = GetParam();
    // An empty std::function throws when called, hence the test here and before check. The change
    // is made before the first command goes out.
    if (conversation.setup) gw.Update(conversation.setup);
    std::vector<Bytes> sent;
    for (const Step& step : conversation.steps) {
        // A wrong reply does not stop the conversation, so the steps after it still run and
        // report.
        EXPECT_EQ(Exchange(step.command, step.reply), step.reply);
        sent.push_back(step.command);
    }
    // Frame by frame equality shows that the gateway cut the stream exactly where the commands
    // end, and the zero below that it skipped no byte between them.
    EXPECT_EQ(gw.ReceivedFrames(), sent);
    EXPECT_EQ(gw.DiscardedBytes(), 0u);
    if (conversation.check) conversation.check(gw.State());
}

std::string CaseName(const ::testing::TestParamInfo<ConversationCase>& info) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in these names, so "move controller"
    // becomes move_controller. Two cases of one table must not end up with the same result. The
    // cast is needed because isalnum is undefined for a negative char.
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Gateway, SimGatewayConversation, ::testing::ValuesIn(kGatewayConversations),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Node, SimGatewayConversation, ::testing::ValuesIn(kNodeConversations), CaseName);

// Passthrough: the inner direct frame runs on the node's controller, whose direct reply comes back
// whole as the data of a 0x7A response.
Bytes Passthrough(u8 node, const Bytes& inner) {
    // The last parameter byte holds the inner length, so the inner frame can have at most 255
    // bytes.
    return Command(node, 0x7A, {0, 0, 0, 0, 0, u8(inner.size())}, inner);
}

TEST_F(SimGatewayTest, PassthroughRunsTheDirectFrameOnTheNodesController) {
    gw.Update([](SimGatewayState& s) { s.nodes[2].controller.state.inputs = 0x05; });
    const Bytes getInputs = ZelFrameOf(0x11);
    // The command as the program builds it: P5 the inner length, one pad byte after an odd frame.
    EXPECT_EQ(Passthrough(2, getInputs), (Bytes{0xFF, 0x02, 0x00, 0x09, 0xAA, 0x7A, 0x00, 0x02, 0x00, 0x00,
                                                0x00, 0x00, 0x00, 0x06, 0x02, 0x02, 0x00, 0x01, 0x11, 0x03}));
    // The inner length counts the opcode and its data: 1 for the bare command, 2 once the reply
    // adds the input byte 05. The end byte 03 follows and is not counted.
    const Bytes wrapped = Reply(0x7A, 2, {0x02, 0x02, 0x00, 0x02, 0x11, 0x05, 0x03});
    EXPECT_EQ(Exchange(Passthrough(2, getInputs), wrapped), wrapped);

    // The same controller state serves both forms: direct outputs set, native outputs read.
    const Bytes setOutputs = Reply(0x7A, 2, ZelFrameOf(0x10));
    // The direct command carries mask and value as one byte each, the native one as two bytes
    // each; both end in the same outputs.
    EXPECT_EQ(Exchange(Passthrough(2, ZelFrameOf(0x10, {0x03, 0x01})), setOutputs), setOutputs);
    EXPECT_EQ(Exchange(Command(2, 0x3C), Reply(0x3C, 2, {0x01})), Reply(0x3C, 2, {0x01}));

    // A direct command the controller lacks is answered with its direct error frame, still wrapped.
    const Bytes unsupported = Reply(0x7A, 2, {0x02, 0x02, 0x00, 0x02, 0xFF, 0x77, 0x03});
    EXPECT_EQ(Exchange(Passthrough(2, ZelFrameOf(0xF8)), unsupported), unsupported);

    // A multi-tag command: each tag's reply wrapped on its own, then the statistics.
    gw.Update([](SimGatewayState& s) {
        // Gives the node two tags whose IDs differ in the last byte. With the long statistics off,
        // the closing frame has only two data bytes, the first being the number of tags.
        s.nodes[2].controller.state.tags = SimTagField(2);
        s.nodes[2].controller.state.longStatistics = false;
    });
    const Bytes inventory = Concat({Reply(0x7A, 2, ZelFrameOf(0x87, {0xE0, 0, 0, 0, 0, 0, 0, 0})),
                                    Reply(0x7A, 2, ZelFrameOf(0x87, {0xE0, 0, 0, 0, 0, 0, 0, 1})),
                                    Reply(0x7A, 2, ZelFrameOf(0xFF, {2, 0}))});
    EXPECT_EQ(Exchange(Passthrough(2, ZelFrameOf(0x87, {0x00, 0x00, 0x00, 0x03, 0xE8})), inventory),
              inventory);

    gw.PassthroughEndByte(false);
    // The inner length stays 00 02, as it never included the end byte; only the wrapped data
    // shrinks from 7 bytes to 6.
    const Bytes withoutEnd = Reply(0x7A, 2, {0x02, 0x02, 0x00, 0x02, 0x11, 0x05});
    EXPECT_EQ(Exchange(Passthrough(2, getInputs), withoutEnd), withoutEnd);
}

TEST_F(SimGatewayTest, MalformedPassthroughIsRefusedAndAQuietControllerSendsNothing) {
    // A refusal comes from the gateway itself as a plain error reply, not wrapped as a direct
    // frame.
    const Bytes malformed = ErrorReply(0x7A, 1, 0x81);
    for (const Bytes& inner : {Bytes{0x02, 0x02, 0x00, 0x05, 0x11, 0x03}, // LEN beyond the frame
                               Bytes{0x02, 0x02, 0x00, 0x01, 0x11, 0x04}, // no end byte
                               Bytes{0x02, 0x02, 0x00}}) {
        EXPECT_EQ(Exchange(Passthrough(1, inner), malformed), malformed);
    }
    // P5 claims more bytes than the frame carries.
    EXPECT_EQ(Exchange(Command(1, 0x7A, {0, 0, 0, 0, 0, 9}, ZelFrameOf(0x11)), malformed), malformed);
    // Even a well-formed inner frame gets 0x86 here: node 9 does not exist, so there is no
    // controller to run it.
    EXPECT_EQ(Exchange(Passthrough(9, ZelFrameOf(0x11)), ErrorReply(0x7A, 9, 0x86)),
              ErrorReply(0x7A, 9, 0x86));

    // Reset without a reply: the stream then holds only the next command's answer.
    gw.Update([](SimGatewayState& s) { s.nodes[1].controller.replyToReset = false; });
    // Sent without reading. Had the reset been answered, those bytes would come first and spoil
    // the next comparison; the count at the end shows that the reset did run.
    client.Send(Passthrough(1, ZelFrameOf(0x35)));
    EXPECT_EQ(Exchange(Command(1, 0x31), Reply(0x31, 1, {0x04})), Reply(0x31, 1, {0x04}));
    EXPECT_EQ(gw.State().nodes[1].controller.state.resetCount, 1);
}

TEST_F(SimGatewayTest, ScriptedAnswersTakePrecedenceUntilCleared) {
    // A scripted answer is chosen by opcode alone, without a node. The first expectation is
    // spelled out in bytes, so it checks the ErrorReply builder as well as the gateway.
    gw.AnswerWithError(0x10, 0x30);
    gw.AnswerWith(0x31, {0x01, 0x02});
    EXPECT_EQ(Exchange(Command(kGw, 0x10), ErrorReply(0x10, kGw, 0x30)),
              (Bytes{0x00, 0x07, 0xFF, 0x10, 0x00, 0x20, 0x01, 0x1C, 0x0E, 0x03, 0x09, 0x01, 0x30, 0x00}));
    EXPECT_EQ(Exchange(Command(2, 0x31), Reply(0x31, 2, {0x01, 0x02})), Reply(0x31, 2, {0x01, 0x02}));

    gw.ClearAnswers();
    EXPECT_EQ(Exchange(Command(2, 0x31), Reply(0x31, 2, {0x04})), Reply(0x31, 2, {0x04}));
}

TEST_F(SimGatewayTest, PrefixPutsFfAndTheNodeBeforeEveryFrame) {
    gw.PrefixReplies(true);
    const Bytes prefixed = RuvReplyFrameOf(0xAA, 0x31, 2, {0x04}, kStamp, 2);
    EXPECT_EQ(Exchange(Command(2, 0x31), prefixed), prefixed);
    EXPECT_EQ(prefixed[0], 0xFF);
    EXPECT_EQ(prefixed[1], 0x02);
    // Prefixing applies to frames the gateway sends unasked as well: 2 prefix bytes, 12 of header,
    // the data byte and its pad make 16.
    ASSERT_TRUE(gw.SendNotification(kGw, 0x0A, {0x02}));
    EXPECT_EQ(client.Receive(16), RuvReplyFrameOf(0xFE, 0x0A, kGw, {0x02}, kStamp, kGw));
}

TEST_F(SimGatewayTest, SplitsOnlyTheNextReplyAndCoalescesOnRequest) {
    // The first argument is the piece size. The client sees the same 28 bytes either way, so only
    // the gateway's record of its writes can show the cut.
    gw.SplitNextReply(5, 1);
    const Bytes version = Reply(0x10, kGw, Text("NGA-TCP v1.2A.0")); // 28 bytes
    EXPECT_EQ(Exchange(Command(kGw, 0x10), version), version);
    std::vector<Bytes> writes = gw.Writes();
    ASSERT_EQ(writes.size(), 6u); // 5 pieces of 5 and one of 3
    for (std::size_t i = 0; i < writes.size(); ++i)
        EXPECT_EQ(writes[i].size(), i < 5 ? 5u : 3u);

    gw.CoalesceNextReplies(2);
    client.Send(Command(kGw, 0x12));
    client.Send(Command(kGw, 0x1C));
    const Bytes both = Concat({Reply(0x12, kGw, {0x03}), Reply(0x1C, kGw, {0x04})});
    EXPECT_EQ(client.Receive(both.size()), both);
    writes = gw.Writes();
    // The six pieces from before and one write more: both replies left together, in the order of
    // their commands.
    EXPECT_EQ(writes.size(), 7u);
    EXPECT_EQ(writes.back(), both);
}

TEST_F(SimGatewayTest, EchoAndSilence) {
    gw.EchoCommands(true);
    gw.SetDelayMs(5);
    const Bytes command = Command(kGw, 0x12);
    const Bytes reply = Reply(0x12, kGw, {0x03});
    // The echo comes first and the reply after it, so the exchange waits for the sum of both
    // lengths.
    EXPECT_EQ(client.Exchange(command, command.size() + reply.size()), Concat({command, reply}));
    gw.EchoCommands(false);
    gw.SetDelayMs(0);

    // A silent gateway answers nothing: the stream then holds only the later command's answer.
    gw.StaySilent(true);
    client.Send(Command(kGw, 0x10));
    // Counts the echoed command and this one. Silence may end only after the gateway has taken the
    // frame, or it could still answer it and put a reply in front of the expected one.
    ASSERT_TRUE(gw.WaitForFrames(2, kArrivalLimit));
    gw.StaySilent(false);
    EXPECT_EQ(Exchange(command, reply), reply);
    // A command received in silence is still recorded, which makes three.
    EXPECT_EQ(gw.ReceivedFrames().size(), 3u);
}

TEST_F(SimGatewayTest, FindsTheCommandAfterNoiseAndSendsRawBytes) {
    // FF 99 looks like a start until the FF 20 of the real frame makes its LEN absurd.
    client.Send(Concat({{0x00, 0x01, 0xFF, 0x99}, Command(kGw, 0x12)}));
    EXPECT_EQ(client.Receive(14), Reply(0x12, kGw, {0x03}));
    EXPECT_EQ(gw.ReceivedFrames(), std::vector<Bytes>{Command(kGw, 0x12)});
    // The bytes before the real frame are dropped, the false start FF 99 among them. Read as a
    // length, the FF 20 that follows would mean 0xFF20 words.
    EXPECT_EQ(gw.DiscardedBytes(), 4u);

    // Neither call adds a header or a pad: the bytes reach the client as given and in order.
    gw.SendNoise({0x55, 0xAA});
    gw.SendRaw({0x00, 0x06});
    EXPECT_EQ(client.Receive(4), (Bytes{0x55, 0xAA, 0x00, 0x06}));
}

TEST_F(SimGatewayTest, NotificationCarriesCodeNodeDataAndTheGatewayTime) {
    ASSERT_TRUE(gw.SendNotification(3, 0x08));
    // A notification is a frame of type FE with its code where a reply has the opcode. The final
    // 00 is the data length, so a frame without data stops there.
    EXPECT_EQ(client.Receive(12),
              (Bytes{0x00, 0x06, 0xFE, 0x08, 0x00, 0x03, 0x01, 0x1C, 0x0E, 0x03, 0x09, 0x00}));
    ASSERT_TRUE(gw.SendNotification(kGw, 0x0A, {0x02}));
    EXPECT_EQ(client.Receive(14), RuvReplyFrameOf(0xFE, 0x0A, kGw, {0x02}, kStamp));
}

// Events announce themselves when the mask lets their code through (bit code - 1).
TEST_F(SimGatewayTest, EventsChangeTheStateAndAnnounceThemselves) {
    gw.Update([](SimGatewayState& s) { s.notificationMask = 0xFFFF; });
    // Returns whether a notification went out. Leaving is announced with code 04 and sets the
    // status to 0, returning with code 01.
    ASSERT_TRUE(gw.SetNodeActive(2, false));
    EXPECT_EQ(client.Receive(12), RuvReplyFrameOf(0xFE, 0x04, 2, {}, kStamp));
    EXPECT_EQ(gw.State().nodes[2].status, 0);
    ASSERT_TRUE(gw.SetNodeActive(2, true));
    EXPECT_EQ(client.Receive(12), RuvReplyFrameOf(0xFE, 0x01, 2, {}, kStamp));

    // An index of -1 empties the field and is announced with code 09; an index from 0 up puts that
    // tag there and is announced with code 08.
    ASSERT_TRUE(gw.PlaceTag(1, -1));
    EXPECT_EQ(client.Receive(12), RuvReplyFrameOf(0xFE, 0x09, 1, {}, kStamp));
    EXPECT_EQ(gw.State().nodes[1].controller.state.tagInField, -1);
    ASSERT_TRUE(gw.PlaceTag(1, 1));
    EXPECT_EQ(client.Receive(12), RuvReplyFrameOf(0xFE, 0x08, 1, {}, kStamp));

    ASSERT_TRUE(gw.SetHubInput(2, true));
    EXPECT_EQ(client.Receive(14), RuvReplyFrameOf(0xFE, 0x0A, kGw, {0x02}, kStamp));
    // Inputs are numbered from 1 in the call and in the notification, so input 2 is bit 1, 0x0002.
    EXPECT_EQ(gw.State().hubInputs, 0x0002);

    // Outputs that a command changes follow its reply, one notification per line.
    gw.Update([](SimGatewayState& s) {
        s.kind = SimHubKind::Hub;
        s.hubOutputs = 0x0001;
    });
    // The outputs start at 0x0001, and the command has mask 0x0005 and value 0x0004. Output 1
    // therefore goes off, code 0D with 01, and output 3 goes on, code 0C with 03; output 2 lies
    // outside the mask and is not mentioned.
    const Bytes expected = Concat({Reply(0x2A, kGw), RuvReplyFrameOf(0xFE, 0x0D, kGw, {0x01}, kStamp),
                                   RuvReplyFrameOf(0xFE, 0x0C, kGw, {0x03}, kStamp)});
    EXPECT_EQ(
        client.Exchange(Command(kGw, 0x2A, {0, 0, 0, 0, 0, 4}, {0x00, 0x05, 0x00, 0x04}), expected.size()),
        expected);

    // A code the mask leaves out changes the state without a word.
    gw.Update([](SimGatewayState& s) { s.notificationMask = 0x0000; });
    // False because nothing was announced, not because the change failed: the status is 4
    // afterwards.
    EXPECT_FALSE(gw.SetNodeActive(3, true));
    EXPECT_EQ(gw.State().nodes[3].status, 4);
    // The mask holds back only the announcements of events. A notification sent directly goes out
    // even with a mask of 0, and its being first in the stream shows that the event before it
    // stayed silent.
    ASSERT_TRUE(gw.SendNotification(3, 0x05));
    EXPECT_EQ(client.Receive(12), RuvReplyFrameOf(0xFE, 0x05, 3, {}, kStamp)); // nothing before it
}

TEST_F(SimGatewayTest, SendsFramesOfAnyType) {
    ASSERT_TRUE(gw.SendFrame(0x55, 0x3B, 4, {0x01}));
    EXPECT_EQ(client.Receive(14), RuvReplyFrameOf(0x55, 0x3B, 4, {0x01}, kStamp));
}

TEST(SimGatewayClients, ServesOneClientAtATime) {
    SimGateway gw;
    ASSERT_TRUE(gw.IsOpen());
    EXPECT_FALSE(gw.SendNotification(1, 0x01)); // nobody to tell
    // Held by pointer so that the test can close this connection halfway through.
    auto first = std::make_unique<LoopbackClient>(gw.Port());
    ASSERT_TRUE(gw.WaitForClient(kArrivalLimit));
    LoopbackClient second(gw.Port()); // waits in the backlog
    ASSERT_TRUE(second.IsConnected());
    // The kernel accepts these bytes although the gateway has not taken the connection yet; they
    // wait there until the first client is gone.
    second.Send(Command(kGw, 0x12));
    EXPECT_EQ(first->Exchange(Command(kGw, 0x1C), 14), Reply(0x1C, kGw, {0x04}));
    // The command of the waiting client must not show up here, or the gateway would be reading
    // from both at once.
    EXPECT_EQ(gw.ReceivedFrames(), std::vector<Bytes>{Command(kGw, 0x1C)});

    first.reset(); // the second client is served once the first has gone
    EXPECT_EQ(second.Receive(14), Reply(0x12, kGw, {0x03}));
}

TEST(SimGatewayPty, AnswersOnAPseudoTerminal) {
    SimGateway gw(SimLine::Pty);
    ASSERT_TRUE(gw.IsOpen());
    // A pseudo-terminal has no TCP port; its device path takes that place for opening the line.
    EXPECT_EQ(gw.Port(), 0);
    CSerialPort port;
    ASSERT_TRUE(port.Open(CString(gw.SlavePath().c_str()), 115200)) << port.LastErrorText().GetString();
    const Bytes command = Command(kGw, 0x12);
    ASSERT_EQ(port.Write(command.data(), u32(command.size()), SerialTimeouts{}), command.size());
    const Bytes expected = Reply(0x12, kGw, {0x03});
    Bytes received;
    u8 chunk[256];
    auto limit = std::chrono::steady_clock::now() + kArrivalLimit;
    while (received.size() < expected.size() && std::chrono::steady_clock::now() < limit) {
        u32 got = port.Read(chunk, sizeof chunk);
        // A read may come back with nothing before the reply is there. The short sleep keeps the
        // loop from spinning, and appending zero bytes does no harm.
        if (got == 0) std::this_thread::sleep_for(1ms);
        received.insert(received.end(), chunk, chunk + got);
    }
    EXPECT_EQ(received, expected);
}

// The program's path: a TCP gateway slot connects to the simulator through the test loop's socket
// notifications, sends Get Software Version and waits for it through the service tick.
TEST(SimGatewayEndToEnd, GatewayCommandIsAnsweredAndDispatched) {
    SimGateway gw; // outlives the loop, which closes the socket
    ASSERT_TRUE(gw.IsOpen());
    RecordingShell shell;
    TestLoop loop(shell);
    CDevice& dev = loop.Slot(0);
    dev.SetKind(17);
    dev.m_strPort = "127.0.0.1";
    dev.m_connection.m_bBackdoorConnect = 0;
    // At this point the connection is only started. It completes through the loop, so the command
    // may be built and sent only once m_bConnected is set.
    ASSERT_EQ(dev.m_connection.ConnectTcp("127.0.0.1", gw.Port()), 2);
    ASSERT_TRUE(loop.RunUntil([&] { return dev.m_connection.m_bConnected != 0; }, 30.0));

    const u8 params[6] = {};
    ASSERT_TRUE(dev.m_connection.m_ruv.BuildFrame(kGw, 0x10, params, nullptr, 0));
    // Unlike the sends over transport 0, this one waits for its answer before it returns, so the
    // record and the log can be checked straight after it.
    dev.m_connection.m_ruv.SendCommand(kGw);

    CNode& record = dev.m_aNodes[kGatewayNodeAddress];
    EXPECT_EQ(record.m_bResponse, 1);
    EXPECT_EQ(record.m_nLastOpcode, 0x10);
    ASSERT_FALSE(gw.ReceivedFrames().empty());
    // The program's own frame must equal the one from the test builder, which ties the frames used
    // throughout these tests to what is really sent.
    EXPECT_EQ(gw.ReceivedFrames().back(), Command(kGw, 0x10));
    const Bytes reply = Reply(0x10, kGw, Text("NGA-TCP v1.2A.0"));
    bool logged = false;
    // Looks for the whole reply frame among the response entries, without relying on its position
    // or on its being the only one.
    for (const LoggedRow& row : shell.RowsOfKind(LOG_RESPONSE))
        logged = logged || row.raw == reply;
    EXPECT_TRUE(logged);
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

} // namespace
