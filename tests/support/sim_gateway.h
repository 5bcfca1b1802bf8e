#pragma once

#include "platform/types.h"
#include "tests/support/frames.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_line_script.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

inline constexpr u8 kSimGatewayNode = 0x20;
inline constexpr u8 kSimSubnetNodes = 31; // node addresses 1..31
inline constexpr u8 kSimListedNodes = 16; // the controller list covers nodes 1..16
inline constexpr std::size_t kSimConfigBlockSize = 128;

enum class SimHubKind { Gateway, Hub };
enum class SimLine { Tcp, Pty };

// Error codes the gateway itself answers with.
namespace SimGatewayError {
inline constexpr u8 kCommandMalformed = 0x81;
inline constexpr u8 kInvalidOpcode = 0x83;
inline constexpr u8 kInvalidParameter = 0x84;
inline constexpr u8 kInvalidControllerId = 0x85;
inline constexpr u8 kInactiveControllerId = 0x86;
} // namespace SimGatewayError

// Notification codes of the gateway's events.
namespace SimNotification {
inline constexpr u8 kHealthy = 1;
inline constexpr u8 kInactive = 4;
inline constexpr u8 kTagPresent = 8;
inline constexpr u8 kTagNotPresent = 9;
inline constexpr u8 kInputSet = 10;
inline constexpr u8 kInputCleared = 11;
inline constexpr u8 kOutputSet = 12;
inline constexpr u8 kOutputCleared = 13;
} // namespace SimNotification

// One entry of the gateway's error log: its code, the node that had it, its time and text.
struct SimLoggedError {
    u8 code = 0;
    u8 node = 0;
    u8 hour = 0, minute = 0, second = 0;
    std::string text;
};

// A controller on the gateway's subnet: what only the network protocol knows of it (name, status,
// macro names and lengths) and its direct-protocol brain, which answers everything else.
struct SimSubnetNode {
    bool present = false;
    u8 status = 4; // NodeStatus: 4 Healthy; 0 an inactive node, which answers no command
    std::string name;
    std::array<u8, kSimMacroCount> macroLengths{};
    std::array<std::string, kSimMacroCount> macroNames;
    SimControllerBrain controller;
};

struct SimGatewayState {
    SimHubKind kind = SimHubKind::Gateway;
    std::string softwareVersion = "NGA-TCP v1.2A.0";
    std::string name = "Sim Gateway";
    u8 switches = 0x03;
    u16 notificationMask = 0x03FF; // bit code - 1 lets the events announce notification code
    // Year (2 bytes, big-endian), month, day, hour, minute, second: the Set Time layout. Every reply
    // is stamped with month..second of it; it does not run on its own.
    std::array<u8, 7> time = {0x07, 0xE0, 1, 28, 14, 3, 9};
    u8 subnetBaud = 4; // index: 9600, 19200, 38400, 57600, 115200
    u8 serialBaud = 4;
    u8 devicenetBaud = 0; // index: 125000, 250000, 500000; 0xFF the default
    u8 devicenetMacId = 63;
    u8 profibusAddress = 125;
    u8 profibusInputSize = 64;
    u8 profibusOutputSize = 64;
    u16 hubInputs = 0;
    u16 hubOutputs = 0;
    std::vector<SimLoggedError> errors; // oldest first; Get Last Error reports the last one
    bool inactiveIdScanning = false;
    u8 downloadModeNode = 0;          // the node of Begin Download Mode, 0 outside it
    bool healthyAfterDownload = true; // End Download Mode after a burn reports the node healthy
    int softwareSegments = 0;         // Download Software segments since Start Download
    bool softwareFinalized = false;
    u16 softwareLength = 0;         // as Start Download gave it
    std::vector<u8> softwareImage;  // the segments since Start Download, in order
    std::vector<u8> configImage;    // the configuration memory, in 128-byte blocks (up to 416)
    std::vector<u8> configDownload; // blocks received since Start Configuration Download
    // Each Get Configuration Segment reply comes after one for the block before it (block 1 for
    // block 0), as a late answer to an earlier request would.
    bool configStaleReplyFirst = false;
    bool hostBusStarted = false;
    int initializeCount = 0;
    // Index = node address; 0 is unused. Nodes 1 and 2 are present and healthy.
    std::array<SimSubnetNode, kSimSubnetNodes + 1> nodes;

    SimGatewayState();
};

// A network-protocol gateway or hub on a loopback TCP port (127.0.0.1, one client at a time) or on
// a pseudo-terminal for the serial gateways. A thread of the simulator reads the commands, answers
// gateway commands from its state, node commands from the controllers on its subnet, and runs
// passthrough frames on the addressed controller. The line's part of the script, and the record of
// received frames and writes, come from SimLineScript.
class SimGateway : public SimLineScript {
public:
    explicit SimGateway(SimLine line = SimLine::Tcp);
    ~SimGateway();
    SimGateway(const SimGateway&) = delete;
    SimGateway& operator=(const SimGateway&) = delete;

