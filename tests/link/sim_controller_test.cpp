/*
 * Tests the simulated controller on three levels. Its brain is first called directly with whole
 * frames; then the simulator is driven over a pseudo-terminal through a bare serial port, where
 * parsing, splitting, echo and silence can be seen; last, the program's own connection sends
 * commands to it and dispatches the replies. The table of conversations gives the commands and
 * exact replies that one shared fixture plays through. Settings such as a split or an echo must be
 * made before the command they are to affect, and waits for replies at the raw level end after
 * kArrivalLimit at the latest.
 */
#include "tests/support/frames.h"
#include "tests/support/sim_controller.h"

#include "link/device.h"
#include "link/node.h"
#include "platform/serial_port.h"
#include "tests/support/recording_shell.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<u8>;

// Arrival over a real pseudo-terminal takes a moment; every wait is bounded by this.
constexpr auto kArrivalLimit = 20s;

// The default configuration block: type 2, software 2.2.D.5, RS232/USB at 115200.
const Bytes kDefaultConfig = {0x00, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
                              0x44, 0x00, 0x00, 0x00, 0x02, 0x02, 0x02, 0x44, 0x05};
// Written out as bytes and not built with ZelFrameOf, so that the helper can itself be checked
// against it. LEN is 1 because it counts the opcode and the data, not the start bytes, LEN itself
// or the end byte.
const Bytes kGetInputs = {0x02, 0x02, 0x00, 0x01, 0x11, 0x03};
const Bytes kGetOutputs = {0x02, 0x02, 0x00, 0x01, 0x12, 0x03};

// The program's side of the line at the raw level: a real serial port on the slave.
class SimControllerTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test waits for replies on a
    // port that did not open.
    void SetUp() override {
        ASSERT_TRUE(sim.IsOpen());
        ASSERT_TRUE(port.Open(CString(sim.SlavePath().c_str()), 115200)) << port.LastErrorText().GetString();
    }

    void Send(const Bytes& bytes) {
        ASSERT_EQ(port.Write(bytes.data(), u32(bytes.size()), SerialTimeouts{}), bytes.size());
    }

    // What arrives until at least expected bytes have come or the limit passes.
    Bytes Receive(std::size_t expected) {
        // Replies may come in any number of pieces, so reads are collected until there are enough
        // bytes. The result can be longer than asked if more had already arrived, and is shorter
        // when the limit passes; comparing it with the exact reply catches both.
        Bytes received;
        u8 chunk[4096];
        auto limit = std::chrono::steady_clock::now() + kArrivalLimit;
        while (received.size() < expected && std::chrono::steady_clock::now() < limit) {
            u32 got = port.Read(chunk, sizeof chunk);
            // Read can return 0 when nothing has arrived yet, and the short sleep keeps this loop
            // from spinning.
            if (got == 0) std::this_thread::sleep_for(1ms);
            received.insert(received.end(), chunk, chunk + got);
        }
        return received;
    }

    // The length has to be that of the expected reply. If a shorter one comes, such as a 7-byte
    // error where 25 bytes were expected, the call waits out the whole limit before the comparison
    // fails.
    Bytes Exchange(const Bytes& command, std::size_t replyLength) {
        Send(command);
        return Receive(replyLength);
    }

    // Declared before port, so the port is closed first and the simulator's end of the line
    // outlives it.
    SimController sim;
    CSerialPort port;
};

TEST(ZelFrameOfTest, WritesStartBytesLengthOpcodeDataAndEnd) {
    EXPECT_EQ(ZelFrameOf(0x11), kGetInputs);
    EXPECT_EQ(ZelFrameOf(0x10, {0x80, 0xFF}), (Bytes{0x02, 0x02, 0x00, 0x03, 0x10, 0x80, 0xFF, 0x03}));
    // 255 data bytes and the opcode make a LEN of 256, which needs the high byte: 0x01, 0x00. The
    // whole frame is 2 + 2 + 256 + 1 = 261 bytes.
    Bytes frame = ZelFrameOf(0x71, Bytes(255, 0x00));
    EXPECT_EQ(frame[2], 0x01);
    EXPECT_EQ(frame[3], 0x00);
    EXPECT_EQ(frame.size(), 261u);
}

