#pragma once

#include "platform/types.h"
#include "tests/support/frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_line_script.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Wire positions of the 19-byte configuration block that tests commonly look at.
namespace SimConfig {
inline constexpr std::size_t kNodeAddress = 5;
inline constexpr std::size_t kOptions1 = 11;
inline constexpr std::size_t kOptions2 = 13;
inline constexpr std::size_t kControllerType = 14;
inline constexpr std::size_t kVersion = 15;
} // namespace SimConfig

inline constexpr int kSimMacroCount = 8;
inline constexpr int kSimTriggerCount = 8;
inline constexpr std::size_t kSimMacroBodySize = 255;

struct SimTag {
    std::vector<u8> id;     // 8 bytes for HF tags, 12 for an EPC
    std::vector<u8> memory; // the tag's user memory
};

// What the simulated controller holds, kept in wire form so that tests check the program's
// encoding against bytes written down independently of it.
struct SimControllerState {
    std::array<u8, 19> config{};
    // Controller-info reply fields; type and version come from the configuration block.
    u16 firmwareCrc = 0xBEEF;
    u8 loaderVersion[2] = {0x12, 0x34};
    u8 ethernetModule[3] = {}; // 0x45 'E', module letter, module number when one is fitted
    u8 longMfrId = 0;          // 1: all 8 MFR ID bytes count (UHF controllers)
    std::array<u8, 8> mfrId{};
    u8 infoExtraByte = 0;
    // Macro n and trigger n live at index n - 1.
    std::array<std::array<u8, kSimMacroBodySize>, kSimMacroCount> macros{};
    std::array<std::array<u8, 15>, kSimTriggerCount> triggers{};
    int lastExecutedMacro = -1;
    u8 inputs = 0;
    u8 outputs = 0;
    std::array<u8, 256> registers{};
    std::array<u8, 9> uhf{};
    std::vector<SimTag> tags;
    int tagInField = 0;       // index into tags; -1 when no tag is in the field
    u8 noTagErrorCode = 0x07; // error code of a tag command without a tag in the field
    bool continuousRead = false;
    int resetCount = 0;
    int clockSets = 0;
    std::array<u8, 7>
        clock{}; // the last Set Controller Time: year (big-endian), month, day, hour, minute, second
    // Host-interface settings, in the order their Get replies carry them.
    std::array<u8, 2> devicenet = {63, 0xFF};   // MAC ID, baud index
    std::array<u8, 3> profibus = {125, 64, 64}; // station, input size, output size
    // Get Profinet Info's long form: sizes, module size, addressing, the three addresses, station name
    // (32), network type (32), MAC address; Set Profinet Info writes its first 50 bytes.
    std::array<u8, 88> profinet{};

    SimControllerState();
};

// The controller without a line: its state, the answers a test scripted for it, and the reply to
// one direct command frame. Not locked: its owner serialises every use. The simulated gateway holds
// one for each controller on its subnet.
class SimControllerBrain {
public:
    // The reply frame to a whole command frame (02 02 LEN OPCODE DATA 03), or nothing when the
    // controller stays quiet. Scripted answers come before the state's own.
    std::optional<std::vector<u8>> Answer(const std::vector<u8>& command);

    SimControllerState state;
    std::map<u8, u8> errorAnswers;               // opcode -> error code
    std::map<u8, std::vector<u8>> cannedAnswers; // opcode -> reply data
    bool replyToReset = true;

private:
    std::optional<std::vector<u8>> ReplyTo(const std::vector<u8>& command);
};

// The simulators' line: a raw pseudo-terminal whose master side is non-blocking.
struct SimPty {
    int master = -1;
    int slave = -1; // kept open: without it the master sees a hang-up while the program has it closed
    std::string slavePath;
};
bool OpenSimPty(SimPty& pty);
void CloseSimPty(SimPty& pty);
// Writes every byte within the simulators' write limit, waiting while the descriptor is full; gives
// up when stop is set. Sockets are written without raising SIGPIPE.
void WriteAllWithin(int fd, const u8* bytes, std::size_t count, const std::atomic<bool>& stop, bool socket);

// A direct-protocol controller on the far side of a pseudo-terminal. The program opens
// SlavePath() as a serial port; a thread of the simulator reads the master side, parses the
// frames and answers them from its state and the test's script (the line's part of which, and the
// record of received frames and writes, come from SimLineScript).
class SimController : public SimLineScript {
public:
    SimController();
    ~SimController();
    SimController(const SimController&) = delete;
    SimController& operator=(const SimController&) = delete;

    // False when the pseudo-terminal could not be opened; SlavePath() is empty then.
    bool IsOpen() const { return m_pty.master >= 0; }
    const std::string& SlavePath() const { return m_pty.slavePath; }

    // A copy of the state, and a change of it, each under the simulator's lock.
    SimControllerState State() const;
    void Update(const std::function<void(SimControllerState&)>& change);

    // The controller's part of the script; each setting holds until changed.
    void AnswerWithError(u8 opcode, u8 code);                // error reply to this opcode
    void AnswerWith(u8 opcode, const std::vector<u8>& data); // this reply data to this opcode
    void ClearAnswers();                                     // forget the two tables above
    void ReplyToReset(bool on);                              // answer Reset Controller (default)
    void SendNoise(const std::vector<u8>& bytes);
    void SendRaw(const std::vector<u8>& bytes);

private:
    // Receive state of the simulator's own frame parser.
    struct Parser {
        std::vector<u8> frame;
        u32 expected = 0; // whole frame length once LEN is known
    };

    void Run();
    void Feed(const u8* bytes, std::size_t count);
    void Answer(const std::vector<u8>& command);
    void WriteMaster(const u8* bytes, std::size_t count);

    SimPty m_pty;
    std::thread m_thread;

    mutable std::mutex m_lock; // guards the brain
    SimControllerBrain m_brain;

    std::mutex m_writeLock; // one writer at a time on the master: the thread or a test's SendRaw
    Parser m_parser;        // the thread's own
};