    // False when the port or pseudo-terminal could not be opened.
    bool IsOpen() const;
    u16 Port() const { return m_port; }                              // TCP only
    const std::string& SlavePath() const { return m_pty.slavePath; } // pseudo-terminal only
    // True once a client is connected (always true on a pseudo-terminal).
    bool WaitForClient(std::chrono::milliseconds timeout) const;

    SimGatewayState State() const;
    void Update(const std::function<void(SimGatewayState&)>& change);

    // The gateway's part of the script; each setting holds until changed. The answer tables take
    // network opcodes and apply to every node.
    void AnswerWithError(u8 opcode, u8 code);                // TYPE 0xFF reply with this code
    void AnswerWith(u8 opcode, const std::vector<u8>& data); // this reply data to this opcode
    void ClearAnswers();
    void PrefixReplies(bool on);      // put FF node before every reply and notification
    void PassthroughEndByte(bool on); // keep the direct reply's end byte in a passthrough reply (default)
    void SendNoise(const std::vector<u8>& bytes);
    void SendRaw(const std::vector<u8>& bytes);
    // The gateway closes its end of the TCP connection, as when it is switched off or reset; the
    // next client may connect. False when no client is connected.
    bool CloseClient();
    // A notification (TYPE 0xFE) about node with the code and data, stamped with the gateway's time.
    // False when no client is connected.
    bool SendNotification(u8 node, u8 code, const std::vector<u8>& data = {});
    // Any frame of the gateway's format, a TYPE of none of the protocol's types included.
    bool SendFrame(u8 type, u8 opcode, u8 node, const std::vector<u8>& data = {});

    // Events. Each changes the state and announces itself with a notification when the mask
    // enables its code; true when the notification went out. A hub's output changes made by Set Hub
    // Outputs are announced the same way, after the command's reply.
    bool SetNodeActive(u8 node, bool active); // Inactive (status 0), or back to Healthy
    bool PlaceTag(u8 node, int tag);    // a tag of the node's controller into its field; -1 takes it away
    bool SetHubInput(u8 line, bool on); // line 1 is input A

private:
    void Run();
    void ServeListener();
    void ServeLine(int fd);
    void DropClient();
    void Feed(const u8* bytes, std::size_t count);
    void Answer(const std::vector<u8>& command);
    // The reply frame, or nothing when the gateway stays quiet. Called with the lock held.
    std::optional<std::vector<u8>> ReplyTo(const std::vector<u8>& command);
    // A reply or notification stamped with the gateway's time; month and day may carry values of
    // the reply's own instead (a macro or trigger number, a block number).
    std::vector<u8> Frame(u8 type, u8 opcode, u8 node, const std::vector<u8>& data,
                          std::optional<u8> month = {}, std::optional<u8> day = {}) const;
    std::vector<u8> Stamped(u8 type, u8 opcode, u8 node, const std::vector<u8>& data,
                            const std::array<u8, 5>& stamp) const;
    std::optional<std::vector<u8>> GatewayReply(const std::vector<u8>& command);
    std::optional<std::vector<u8>> NodeReply(const std::vector<u8>& command, SimSubnetNode& node);
    std::optional<std::vector<u8>> PassthroughReply(const std::vector<u8>& command, SimSubnetNode& node);
    // The node's tag field through the network tag opcodes that no other case answers.
    std::optional<std::vector<u8>> FieldReply(const std::vector<u8>& command, SimSubnetNode& node);
    void WriteLine(const u8* bytes, std::size_t count);
    // The notification when the mask enables it; called with the lock held.
    std::optional<std::vector<u8>> Announcement(u8 node, u8 code, const std::vector<u8>& data = {}) const;
    bool WriteAnnouncement(const std::optional<std::vector<u8>>& frame);

    SimLine m_line;
    int m_listener = -1;
    u16 m_port = 0;
    SimPty m_pty;
    std::atomic<int> m_client{-1}; // the connected client's socket, or the pty master
    std::thread m_thread;

    mutable std::mutex m_lock;                 // guards the state and the answer settings below
    mutable std::condition_variable m_changed; // a client came or went
    SimGatewayState m_state;
    bool m_prefix = false;
    bool m_passthroughEndByte = true;
    std::map<u8, u8> m_errorAnswers;
    std::map<u8, std::vector<u8>> m_cannedAnswers;
    std::vector<std::vector<u8>> m_afterReply; // announcements of what the command being answered did

    std::mutex m_writeLock;    // one writer at a time; the thread also holds it to drop the client
    std::vector<u8> m_rxFrame; // the thread's own: the command being received
};