// The brain answers without a line, scripted answers first; a frame too short to hold an opcode
// gets the syntax error rather than a read past its end.
TEST(SimControllerBrainTest, AnswersFramesWithoutALine) {
    SimControllerBrain brain;
    brain.state.inputs = 0x05;
    EXPECT_EQ(brain.Answer(kGetInputs), ZelFrameOf(0x11, {0x05}));
    // The scripted error wins over the input state set above, which would have given 0x05.
    brain.errorAnswers[0x11] = 0x30;
    EXPECT_EQ(brain.Answer(kGetInputs), ZelFrameOf(0xFF, {0x30}));
    EXPECT_EQ(brain.Answer({0x02, 0x02, 0x00}), ZelFrameOf(0xFF, {0x21}));
    // Only the answer is held back: the reset is still carried out and counted, as resetCount
    // shows.
    brain.replyToReset = false;
    EXPECT_EQ(brain.Answer(ZelFrameOf(0x35)), std::nullopt);
    EXPECT_EQ(brain.state.resetCount, 1);
}

// One conversation: an optional state change, then commands and the exact replies they get, then
// an optional check of the state they left.
struct Step {
    Bytes command;
    Bytes reply;
};
// One row of the table below. The steps run in order on the same simulator, so a later step sees
// what an earlier one stored. setup and check may be null, and the test skips them then.
struct ConversationCase {
    const char* name;
    std::function<void(SimControllerState&)> setup;
    std::vector<Step> steps;
    std::function<void(const SimControllerState&)> check;
};

// Pads the given bytes with zeros up to size, as a macro slot reads back. A list longer than size
// would be cut off.
Bytes MacroBody(std::initializer_list<u8> first, std::size_t size) {
    Bytes body(first);
    body.resize(size, 0x00);
    return body;
}

// The range has to lie within the registers: first + count must not exceed their number. The call
// in the table reads 0x2D registers from 0x11, so up to and including 0x3D.
Bytes RegisterImage(const SimControllerState& state, std::size_t first, std::size_t count) {
    return Bytes(state.registers.begin() + long(first), state.registers.begin() + long(first + count));
}

