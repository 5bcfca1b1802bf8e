#pragma once

#include "platform/types.h"
#include "tests/support/frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_line_script.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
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

inline constexpr std::size_t kSimBlockSize = 4; // bytes of one block of tag memory

// What the controller's firmware loader has taken of a software download, and the test's script
// for it. Clear codes: 127 begins a block download (split or whole-file), 7 a loader download, 0..4
// erase a flash bank of the loader, others are only recorded.
struct SimDownload {
    static constexpr std::size_t kFlashSize = 0x10000;

    std::vector<int> clearCodes;      // every clear code received, in order
    bool loaderMode = false;          // since clear code 7; clear code 127 ends it
    std::vector<u8> stream;           // data-block bytes in the order accepted
    std::vector<u8> flash;            // the loader's flash (kFlashSize), 0xFF where erased
    std::vector<u8> written;          // 1 where a loader record wrote the byte
    u8 erasedBanks = 0;               // bit b: bank b erased since the loader download began
    std::vector<u32> recordAddresses; // accepted loader records, in order
    std::vector<u8> recordBanks;      // their block bytes
    int acceptedBlocks = 0;           // data blocks and records accepted since the download began
    int blockFrames = 0;              // data-block and record frames received, tries included
    int finalizeCount = 0;
    u32 finalizeValue = 0;       // the check value of the last Finalize Download
    std::vector<int> burns;      // acceptedBlocks at each acknowledged Finalize Download
    bool restartPending = false; // burnt, and not yet reported healthy by a gateway

    // Script: the data block or record with this index (blocks accepted before it) is answered
    // with an error, or not at all, on every try; the same for Finalize Download and a clear code.
    int refuseBlock = -1;
    int ignoreBlock = -1;
    bool ignoreFinalize = false;
    int ignoreClearCode = -1;
};

struct SimTag {
    SimTag() = default;
    SimTag(std::vector<u8> tagId, std::vector<u8> tagMemory)
        : id(std::move(tagId)), memory(std::move(tagMemory)) {}

    std::vector<u8> id;           // 8 bytes for HF tags, 12 for an EPC
    std::vector<u8> memory;       // the tag's user memory
    std::vector<u8> lockedBlocks; // 1 for a locked block; blocks beyond the vector are unlocked
    u8 blockSize = 4;             // bytes per memory block, as an extended continuous read reports it
    u8 eas = 0;
    bool easLocked = false;
    u8 afi = 0;
    bool afiLocked = false;
    u8 dsfid = 0;
    bool dsfidLocked = false;
    bool inField = true; // what multi-tag commands and the EPC inventory see
    // Answers the next multi-tag command, is then reported as having left, and is out of the field.
    bool leavesDuringCommand = false;

    bool IsBlockLocked(std::size_t block) const { return block < lockedBlocks.size() && lockedBlocks[block]; }
};

// The settings of the last Extended Continuous Read command, as its data carried them.
struct SimExtendedCrSettings {
    u8 reportFilters = 0;
    u8 reportOptions = 0;
    u8 operationFilters = 0;
    u8 operations = 0;
    u16 duplicateDelay = 0;
    u8 reportAfi = 0;
    u8 reportEas = 0;
    u8 reportDsfid = 0;
    u16 dataStart = 0;
    u16 dataLength = 0;
    u16 statusStart = 0;
    u16 statusBlocks = 0;
    u8 operationAfi = 0;
    u8 operationEas = 0;
    u8 operationDsfid = 0;
    u8 writeAfi = 0;
    u16 lockStart = 0;
    u16 lockBlocks = 0;
    u8 anticollisionMode = 0;
    u16 timeout = 0;
};

// A Mifare Classic tag in front of the controller for the sector key commands: the key each of
// its sectors (16 on a 1K tag, 40 on a 4K one) holds now, and the sectors that refuse every key
// command, as a damaged sector does.
struct SimMifareTag {
    std::vector<std::array<u8, 6>> keys; // index = sector; empty: no such tag, the keys are only recorded
    std::vector<u8> failingSectors;
    int loads = 0; // Load Mifare Key commands it has answered, refusals included

    // A tag of this many sectors, each holding the transport key (six bytes 0xFF).
    static SimMifareTag WithSectors(int sectors);
};