// Some numbers in the rows need working out. The macro frame has LEN 0x0103 = 259: the opcode,
// four header bytes and 254 (0xFE) body bytes, 3 given and 251 zero. Reading back 255 therefore
// adds one more zero. For the outputs, mask 0x03 with value 0x01 turns 0xF0 into 0xF1, leaving the
// bits outside the mask as they were. Mask 0x80 with 0xFF leaves the outputs alone and sets the
// power, which 0xC1 then reports as 0x01F4, or 500.
const ConversationCase kConversations[] = {
    {"inputs",
     [](SimControllerState& s) { s.inputs = 0x05; },
     {{kGetInputs, {0x02, 0x02, 0x00, 0x02, 0x11, 0x05, 0x03}}},
     nullptr},
    {"configuration",
     nullptr,
     {{{0x02, 0x02, 0x00, 0x02, 0x37, 0x02, 0x03},
       Concat({{0x02, 0x02, 0x00, 0x14, 0x37}, kDefaultConfig, {0x03}})}},
     nullptr},
    {"controller info",
     nullptr,
     {{ZelFrameOf(0x38),
       {0x02, 0x02, 0x00, 0x1A, 0x38, 0x02, 0x02, 0x02, 0x44, 0x05, 0x00, 0xBE, 0xEF, 0x12, 0x34, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x00, 0x03}}},
     nullptr},
    {"set then get configuration",
     nullptr,
     {{ZelFrameOf(0x36, Bytes(19, 0x0B)), ZelFrameOf(0x36)},
      {ZelFrameOf(0x37, {0x0B}), ZelFrameOf(0x37, Bytes(19, 0x0B))}},
     [](const SimControllerState& s) { EXPECT_EQ(s.config[SimConfig::kControllerType], 0x0B); }},
    {"configuration of the wrong size",
     nullptr,
     {{ZelFrameOf(0x36, Bytes(18, 0x01)), ZelFrameOf(0xFF, {0x21})}},
     [](const SimControllerState& s) { EXPECT_EQ(Bytes(s.config.begin(), s.config.end()), kDefaultConfig); }},
    {"set, get and delete all macros",
     nullptr,
     {{Concat({{0x02, 0x02, 0x01, 0x03, 0x70, 0x02, 0x00, 0x00, 0xFE, 0x0A, 0x0B, 0x0C},
               Bytes(251, 0x00),
               {0x03}}),
       ZelFrameOf(0x70)},
      {ZelFrameOf(0x71, {0x02, 0x00, 0x00, 0xFF}), ZelFrameOf(0x71, MacroBody({0x0A, 0x0B, 0x0C}, 255))},
      {ZelFrameOf(0x72, {0x02}), ZelFrameOf(0x72)},
      {ZelFrameOf(0x70, {0x00, 0x00, 0x00, 0x00}), ZelFrameOf(0x70)},
      {ZelFrameOf(0x71, {0x02, 0x00, 0x00, 0xFF}), ZelFrameOf(0x71, Bytes(255, 0x00))}},
     [](const SimControllerState& s) { EXPECT_EQ(s.lastExecutedMacro, 2); }},
    {"macro number out of range",
     nullptr,
     {{ZelFrameOf(0x71, {0x09, 0x00, 0x00, 0xFF}), ZelFrameOf(0xFF, {0x72})}},
     nullptr},
    {"set, get and disable all triggers",
     nullptr,
     {{ZelFrameOf(0x56, Concat({{0x04}, Bytes{2, 0, 1, 0, 1, 0, 1, 0, 3, 0, 2, 0, 0, 0, 0}})),
       ZelFrameOf(0x56)},
      {ZelFrameOf(0x57, {0x04}), ZelFrameOf(0x57, {2, 0, 1, 0, 1, 0, 1, 0, 3, 0, 2, 0, 0, 0, 0})},
      {ZelFrameOf(0x56, Bytes(16, 0x00)), ZelFrameOf(0x56)},
      {ZelFrameOf(0x57, {0x04}), ZelFrameOf(0x57, Bytes(15, 0x00))}},
     nullptr},
    {"trigger number out of range", nullptr, {{ZelFrameOf(0x57, {0x09}), ZelFrameOf(0xFF, {0x72})}}, nullptr},
    {"outputs by mask, and UHF power by mask 0x80",
     [](SimControllerState& s) { s.outputs = 0xF0; },
     {{ZelFrameOf(0x10, {0x03, 0x01}), ZelFrameOf(0x10)},
      {kGetOutputs, ZelFrameOf(0x12, {0xF1})},
      {ZelFrameOf(0x10, {0x80, 0xFF}), ZelFrameOf(0x10)},
      {ZelFrameOf(0xC1), ZelFrameOf(0xC1, {0x01, 0xF4, 0x02, 0x03, 0x04, 0x02, 0x00, 0x51, 0x01})}},
     [](const SimControllerState& s) { EXPECT_EQ(s.outputs, 0xF1); }},
    {"registers",
     nullptr,
     {{ZelFrameOf(0x20, {0x20, 0x01, 0x7E}), ZelFrameOf(0x20)},
      {ZelFrameOf(0x21, {0x11, 0x2D}), ZelFrameOf(0x21,
                                                  [] {
                                                      // The expected reply is a default register image
                                                      // with the one written value put in. Register 0x20
                                                      // is byte 15 of the data, since the read starts at
                                                      // 0x11.
                                                      SimControllerState defaults;
                                                      defaults.registers[0x20] = 0x7E;
                                                      return RegisterImage(defaults, 0x11, 0x2D);
                                                  }())}},
     nullptr},
    {"reset",
     nullptr,
     {{ZelFrameOf(0x35), {0x02, 0x02, 0x00, 0x01, 0x35, 0x03}}},
     [](const SimControllerState& s) { EXPECT_EQ(s.resetCount, 1); }},
    {"tag read ID",
     nullptr,
     {{ZelFrameOf(0x07, {0x03, 0xE8}),
       {0x02, 0x02, 0x00, 0x09, 0x07, 0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78, 0x03}}},
     nullptr},
    {"tag read",
     nullptr,
     {{{0x02, 0x02, 0x00, 0x07, 0x05, 0x00, 0x10, 0x00, 0x04, 0x03, 0xE8, 0x03},
       {0x02, 0x02, 0x00, 0x05, 0x05, 0x10, 0x11, 0x12, 0x13, 0x03}}},
     nullptr},
    // Data bytes equal to the start and end bytes: only LEN delimits a frame.
    {"tag write, fill and read back",
     nullptr,
     {{ZelFrameOf(0x06, {0x00, 0x20, 0x00, 0x03, 0x03, 0xE8, 0x02, 0x03, 0x03}), ZelFrameOf(0x06)},
      {ZelFrameOf(0x04, {0x00, 0x23, 0x00, 0x02, 0x03, 0xE8, 0xAA}), ZelFrameOf(0x04)},
      {ZelFrameOf(0x05, {0x00, 0x1F, 0x00, 0x07, 0x03, 0xE8}),
       ZelFrameOf(0x05, {0x1F, 0x02, 0x03, 0x03, 0xAA, 0xAA, 0x25})},
      {ZelFrameOf(0x0E, {0x00, 0x20, 0x00, 0x02}),
       ZelFrameOf(0x0E, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78, 0x02, 0x03})}},
     nullptr},
    {"tag write whose length disagrees with its data",
     nullptr,
     {{ZelFrameOf(0x06, {0x00, 0x20, 0x00, 0x04, 0x03, 0xE8, 0x01}), ZelFrameOf(0xFF, {0x21})}},
     [](const SimControllerState& s) { EXPECT_EQ(s.tags[0].memory[0x20], 0x20); }},
    {"tag read beyond the tag's memory",
     nullptr,
     {{ZelFrameOf(0x05, {0x00, 0xFE, 0x00, 0x04, 0x03, 0xE8}), ZelFrameOf(0xFF, {0x69})}},
     nullptr},
    {"no tag in the field",
     [](SimControllerState& s) { s.tagInField = -1; },
     {{ZelFrameOf(0x05, {0x00, 0x00, 0x00, 0x04, 0x03, 0xE8}), {0x02, 0x02, 0x00, 0x02, 0xFF, 0x07, 0x03}},
      {ZelFrameOf(0x07, {0x03, 0xE8}), ZelFrameOf(0xFF, {0x07})},
      {ZelFrameOf(0x06, {0x00, 0x00, 0x00, 0x01, 0x03, 0xE8, 0x55}), ZelFrameOf(0xFF, {0x07})}},
     [](const SimControllerState& s) { EXPECT_EQ(s.tags[0].memory[0], 0x00); }},
    {"the other tag in the field",
     [](SimControllerState& s) { s.tagInField = 1; },
     {{ZelFrameOf(0x07, {0x03, 0xE8}), ZelFrameOf(0x07, {0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21})}},
     nullptr},
    {"unknown opcode",
     nullptr,
     {{ZelFrameOf(0x99, {0x01}), {0x02, 0x02, 0x00, 0x02, 0xFF, 0x77, 0x03}}},
     nullptr},
    // AFI, anticollision mode, tag limit, then the command's own fields.
    {"a multi-tag block lock answers per tag, then with the statistics",
     nullptr,
     {{ZelFrameOf(0x81, {0x00, 0x01, 0x00, 0x02, 0x01, 0x03, 0xE8}),
       Concat({ZelFrameOf(0x81, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78}),
               ZelFrameOf(0x81, {0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21}),
               ZelFrameOf(0xFF, {2, 0, 1, 0, 0x00, 0x1D, 1, 1, 2, 0, 0, 0, 2, 0, 2})})},
      {ZelFrameOf(0x80, {0x00, 0x01, 0x01, 0x01, 0x03, 0x03, 0xE8}),
       Concat({ZelFrameOf(0x80, {0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78, 0x00, 0x01, 0x00}),
               ZelFrameOf(0xFF, {1, 0, 1, 1, 0x00, 0x11, 1, 1, 2, 0, 0, 0, 1, 1, 0})})},
      // A locked block refuses a fill: that tag does not answer.
      {ZelFrameOf(0x84, {0x00, 0x01, 0x00, 0x00, 0x08, 0x00, 0x04, 0x03, 0xE8, 0x55}),
       Concat({ZelFrameOf(0xFF, {0, 0, 1, 0, 0x00, 0x05, 1, 1, 2, 0, 0, 0, 0, 0, 0})})}},
     [](const SimControllerState& s) {
         // Block 2, which covers address 8, was locked on both tags by the first step. The refused
         // fill with 0x55 must leave each tag with its own old value: tag 0 counts up from 0, tag
         // 1 holds zeros.
         EXPECT_EQ(s.tags[0].memory[8], 0x08);
         EXPECT_EQ(s.tags[1].memory[8], 0x00);
     }},
    {"afi selects the tags and an epc write renames the tag in the field",
     [](SimControllerState& s) { s.tags[1].afi = 0x07; },
     {{ZelFrameOf(0x87, {0x07, 0x00, 0x00, 0x03, 0xE8}),
       Concat({ZelFrameOf(0x87, {0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21}),
               ZelFrameOf(0xFF, {1, 0, 0, 0, 0x00, 0x11, 1, 1, 2, 0, 0, 0, 1, 1, 0})})},
      {ZelFrameOf(0xC3, Concat({Bytes(12, 0x3A), {0x03, 0xE8}})), ZelFrameOf(0xC3)},
      {ZelFrameOf(0xC2, {0x03, 0xE8}), ZelFrameOf(0xC2, Bytes(12, 0x3A))}},
     nullptr},
};

// Each row becomes a test of its own with a new simulator and port, so state cannot leak from one
// conversation into the next.
class SimControllerConversation : public SimControllerTest,
                                  public ::testing::WithParamInterface<ConversationCase> {};

TEST_P(SimControllerConversation, AnswersEachCommandWithTheExactReply) {
    const ConversationCase& conversation = GetParam();
    // Must come before the first command, because the replies are computed from this state.
    if (conversation.setup) sim.Update(conversation.setup);
    std::vector<Bytes> sent;
    for (const Step& step : conversation.steps) {
        EXPECT_EQ(Exchange(step.command, step.reply.size()), step.reply);
        sent.push_back(step.command);
    }
    // Correct replies alone would not show how the input was taken apart. The frames received must
    // equal those sent, in order, with no byte thrown away, even where the data contains start and
    // end bytes.
    EXPECT_EQ(sim.ReceivedFrames(), sent);
    EXPECT_EQ(sim.DiscardedBytes(), 0u);
    if (conversation.check) conversation.check(sim.State());
}

INSTANTIATE_TEST_SUITE_P(Commands, SimControllerConversation, ::testing::ValuesIn(kConversations),
                         [](const auto& info) {
                             // GoogleTest wants names of letters, digits and underscores, so other
                             // characters are replaced: "tag read ID" becomes tag_read_ID. Two
                             // rows must not end up with the same name. The cast to u8 is needed
                             // because isalnum is undefined for negative char values.
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(u8(*c)) ? *c : '_';
                             return name;
                         });