// count tags with distinct IDs of idLength bytes (8 for HF tags, 12 for EPCs), each with 256 bytes
// of memory that start with its number.
std::vector<SimTag> SimTagField(int count, std::size_t idLength = 8);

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
    int registerRestores = 0;
    int registerSaves = 0;
    std::array<u8, 9> uhf{};
    std::vector<SimTag> tags;
    int tagInField = 0;       // index into tags; -1 when no tag is in the field
    u8 noTagErrorCode = 0x07; // error code of a tag command without a tag in the field
    bool continuousRead = false;
    std::vector<u8> extendedCrCommand; // data of the last Extended Continuous Read command
    int resetCount = 0;
    bool longStatistics = true; // the 15-byte inventory statistics, else count and status only
    u8 statisticsStatus = 0;    // the status code of the short form

    // Extended continuous read: each command is acknowledged, then the tag in the field is reported
    // extendedCrRecords times at extendedCrPerSecond (0: as fast as the line takes them), unless
    // the report filters leave it out.
    SimExtendedCrSettings extendedCr;
    std::size_t extendedCrRecords = 0;
    double extendedCrPerSecond = 0;
    std::size_t extendedCrSent = 0; // records the last stream has written

    // Sector keys by sector: the two keys of the last Load Mifare Key.
    std::map<u8, std::array<u8, 12>> sectorKeys;
    SimMifareTag mifare;
    std::array<u8, 4> ipAddress{};
    std::array<u8, 4> subnetMask{};
    u16 bluetoothPowerOffTimeout = 0;
    u8 bluetoothPacketProtocol = 0;
    std::array<u8, 256> savedRegisters{};
    SimDownload download;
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
    // Every reply frame to a command, in order: for a multi-tag command one per tag that answers (and
    // a Tag Left report after a tag that leaves), then the inventory statistics; for any other
    // command its one reply, or none.
    std::vector<std::vector<u8>> Replies(const std::vector<u8>& command);

    // The next record of an extended continuous read: the tag in the field as the last command's
    // settings report it, after the operations it asked for; nothing when no tag is reported.
    std::optional<std::vector<u8>> ExtendedCrRecord();

    SimControllerState state;
    std::map<u8, u8> errorAnswers;               // opcode -> error code
    std::map<u8, std::vector<u8>> cannedAnswers; // opcode -> reply data
    bool replyToReset = true;
    bool streamPending = false; // an Extended Continuous Read was acknowledged: its records follow

private:
    std::optional<std::vector<u8>> ReplyTo(const std::vector<u8>& command);
    std::optional<std::vector<u8>> ReplyToService(const std::vector<u8>& command);
    std::optional<std::vector<std::vector<u8>>> MultitagReplies(const std::vector<u8>& command);
    std::optional<std::vector<u8>> FieldReply(const std::vector<u8>& command);
    // Download Software (all its forms) and Finalize Download.
    std::optional<std::vector<u8>> DownloadReply(const std::vector<u8>& command);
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
    // The next command of this opcode first gets these frames, sent unasked (text lines of the
    // controller's own), then after gapMs its reply as scripted.
    void SendBeforeNextReplyTo(u8 opcode, const std::vector<std::vector<u8>>& frames, int gapMs);
    // Records of extended continuous read streamed after each acknowledged command.
    void StreamExtendedCr(std::size_t records, double perSecond);
    // Waits until the running stream has ended; false when the time ran out first.
    bool WaitForStreamEnd(std::chrono::milliseconds timeout);
    // Processor time the simulator's own threads have used, so a measurement can leave it out.
    double ThreadCpuSeconds() const;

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
    void StartStream();
    void EndStream();
    void Stream(std::size_t records, double perSecond);

    SimPty m_pty;
    std::thread m_thread;
    std::thread m_stream;
    std::atomic<bool> m_streamStop{false};
    std::atomic<bool> m_streaming{false};
    std::atomic<double> m_streamCpuSeconds{0};
    std::map<u8, std::pair<std::vector<std::vector<u8>>, int>> m_prefaces; // guarded by m_lock

    mutable std::mutex m_lock; // guards the brain
    SimControllerBrain m_brain;

    std::mutex m_writeLock; // one writer at a time on the master: the thread or a test's SendRaw
    Parser m_parser;        // the thread's own
};