TEST_F(SimControllerTest, DiscardsMalformedBytesAndAnswersTheNextFrame) {
    struct Case {
        const char* name;
        Bytes garbage;
    } cases[] = {
        {"line noise", {0x55, 0xAA}},
        {"second start byte missing", {0x02, 0x07}},
        {"LEN of 0", {0x02, 0x02, 0x00, 0x00}},
        {"LEN above the buffer", {0x02, 0x02, 0x08, 0x48}}, // 2120
        {"wrong end byte", {0x02, 0x02, 0x00, 0x01, 0x11, 0x04}},
        // A start byte where the end byte belongs goes with the rejected frame.
        {"start byte in place of the end byte", {0x02, 0x02, 0x00, 0x01, 0x11, 0x02}},
    };
    // A running total, because ClearReceivedFrames empties the list of frames but does not reset
    // the count of discarded bytes. Over the six cases it goes 2, 4, 8, 12, 18, 24.
    std::size_t discarded = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearReceivedFrames();
        // Garbage and the good frame go out in one write, so the parser has to find the start of
        // the frame right behind the rejected bytes. The 7 is the length of a reply with one data
        // byte.
        EXPECT_EQ(Exchange(Concat({c.garbage, kGetInputs}), 7), ZelFrameOf(0x11, {0x00}));
        EXPECT_EQ(sim.ReceivedFrames(), std::vector<Bytes>{kGetInputs});
        discarded += c.garbage.size();
        EXPECT_EQ(sim.DiscardedBytes(), discarded);
    }
}

// The pauses make it likely that the simulator reads the frame in several parts, so its parser has
// to keep an unfinished frame between reads.
TEST_F(SimControllerTest, ParsesAFrameThatArrivesOneByteAtATime) {
    for (u8 byte : kGetInputs) {
        Send({byte});
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(Receive(7), ZelFrameOf(0x11, {0x00}));
}

TEST_F(SimControllerTest, SplitsOnlyTheNextReply) {
    sim.SplitNextReply(3, 1);
    Bytes config = Concat({{0x02, 0x02, 0x00, 0x14, 0x37}, kDefaultConfig, {0x03}});
    EXPECT_EQ(Exchange(ZelFrameOf(0x37, {0x02}), config.size()), config);
    // The second exchange shows that the split was used up by the first reply.
    EXPECT_EQ(Exchange(kGetInputs, 7), ZelFrameOf(0x11, {0x00}));

    std::vector<Bytes> writes = sim.Writes();
    ASSERT_EQ(writes.size(), 10u); // 25 bytes in 8 pieces of 3 and one of 1, then one whole reply
    Bytes joined;
    // Checks the pieces as the simulator wrote them. The receiving side cannot show this, since
    // the pseudo-terminal may join several writes into one read.
    for (std::size_t i = 0; i < 9; ++i) {
        EXPECT_EQ(writes[i].size(), i < 8 ? 3u : 1u);
        joined.insert(joined.end(), writes[i].begin(), writes[i].end());
    }
    EXPECT_EQ(joined, config);
    EXPECT_EQ(writes[9], ZelFrameOf(0x11, {0x00}));
}

TEST_F(SimControllerTest, CoalescedRepliesLeaveInOneWrite) {
    sim.Update([](SimControllerState& s) {
        s.inputs = 0x0A;
        s.outputs = 0x0B;
    });
    sim.CoalesceNextReplies(2);
    // Both commands are sent before anything is read. The first reply is held until the second is
    // ready, so waiting for it here would run into the limit.
    Send(kGetInputs);
    Send(kGetOutputs);
    Bytes both = Concat({ZelFrameOf(0x11, {0x0A}), ZelFrameOf(0x12, {0x0B})});
    EXPECT_EQ(Receive(both.size()), both);
    EXPECT_EQ(sim.Writes(), std::vector<Bytes>{both});

    // The next reply goes out on its own again.
    EXPECT_EQ(Exchange(kGetInputs, 7), ZelFrameOf(0x11, {0x0A}));
    EXPECT_EQ(sim.Writes().size(), 2u);
}

TEST_F(SimControllerTest, EchoSendsTheCommandBackBeforeTheReply) {
    sim.EchoCommands(true);
    sim.SetDelayMs(5);
    Bytes command = ZelFrameOf(0x37, {0x02});
    Bytes reply = Concat({{0x02, 0x02, 0x00, 0x14, 0x37}, kDefaultConfig, {0x03}});
    // The expected count covers the echo and the reply, 7 + 25 = 32 bytes. With the reply's length
    // alone, Receive could stop early and leave bytes for the next exchange.
    EXPECT_EQ(Exchange(command, command.size() + reply.size()), Concat({command, reply}));

    sim.EchoCommands(false);
    EXPECT_EQ(Exchange(kGetInputs, 7), ZelFrameOf(0x11, {0x00}));
}

// A command that gets no answer shows as a reply stream holding only the later command's answer.
TEST_F(SimControllerTest, SilenceAndTheUnansweredResetSendNothing) {
    struct Case {
        const char* name;
        // Called with true to stop the answers and with false to bring them back. ReplyToReset has
        // the opposite sense, hence the negation in its row.
        std::function<void(bool)> quiet;
        Bytes command;
    } cases[] = {
        {"silent", [this](bool on) { sim.StaySilent(on); }, ZelFrameOf(0x37, {0x02})},
        {"reset without reply", [this](bool on) { sim.ReplyToReset(!on); }, ZelFrameOf(0x35)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.ClearReceivedFrames();
        c.quiet(true);
        Send(c.command);
        // The command has to reach the simulator while answers are off. If they were switched on
        // sooner, it could still be answered and the test would fail by chance.
        ASSERT_TRUE(sim.WaitForFrames(1, kArrivalLimit));
        c.quiet(false);
        EXPECT_EQ(Exchange(kGetOutputs, 7), ZelFrameOf(0x12, {0x00}));
        EXPECT_EQ(sim.ReceivedFrames(), (std::vector<Bytes>{c.command, kGetOutputs}));
    }
    // The table contains one reset command, and it counts although it was not answered.
    EXPECT_EQ(sim.State().resetCount, 1);
}

TEST_F(SimControllerTest, ScriptedAnswersTakePrecedenceUntilCleared) {
    sim.AnswerWithError(0x37, 0x21);
    sim.AnswerWith(0x11, {0x01, 0x02});
    EXPECT_EQ(Exchange(ZelFrameOf(0x37, {0x02}), 7), (Bytes{0x02, 0x02, 0x00, 0x02, 0xFF, 0x21, 0x03}));
    // The scripted reply has two data bytes, so 8 bytes are awaited; once the answers are cleared,
    // the normal reply is 7 long.
    EXPECT_EQ(Exchange(kGetInputs, 8), ZelFrameOf(0x11, {0x01, 0x02}));

    sim.ClearAnswers();
    EXPECT_EQ(Exchange(kGetInputs, 7), ZelFrameOf(0x11, {0x00}));
}

TEST_F(SimControllerTest, SendsUnsolicitedFramesAndNoise) {
    Bytes custom = ZelFrameOf(0xEE, {'h', 'i'});
    sim.SendNoise({0x00, 0xFF});
    sim.SendRaw(custom);
    // Nothing was sent to the simulator, so these bytes come unasked. They must arrive unchanged
    // and in the order of the calls: 2 bytes of noise, then the 8-byte frame.
    EXPECT_EQ(Receive(2 + custom.size()), Concat({{0x00, 0xFF}, custom}));
    EXPECT_TRUE(sim.ReceivedFrames().empty());
}

// The program's path: a direct controller at COM1, a command sent and waited for through the
// service tick, the reply dispatched into node record 1.
class SimControllerEndToEnd : public ::testing::Test {
protected:
    // The environment has to name the simulator's slave path before OpenCom, because that is how
    // COM port 1 is tied to this pseudo-terminal.
    void SetUp() override {
        ASSERT_TRUE(sim.IsOpen());
        SetSerialPortsEnv({sim.SlavePath()});
        device.SetKind(2);
        device.m_strPort = "Com1";
        ASSERT_TRUE(device.m_connection.OpenCom(1, 115200));
    }
    // The environment belongs to the whole process. Without this, later tests would find a port
    // whose pseudo-terminal is gone.
    void TearDown() override { unsetenv("QUILLMARK_SERIAL_PORTS"); }

    SimController sim; // outlives the loop, which closes the port
    RecordingShell shell;
    TestLoop loop{shell};
    // device and record are references into the loop's slot, so they must stay declared after
    // loop.
    CDevice& device = loop.Slot(0);
    CNode& record = device.m_aNodes[kControllerNodeAddress];
};

TEST_F(SimControllerEndToEnd, GetControllerInputsIsAnsweredAndDispatched) {
    sim.Update([](SimControllerState& s) { s.inputs = 0x05; });
    ASSERT_TRUE(device.m_connection.m_zel.BuildFrame(0x11, nullptr, 0));
    // Returns once the reply has been dispatched or the time is up, so the checks below need no
    // further pumping.
    device.m_connection.m_zel.SendCommand();

    EXPECT_EQ(sim.ReceivedFrames(), std::vector<Bytes>{kGetInputs});
    EXPECT_EQ(record.m_nLastOpcode, 0x11);
    EXPECT_EQ(record.m_bResponse, 1);
    std::vector<LoggedRow> responses = shell.RowsOfKind(LOG_RESPONSE);
    ASSERT_EQ(responses.size(), 1u);
    // The log keeps the whole frame, with start bytes, LEN and end byte, and not just the data.
    EXPECT_EQ(responses[0].raw, ZelFrameOf(0x11, {0x05}));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

// A port that echoes every command: the echoed frame is refused for its missing data, and the real
// reply, arriving in pieces, still ends the wait and is parsed.
TEST_F(SimControllerEndToEnd, EchoedCommandAndSplitReplyStillConfigureTheNode) {
    // Both settings come before the send. The echo of the command has opcode 0x37 too, but with 1
    // data byte where a configuration has 19, which is how the two can be told apart.
    sim.EchoCommands(true);
    sim.SplitNextReply(4, 2);
    const u8 type = 2;
    ASSERT_TRUE(device.m_connection.m_zel.BuildFrame(0x37, &type, 1));
    device.m_connection.m_zel.SendCommand();

    EXPECT_EQ(record.m_bResponse, 1);
    EXPECT_EQ(record.m_config.m_nControllerType, 2);
    // The third part of version 2.2.D.5 travels as the byte 0x44, the letter D. Seeing it here
    // shows that the node was filled from the real reply and not from the echo.
    EXPECT_EQ(record.m_config.m_aVersion[2], 'D');
    EXPECT_EQ(record.m_config.m_nInterface, 0x44);
    EXPECT_TRUE(
        shell.HasRow(LOG_DETAIL, "Invalid controller config received - port may be echoing commands"));
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
}

} // namespace
