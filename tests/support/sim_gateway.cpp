/*
 * Plays a subnet gateway, with simulated controllers behind it, on a pseudo-terminal or a loopback
 * TCP port. One thread accepts a client, reads its bytes and cuts them into command frames; each
 * frame is answered from forced answers, the gateway's own state or the addressed node. Node
 * commands are either handled on network-side state or rewritten as direct frames for the node's
 * controller brain, whose answer is wrapped again. Test threads change the same state and send
 * notifications, so m_lock guards the state and m_writeLock the line. Frames are built under
 * m_lock and written after it is released.
 */
#include "tests/support/sim_gateway.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr u8 kStart = 0xFF;
constexpr u8 kCommandType = 0xAA;
constexpr u8 kResponse = 0xAA;
constexpr u8 kError = 0xFF;
constexpr u8 kNotification = 0xFE;
constexpr u8 kPassthrough = 0x7A;
constexpr u8 kDirectError = 0xFF;
// The parameters P0 to P5 sit at indices 8 to 13, so the data starts at 14.
constexpr std::size_t kHeaderSize = 14;
// Bounds the LEN word: the largest accepted value is 1061, since 1061 * 2 + 2 = 2124.
constexpr std::size_t kMaxFrame = 2124;
constexpr std::size_t kMaxConfigBlocks = 416; // a whole configuration image
constexpr std::size_t kSoftwareSegmentSize = 128;

// Upper limit of one wait in milliseconds, so that the serving thread looks at its stop flag
// regularly on a silent line.
constexpr int kPollMs = 20;

using Bytes = std::vector<u8>;
namespace Err = SimGatewayError;

// A received command frame: the parameter bytes, and the data after them; bytes past the end read
// as 0.
class Command {
public:
    // Keeps a reference, so the frame must outlive this object. The header accessors do not check
    // the size; Feed passes on only frames of at least kHeaderSize bytes.
    explicit Command(const Bytes& frame) : m_frame(frame) {}
    u8 Destination() const { return m_frame[1]; }
    u8 Opcode() const { return m_frame[5]; }
    u8 P(std::size_t i) const { return m_frame[8 + i]; }
    u16 ParamWord(std::size_t i) const { return u16(P(i) << 8 | P(i + 1)); }
    // Bytes after the parameters, the pad byte included.
    std::size_t DataCount() const { return m_frame.size() - kHeaderSize; }
    u8 Data(std::size_t i) const { return i < DataCount() ? m_frame[kHeaderSize + i] : 0; }
    u16 DataWord(std::size_t i) const { return u16(Data(i) << 8 | Data(i + 1)); }
    // May return fewer bytes than asked for when the frame ends early. Callers that need the full
    // count compare it themselves.
    Bytes Slice(std::size_t from, std::size_t count) const {
        Bytes bytes;
        for (std::size_t i = from; i < from + count && i < DataCount(); ++i)
            bytes.push_back(m_frame[kHeaderSize + i]);
        return bytes;
    }
    std::string Text(std::size_t count) const {
        Bytes bytes = Slice(0, count);
        return std::string(bytes.begin(), bytes.end());
    }

private:
    const Bytes& m_frame;
};

Bytes TextBytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes WordBytes(u16 value) {
    return {u8(value >> 8), u8(value)};
}

// Macros are numbered from 1 but stored from 0, so this test has to precede every use of a
// client's number as an index.
bool IsMacro(u8 number) {
    return number >= 1 && number <= kSimMacroCount;
}

bool IsTrigger(u8 number) {
    return number >= 1 && number <= kSimTriggerCount;
}

// The body lives in the controller's state, the length and the name in the node, and all three
// must be cleared together. The number must already have passed IsMacro.
void ClearMacro(SimSubnetNode& node, u8 macro) {
    node.controller.state.macros[macro - 1].fill(0);
    node.macroLengths[macro - 1] = 0;
    node.macroNames[macro - 1].clear();
}

} // namespace

SimGatewayState::SimGatewayState() {
    // Nodes are indexed by their subnet address, so the first one used is 1. The address is also
    // written into the controller's configuration to keep the two in agreement.
    for (u8 address = 1; address <= 2; ++address) {
        SimSubnetNode& node = nodes[address];
        node.present = true;
        node.name = "Sim Node " + std::to_string(address);
        node.controller.state.config[SimConfig::kNodeAddress] = address;
    }
    // Two blocks make reads of blocks 0 and 1 succeed and a read of block 2 fail. Each byte holds
    // the low eight bits of its offset.
    configImage.resize(2 * kSimConfigBlockSize);
    for (std::size_t i = 0; i < configImage.size(); ++i)
        configImage[i] = u8(i);
}

// Opens the line first and starts the thread last. On a failure it returns without a thread, and
// IsOpen then reports false.
SimGateway::SimGateway(SimLine line) : m_line(line) {
    if (line == SimLine::Pty) {
        if (!OpenSimPty(m_pty)) return;
        // A pseudo-terminal has no connection to wait for, so its master end counts as the client
        // from the start.
        m_client = m_pty.master;
    } else {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        int on = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK); // never reachable from outside
        // Port 0 lets the system choose a free port, which getsockname reads back for m_port.
        address.sin_port = 0;
        socklen_t size = sizeof address;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4) != 0 ||
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            close(fd);
            return;
        }
        m_listener = fd;
        m_port = ntohs(address.sin_port);
    }
    m_thread = std::thread(&SimGateway::Run, this);
}

SimGateway::~SimGateway() {
    Stop();
    // The thread must be finished before the descriptors it polls are closed. Only a TCP client
    // goes through DropClient, because on a pseudo-terminal m_client is the master descriptor that
    // belongs to m_pty.
    if (m_thread.joinable()) m_thread.join();
    if (m_line == SimLine::Tcp) {
        DropClient();
        if (m_listener >= 0) close(m_listener);
    }
    CloseSimPty(m_pty);
}

bool SimGateway::IsOpen() const {
    return m_line == SimLine::Tcp ? m_listener >= 0 : m_pty.master >= 0;
}

// Woken by ServeListener and DropClient. On an open pseudo-terminal it returns true at once.
bool SimGateway::WaitForClient(std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, timeout, [this] { return m_client >= 0; });
}

SimGatewayState SimGateway::State() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_state;
}

// The callback runs with m_lock held, and the mutex is not recursive. It must not call State,
// Update or any other method here that takes the lock.
void SimGateway::Update(const std::function<void(SimGatewayState&)>& change) {
    std::lock_guard<std::mutex> lock(m_lock);
    change(m_state);
}

// A forced error is looked up before a canned answer and before the real handler. The command then
// changes no state, and the error stays in force until ClearAnswers.
void SimGateway::AnswerWithError(u8 opcode, u8 code) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_errorAnswers[opcode] = code;
}

// The bytes become the data of an ordinary response frame, so the framing remains valid whatever
// they are. A forced error for the same opcode wins over them.
void SimGateway::AnswerWith(u8 opcode, const std::vector<u8>& data) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_cannedAnswers[opcode] = data;
}

void SimGateway::ClearAnswers() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_errorAnswers.clear();
    m_cannedAnswers.clear();
}

void SimGateway::PrefixReplies(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_prefix = on;
}

void SimGateway::PassthroughEndByte(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_passthroughEndByte = on;
}

// Sends the bytes without a frame. WriteLine holds the write lock for the whole call, so they do
// not land in the middle of a frame written through it.
void SimGateway::SendNoise(const std::vector<u8>& bytes) {
    WriteLine(bytes.data(), bytes.size());
}

void SimGateway::SendRaw(const std::vector<u8>& bytes) {
    WriteLine(bytes.data(), bytes.size());
}

// Sends whatever the notification mask says, unlike the state changes below, which go through
// Announcement. Frame reads the clock and the prefix setting, which is why it is called under the
// lock.
bool SimGateway::SendNotification(u8 node, u8 code, const std::vector<u8>& data) {
    Bytes frame;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        frame = Frame(kNotification, code, node, data);
    }
    if (m_client < 0) return false;
    WriteLine(frame.data(), frame.size());
    return true;
}

bool SimGateway::SendFrame(u8 type, u8 opcode, u8 node, const std::vector<u8>& data) {
    Bytes frame;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        frame = Frame(type, opcode, node, data);
    }
    if (m_client < 0) return false;
    WriteLine(frame.data(), frame.size());
    return true;
}

// Builds a notification only if the client's mask allows it; the caller must hold m_lock. Code n
// is governed by bit n - 1, so code 3 needs 0x0004. The range test also keeps the shift within the
// 16 mask bits.
std::optional<std::vector<u8>> SimGateway::Announcement(u8 node, u8 code, const std::vector<u8>& data) const {
    if (code < 1 || code > 16 || !(m_state.notificationMask & (1u << (code - 1)))) return std::nullopt;
    return Frame(kNotification, code, node, data);
}

// The result tells whether a frame was handed to the line. False from the callers does not mean
// that their state change failed, as the mask may have held the notice back.
bool SimGateway::WriteAnnouncement(const std::optional<std::vector<u8>>& frame) {
    if (!frame || m_client < 0) return false;
    WriteLine(frame->data(), frame->size());
    return true;
}

bool SimGateway::SetNodeActive(u8 node, bool active) {
    std::optional<Bytes> frame;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (node < 1 || node > kSimSubnetNodes) return false;
        SimSubnetNode& n = m_state.nodes[node];
        // An inactive node remains present but gets status 0, which makes ReplyTo answer for it
        // with an error.
        n.present = true;
        n.status = active ? 4 : 0;
        frame = Announcement(node, active ? SimNotification::kHealthy : SimNotification::kInactive);
    }
    return WriteAnnouncement(frame);
}

bool SimGateway::PlaceTag(u8 node, int tag) {
    std::optional<Bytes> frame;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (node < 1 || node > kSimSubnetNodes) return false;
        SimControllerState& controller = m_state.nodes[node].controller.state;
        const bool present = tag >= 0 && std::size_t(tag) < controller.tags.size();
        // An index outside the tag list, negative ones included, empties the field and is
        // announced as the tag's absence.
        controller.tagInField = present ? tag : -1;
        frame = Announcement(node, present ? SimNotification::kTagPresent : SimNotification::kTagNotPresent);
    }
    return WriteAnnouncement(frame);
}

bool SimGateway::SetHubInput(u8 line, bool on) {
    std::optional<Bytes> frame;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (line < 1 || line > 16) return false;
        const u16 bit = u16(1u << (line - 1));
        m_state.hubInputs = on ? u16(m_state.hubInputs | bit) : u16(m_state.hubInputs & ~bit);
        frame = Announcement(kSimGatewayNode,
                             on ? SimNotification::kInputSet : SimNotification::kInputCleared, {line});
    }
    return WriteAnnouncement(frame);
}

void SimGateway::Run() {
    while (!Stopping()) {
        // Read once per pass, so that the test and the call use the same descriptor even if
        // m_client changes in between.
        int client = m_client;
        if (client < 0)
            ServeListener();
        else
            ServeLine(client);
    }
}

// Run calls this only while there is no client, so a further connection waits in the listen queue
// until the present one is dropped.
void SimGateway::ServeListener() {
    pollfd acceptable{m_listener, POLLIN, 0};
    if (poll(&acceptable, 1, kPollMs) <= 0) return;
    int fd = accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    {
        // Setting the client under m_lock keeps WaitForClient from testing its condition just
        // before the change and then missing the wake-up.
        std::lock_guard<std::mutex> lock(m_lock);
        m_client = fd;
    }
    m_changed.notify_all();
}

void SimGateway::ServeLine(int fd) {
    pollfd readable{fd, POLLIN, 0};
    if (poll(&readable, 1, kPollMs) <= 0) return;
    const bool tcp = m_line == SimLine::Tcp;
    // A hang-up or error with no data left to read. If data is still waiting, POLLIN is set too
    // and the data is read first.
    if (!(readable.revents & POLLIN)) {
        if (tcp)
            DropClient();
        else
            Pause(kPollMs); // a hang-up repeats at once; do not spin on it
        return;
    }
    u8 chunk[4096];
    ssize_t got = read(fd, chunk, sizeof chunk);
    if (got > 0) {
        // Feed answers every command completed by these bytes before it returns, so they are
        // recorded as taken only after that.
        Feed(chunk, std::size_t(got));
        RecordTaken(std::size_t(got));
    } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        if (tcp)
            DropClient(); // the client has gone; the next one may connect
        else
            Pause(kPollMs);
    }
}

bool SimGateway::CloseClient() {
    // DropClient closes the descriptor under this same lock, so it cannot be closed, and its
    // number reused, between the read of m_client and the shutdown.
    std::lock_guard<std::mutex> writeLock(m_writeLock);
    const int fd = m_client;
    if (fd < 0) return false;
    // The thread reads the end of the stream and lets the client go.
    shutdown(fd, SHUT_RDWR);
    return true;
}

void SimGateway::DropClient() {
    std::lock_guard<std::mutex> writeLock(m_writeLock);
    // Taking the descriptor out and closing it under the write lock means that WriteLine sees
    // either an open client or none. A repeated call finds -1 and closes nothing.
    int fd = m_client.exchange(-1);
    if (fd >= 0) close(fd);
    m_rxFrame.clear(); // a frame cut off with its client is no frame
    m_changed.notify_all();
}

namespace {

// The framing rules of a command, for as much of it as has arrived: FF, the destination, a LEN of
// 6 words or more that fits the buffer, TYPE AA, and the destination again at NODE.
bool IsCommandSoFar(const Bytes& frame) {
    // Each rule applies as soon as its bytes are there, so a valid beginning of any length passes.
    // The smallest LEN, 6, stands for a frame of 14 bytes, which is the header alone.
    const std::size_t size = frame.size();
    if (size >= 1 && frame[0] != kStart) return false;
    if (size >= 4) {
        std::size_t len = std::size_t(frame[2]) << 8 | frame[3];
        if (len < 6 || len * 2 + 2 > kMaxFrame) return false;
    }
    if (size >= 5 && frame[4] != kCommandType) return false;
    if (size >= 8 && frame[7] != frame[1]) return false;
    return true;
}

// LEN counts 16-bit words and leaves out the first two bytes, so LEN 7 means 16 bytes. The result
// is 0 as long as LEN has not arrived.
std::size_t CommandLength(const Bytes& frame) {
    return frame.size() < 4 ? 0 : (std::size_t(frame[2]) << 8 | frame[3]) * 2 + 2;
}

} // namespace

// A byte that breaks the framing rules discards the frame's first byte and everything up to the
// next FF, from which the frame so far is judged again: a frame that starts inside noise is found.
void SimGateway::Feed(const u8* bytes, std::size_t count) {
    // The partial frame is a member, so a command may arrive spread over several reads.
    Bytes& frame = m_rxFrame;
    for (std::size_t i = 0; i < count && !Stopping(); ++i) {
        frame.push_back(bytes[i]);
        // The search starts at the second byte, so each turn shortens the frame and the loop ends.
        // If a stray FF comes before FF 01 00 06, the fifth byte is 06 instead of AA; the first FF
        // is dropped, and the remaining four bytes pass as the start of a command.
        while (!frame.empty() && !IsCommandSoFar(frame)) {
            auto next = std::find(frame.begin() + 1, frame.end(), kStart);
            RecordDiscarded(std::size_t(next - frame.begin()));
            frame.erase(frame.begin(), next);
        }
        // The header test matters for an empty frame too: its size and its CommandLength are both
        // 0 and would otherwise count as a complete command.
        if (frame.size() >= kHeaderSize && frame.size() == CommandLength(frame)) {
            Bytes command;
            // Swapping leaves m_rxFrame empty for the next command before this one is answered.
            command.swap(frame);
            Answer(command);
        }
    }
}

void SimGateway::Answer(const std::vector<u8>& command) {
    // The answer is computed under m_lock, so ReplyTo and everything it calls must not take that
    // lock again. Writing is left to the second callback, which uses only the write lock.
    Respond(
        command,
        [&]() -> std::optional<Bytes> {
            std::lock_guard<std::mutex> lock(m_lock);
            const Command c(command);
            if (auto error = m_errorAnswers.find(c.Opcode()); error != m_errorAnswers.end())
                return Frame(kError, c.Opcode(), c.Destination(), {error->second});
            if (auto canned = m_cannedAnswers.find(c.Opcode()); canned != m_cannedAnswers.end())
                return Frame(kResponse, c.Opcode(), c.Destination(), canned->second);
            return ReplyTo(command);
        },
        [this](const u8* bytes, std::size_t count) { WriteLine(bytes, count); });
    // Output changes queue their notices while the reply is being built. They are sent after
    // Respond, so the client gets the reply ahead of them, and they are written without m_lock.
    std::vector<Bytes> announcements;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        announcements.swap(m_afterReply);
    }
    for (const Bytes& frame : announcements)
        WriteAnnouncement(frame);
}

void SimGateway::WriteLine(const u8* bytes, std::size_t count) {
    // The serving thread and the test threads both write here, and the lock keeps their frames
    // whole. Without a client the bytes are dropped and not recorded.
    std::lock_guard<std::mutex> lock(m_writeLock);
    const int fd = m_client;
    if (fd < 0) return;
    RecordWrite(bytes, count);
    WriteAllWithin(fd, bytes, count, StopFlag(), m_line == SimLine::Tcp);
}

// Stamps the frame with the simulated clock. A few replies put a block, macro or trigger number in
// place of the month and day, and those values override the clock. The caller must hold m_lock.
std::vector<u8> SimGateway::Frame(u8 type, u8 opcode, u8 node, const std::vector<u8>& data,
                                  std::optional<u8> month, std::optional<u8> day) const {
    const auto& t = m_state.time;
    return Stamped(type, opcode, node, data, {month.value_or(t[2]), day.value_or(t[3]), t[4], t[5], t[6]});
}

std::vector<u8> SimGateway::Stamped(u8 type, u8 opcode, u8 node, const std::vector<u8>& data,
                                    const std::array<u8, 5>& stamp) const {
    return RuvReplyFrameOf(type, opcode, node, data, stamp,
                           m_prefix ? std::optional<u8>(node) : std::nullopt);
}

std::optional<std::vector<u8>> SimGateway::ReplyTo(const std::vector<u8>& command) {
    const Command c(command);
    const u8 destination = c.Destination();
    // The gateway's own address is sorted out first, and the range test must come before the node
    // table is indexed.
    if (destination == kSimGatewayNode) return GatewayReply(command);
    if (destination < 1 || destination > kSimSubnetNodes)
        return Frame(kError, c.Opcode(), destination, {Err::kInvalidControllerId});
    SimSubnetNode& node = m_state.nodes[destination];
    // An absent node and one with status 0 get the same error, for passthrough as well as for
    // network commands.
    if (!node.present || node.status == 0)
        return Frame(kError, c.Opcode(), destination, {Err::kInactiveControllerId});
    if (c.Opcode() == kPassthrough) return PassthroughReply(command, node);
    return NodeReply(command, node);
}

std::optional<std::vector<u8>> SimGateway::GatewayReply(const std::vector<u8>& command) {
    const Command c(command);
    const u8 opcode = c.Opcode();
    SimGatewayState& s = m_state;
    auto reply = [&](const Bytes& data = {}, std::optional<u8> month = {}, std::optional<u8> day = {}) {
        return Frame(kResponse, opcode, kSimGatewayNode, data, month, day);
    };
    auto error = [&](u8 code) { return Frame(kError, opcode, kSimGatewayNode, {code}); };
    const bool hub = s.kind == SimHubKind::Hub;

    switch (opcode) {
    case 0x10: return reply(TextBytes(s.softwareVersion));
    case 0x11: return reply(TextBytes(s.name));
    case 0x12: return reply({s.switches});
    case 0x13: { // Get Controller List: the status of nodes 1..16, 0 for an absent node
        // One byte per node in address order, starting with node 1 at index 0.
        Bytes list;
        for (u8 n = 1; n <= kSimListedNodes; ++n)
            list.push_back(s.nodes[n].present ? s.nodes[n].status : 0);
        return reply(list);
    }
    case 0x14: return reply(WordBytes(s.notificationMask));
    case 0x15: // Get/Clear Error Info: P0 0 the last error, 1 the number logged, 2 clears the log
        switch (c.P(0)) {
        case 0: {
            SimLoggedError last =
                s.errors.empty() ? SimLoggedError{0, 0, 0, 0, 0, "No Error"} : s.errors.back();
            // This reply carries the error's code, node and time where others carry the date.
            return Stamped(kResponse, opcode, kSimGatewayNode, TextBytes(last.text),
                           {last.code, last.node, last.hour, last.minute, last.second});
        }
        // The count is held at 65535, as a larger one would wrap in the two-byte reply.
        case 1: return reply(WordBytes(u16(std::min<std::size_t>(s.errors.size(), 0xFFFF))));
        case 2: s.errors.clear(); return reply();
        default: return error(Err::kInvalidParameter);
        }
    case 0x16: return reply(Bytes(s.time.begin(), s.time.end()));
    case 0x18: return reply({s.profibusAddress, s.profibusInputSize, s.profibusOutputSize});
    case 0x1A: return hub ? reply(WordBytes(s.hubInputs)) : error(Err::kInvalidOpcode);
    case 0x1B: return hub ? reply(WordBytes(s.hubOutputs)) : error(Err::kInvalidOpcode);
    case 0x1C: return reply({s.subnetBaud});
    case 0x1E: return reply({s.serialBaud});
    case 0x1F: return reply({s.devicenetBaud, s.devicenetMacId});

    // P5 gives the length of the name. Frames are made of whole words, so an odd name is followed
    // by a pad byte, which this length leaves out.
    case 0x21: s.name = c.Text(c.P(5)); return reply();
    case 0x24: s.notificationMask = c.DataWord(0); return reply();
    case 0x26:
        // Missing data would read as 0 and set the clock to zeros, so a short command is refused
        // before anything changes.
        if (c.DataCount() < s.time.size()) return error(Err::kCommandMalformed);
        for (std::size_t i = 0; i < s.time.size(); ++i)
            s.time[i] = c.Data(i);
        return reply();
    case 0x28:
        s.profibusAddress = c.P(0);
        s.profibusInputSize = c.P(1);
        s.profibusOutputSize = c.P(2);
        return reply();
    case 0x2A: {
        if (!hub) return error(Err::kInvalidOpcode);
        u16 mask = c.DataWord(0);
        const u16 before = s.hubOutputs;
        // Only the lines in the mask take the new values. With outputs 0x0005, mask 0x0003 and
        // values 0x0002 the result is 0x0006.
        s.hubOutputs = u16((s.hubOutputs & ~mask) | (c.DataWord(2) & mask));
        for (u8 line = 1; line <= 16; ++line) {
            const u16 bit = u16(1u << (line - 1));
            if ((before ^ s.hubOutputs) & bit) {
                const bool on = s.hubOutputs & bit;
                if (auto frame = Announcement(
                        kSimGatewayNode, on ? SimNotification::kOutputSet : SimNotification::kOutputCleared,
                        {line}))
                    m_afterReply.push_back(*frame);
            }
        }
        return reply();
    }
    case 0x2C:
        if (c.P(0) > 4) return error(Err::kInvalidParameter);
        s.subnetBaud = c.P(0);
        return reply();
    case 0x2E:
        if (c.P(0) > 4) return error(Err::kInvalidParameter);
        s.serialBaud = c.P(0);
        return reply();
    case 0x2F:
        s.devicenetBaud = c.P(0);
        s.devicenetMacId = c.P(1);
        return reply();

    case 0x60: ++s.initializeCount; return reply();
    case 0x63: // Delete All Controller Macros
        for (SimSubnetNode& node : s.nodes)
            for (u8 m = 1; m <= kSimMacroCount; ++m)
                ClearMacro(node, m);
        return reply();
    case 0x71: { // Move Controller: P1 from, P3 to
        u8 from = c.P(1), to = c.P(3);
        // Both addresses must be in range before the table is indexed. The target must be free
        // unless it is the source itself, in which case the move succeeds and changes nothing.
        bool valid = from >= 1 && from <= kSimSubnetNodes && to >= 1 && to <= kSimSubnetNodes;
        if (!valid || !s.nodes[from].present || (to != from && s.nodes[to].present))
            return error(Err::kInvalidParameter);
        if (to != from) {
            // The whole node moves, with its controller, tags and macros. The address in its
            // configuration has to follow, and the old place returns to a default node.
            s.nodes[to] = s.nodes[from];
            s.nodes[to].controller.state.config[SimConfig::kNodeAddress] = to;
            s.nodes[from] = SimSubnetNode{};
        }
        return reply();
    }
    case 0x73: // Start Download: P0-P1 the image length (its low 16 bits)
        s.softwareSegments = 0;
        s.softwareImage.clear();
        s.softwareFinalized = false;
        s.softwareLength = c.ParamWord(0);
        s.softwareImage.clear();
        return reply();
    case 0x74: { // Download Software Segment: P0-P1 the segment, 128 bytes; in order only
        const u16 segment = c.ParamWord(0);
        // The only segment accepted is the one that continues the image: with 256 bytes received
        // it is number 2. A repeated or skipped segment is refused and leaves the image unchanged.
        if (segment != s.softwareImage.size() / kSoftwareSegmentSize || c.DataCount() < kSoftwareSegmentSize)
            return error(Err::kInvalidParameter);
        Bytes bytes = c.Slice(0, kSoftwareSegmentSize);
        s.softwareImage.insert(s.softwareImage.end(), bytes.begin(), bytes.end());
        ++s.softwareSegments;
        return reply();
    }
    case 0x75: s.softwareFinalized = true; return reply();
    // Until End Download Mode, only this node accepts the loader commands 0x09 and 0x0A in
    // NodeReply.
    case 0x76: s.downloadModeNode = c.P(1); return reply();
    case 0x77: { // End Download Mode; a controller that burnt new firmware then restarts healthy
        // Remember the node before leaving the mode, as it is still needed to find the controller
        // that restarts.
        const u8 node = s.downloadModeNode;
        s.downloadModeNode = 0;
        Bytes frames = reply();
        if (node >= 1 && node <= kSimSubnetNodes && s.healthyAfterDownload &&
            s.nodes[node].controller.state.download.restartPending) {
            // Clearing the mark gives one healthy notice per burn. The notice is appended to the
            // reply itself, so it goes out in the same answer and does not depend on the
            // notification mask.
            s.nodes[node].controller.state.download.restartPending = false;
            Bytes healthy = Frame(kNotification, 0x01, node, {});
            frames.insert(frames.end(), healthy.begin(), healthy.end());
        }
        return frames;
    }
    case 0x7B: s.inactiveIdScanning = c.P(0) != 0; return reply();
    case 0x80: s.configDownload.clear(); return reply();
    case 0x81: { // Download Configuration Segment: the block number comes back in MONTH and DAY
        u16 block = c.ParamWord(0);
        if (block >= kMaxConfigBlocks) return error(Err::kInvalidParameter);
        std::size_t at = std::size_t(block) * kSimConfigBlockSize;
        // Blocks may come in any order: the buffer grows to the block's end, and a gap reads as 0
        // until it is filled. The limit on the block number above bounds this growth.
        if (s.configDownload.size() < at + kSimConfigBlockSize)
            s.configDownload.resize(at + kSimConfigBlockSize);
        for (std::size_t i = 0; i < kSimConfigBlockSize; ++i)
            s.configDownload[at + i] = c.Data(i);
        return reply({}, c.P(0), c.P(1));
    }
    // Downloaded blocks become readable through 0x83 only here; until then reads return the old
    // image.
    case 0x82: s.configImage = s.configDownload; return reply();
    case 0x83: { // Get Configuration Segment
        // Builds the reply for one block with its number in the month and day places, high byte
        // first, or nothing if the image does not hold the whole block.
        auto segment = [&](u16 block) -> std::optional<Bytes> {
            std::size_t at = std::size_t(block) * kSimConfigBlockSize;
            if (at + kSimConfigBlockSize > s.configImage.size()) return std::nullopt;
            return reply(Bytes(s.configImage.begin() + long(at),
                               s.configImage.begin() + long(at + kSimConfigBlockSize)),
                         u8(block >> 8), u8(block));
        };
        const u16 block = c.ParamWord(0);
        std::optional<Bytes> answer = segment(block);
        if (!answer) return error(Err::kInvalidParameter);
        if (s.configStaleReplyFirst) {
            // Puts a valid reply for a neighbouring block in front of the right one: block 4
            // before block 5, block 1 before block 0. The client can tell them apart only by the
            // block number. If the neighbour does not exist, the right reply goes alone.
            if (std::optional<Bytes> stale = segment(block == 0 ? 1 : u16(block - 1)))
                answer->insert(answer->begin(), stale->begin(), stale->end());
        }
        return answer;
    }
    case 0x85: s.hostBusStarted = true; return reply();
    // Acknowledged only: Initialize All Controllers, Reset, Start Subnet, Reinitialize Subnet, Set
    // IP Address, Clear Pending Responses, Test Opcode.
    case 0x61:
    case 0x62:
    case 0x70:
    case 0x72:
    case 0x78:
    case 0x79:
    case 0x84: return reply();
    default: return error(Err::kInvalidOpcode);
    }
}

// Node commands in their network form. Those the direct protocol also has run on the node's
// controller brain, whose reply data the network reply carries unchanged; the rest work on the
// node's own network-side state.
std::optional<std::vector<u8>> SimGateway::NodeReply(const std::vector<u8>& command, SimSubnetNode& node) {
    const Command c(command);
    const u8 opcode = c.Opcode();
    const u8 address = c.Destination();
    SimControllerState& s = node.controller.state;
    auto reply = [&](const Bytes& data = {}, std::optional<u8> month = {}) {
        return Frame(kResponse, opcode, address, data, month);
    };
    auto error = [&](u8 code) { return Frame(kError, opcode, address, {code}); };
    // Runs a direct command on the node's controller and turns the answer into a network frame by
    // cutting the five leading bytes and the end byte. A direct error becomes a network error with
    // the same code, or 0 if it carries none. When the controller stays silent, so does the
    // gateway.
    auto direct = [&](u8 directOpcode, const Bytes& data = {}) -> std::optional<Bytes> {
        std::optional<Bytes> answer = node.controller.Answer(ZelFrameOf(directOpcode, data));
        if (!answer) return std::nullopt;
        const Bytes& frame = *answer;
        Bytes replyData(frame.begin() + 5, frame.end() - 1);
        if (frame[4] == kDirectError) return error(replyData.empty() ? 0 : replyData[0]);
        return reply(replyData);
    };
    auto withTimeout = [&](Bytes data) {
        data.push_back(c.P(0));
        data.push_back(c.P(1));
        return data;
    };
    // The high and low bytes of start and length, as they stand in P2 to P5. Commands that do not
    // use them this way ignore the value.
    const Bytes startAndLength{c.P(2), c.P(3), c.P(4), c.P(5)};

    switch (opcode) {
    case 0x30: return reply(TextBytes(node.name));
    case 0x31: return reply({node.status});
    case 0x33: return direct(0x37);
    case 0x35: return reply(Bytes(node.macroLengths.begin(), node.macroLengths.end()));
    case 0x36: { // Get Macro: the body as long as it was set, the macro number in MONTH
        u8 m = c.P(0);
        if (!IsMacro(m)) return error(Err::kInvalidParameter);
        const auto& body = s.macros[m - 1];
        // Only the stored length is returned, not the whole array, whose remainder is zeros.
        return reply(Bytes(body.begin(), body.begin() + node.macroLengths[m - 1]), m);
    }
    case 0x38: return direct(0x38);
    case 0x39: { // Get Triggers: eight slots of one unused byte and the 15-byte record
        Bytes slots;
        for (const auto& record : s.triggers) {
            // The leading byte makes each slot one byte longer than its record; Set Trigger skips
            // the same byte on the way in.
            slots.push_back(0x00);
            slots.insert(slots.end(), record.begin(), record.end());
        }
        return reply(slots);
    }
    case 0x3A: {
        u8 t = c.P(0);
        if (!IsTrigger(t)) return error(Err::kInvalidParameter);
        Bytes slot{0x00};
        slot.insert(slot.end(), s.triggers[t - 1].begin(), s.triggers[t - 1].end());
        return reply(slot, t);
    }
    case 0x3B: return direct(0x11);
    case 0x3C: return direct(0x12);
    case 0x3D: {
        u8 m = c.P(0);
        if (!IsMacro(m)) return error(Err::kInvalidParameter);
        return reply(TextBytes(node.macroNames[m - 1]), m);
    }
    case 0x40: node.name = c.Text(c.P(5)); return reply();
    case 0x43: return direct(0x36, c.Slice(0, c.P(5)));
    case 0x46: { // Set Macro: P0 the macro, P5 the body's length
        u8 m = c.P(0);
        std::size_t length = c.P(5);
        // The length is checked against both the body array and the data received, so a refused
        // command leaves the old macro in place.
        if (!IsMacro(m) || length > kSimMacroBodySize || length > c.DataCount())
            return error(Err::kInvalidParameter);
        auto& body = s.macros[m - 1];
        // Clear the whole body first, or the end of a longer old macro would remain behind a
        // shorter new one.
        body.fill(0);
        for (std::size_t i = 0; i < length; ++i)
            body[i] = c.Data(i);
        node.macroLengths[m - 1] = u8(length);
        return reply();
    }
    case 0x49: { // Set Trigger: one unused byte, then the record
        u8 t = c.P(0);
        if (!IsTrigger(t)) return error(Err::kInvalidParameter);
        // Data index 0 is the unused byte, so record byte i comes from index 1 + i.
        for (std::size_t i = 0; i < s.triggers[t - 1].size(); ++i)
            s.triggers[t - 1][i] = c.Data(1 + i);
        return reply();
    }
    case 0x4C: return direct(0x10, {c.Data(1), c.Data(3)}); // the low bytes of mask and values
    case 0x4D: {
        u8 m = c.P(0);
        if (!IsMacro(m)) return error(Err::kInvalidParameter);
        node.macroNames[m - 1] = c.Text(c.P(5));
        return reply();
    }
    case 0x4E: return direct(0x51, c.Slice(0, 7));
    case 0x54: return direct(0x35);
    case 0x55:
        if (!IsMacro(c.P(0))) return error(Err::kInvalidParameter);
        ClearMacro(node, c.P(0));
        return reply();
    case 0x56:
        for (u8 m = 1; m <= kSimMacroCount; ++m)
            ClearMacro(node, m);
        return reply();
    case 0x57:
        if (!IsTrigger(c.P(0))) return error(Err::kInvalidParameter);
        s.triggers[c.P(0) - 1].fill(0);
        return reply();
    case 0x58:
        for (auto& record : s.triggers)
            record.fill(0);
        return reply();
    case 0x7C: return direct(0x21, {c.P(3), c.P(5)}); // P2-P3 the first register, P4-P5 the count
    // The direct command takes a register count, which is fixed at 1 here because only one data
    // byte is passed on.
    case 0x7D: return direct(0x20, {c.P(3), 0x01, c.Data(0)});
    case 0xC0: return direct(0xC0, c.Slice(0, c.P(5)));
    case 0xC1: return direct(0xC1);
    case 0x0C: return direct(0x72, {c.P(0)});

    // Tags: P0-P1 the timeout, P2-P3 the start, P4-P5 the length; the direct commands put the
    // timeout after start and length.
    case 0x04: {
        // Gives start, length, timeout and then the single data byte, which is the order the
        // direct command expects.
        Bytes data = withTimeout(startAndLength);
        data.push_back(c.Data(0));
        return direct(0x04, data);
    }
    case 0x05: return direct(0x05, withTimeout(startAndLength));
    case 0x06: {
        Bytes data = withTimeout(startAndLength);
        // P4-P5 serve both as the length in the direct command and as the number of data bytes
        // taken from the frame, so the pad byte stays out.
        Bytes bytes = c.Slice(0, c.ParamWord(4));
        data.insert(data.end(), bytes.begin(), bytes.end());
        return direct(0x06, data);
    }
    case 0x03: return direct(0x29, withTimeout({c.P(3), c.P(5)})); // Tag Get Block Status, blocks 0..255
    case 0x07: return direct(0x07, withTimeout({}));
    case 0x08: return direct(0x08, withTimeout({}));
    case 0x0E: return direct(0x0E, withTimeout({c.P(2), c.P(3), c.P(4), c.P(5)}));
    case 0x0D:
    case 0x0F: { // Continuous Read: P1 the delay; length 0 stops
        // Both opcodes become the direct command 0x0D. The delay is one byte here, so P1 is
        // appended alone instead of the two-byte timeout.
        Bytes data = startAndLength;
        data.push_back(c.P(1));
        return direct(0x0D, data);
    }

    // Download Software and Finalize Download reach the controller's loader only while the gateway
    // is in download mode for the node: P2-P3 the block byte, P4-P5 the count; P0-P1 the value.
    case 0x09:
    case 0x0A: {
        if (m_state.downloadModeNode != address) return error(Err::kInactiveControllerId);
        if (opcode == 0x0A) return direct(0xA2, {c.P(0), c.P(1)});
        // The direct download frame begins with the controller type, which the network form does
        // not carry, so it is taken from the node's configuration. The block byte and the payload
        // follow, as SimControllerBrain::DownloadReply reads them.
        Bytes payload{s.config[SimConfig::kControllerType], c.P(3)};
        Bytes bytes = c.Slice(0, c.ParamWord(4));
        payload.insert(payload.end(), bytes.begin(), bytes.end());
        return direct(0xA0, payload);
    }

    // Acknowledged only: Command Idle, Initialize Controller, Reset RC632, Clear Pending Responses,
    // Save and Restore Registers.
    case 0x00:
    case 0x53:
    case 0x59:
    case 0x79:
    case 0x7E:
    case 0x7F: return reply();
    default: return FieldReply(command, node);
    }
}

// A passthrough carries a whole direct frame of P5 bytes; the node's controller answers it and
// each of its direct reply frames (one per tag and the statistics for a multi-tag command) travels
// back as the data of a 0x7A response.
std::optional<std::vector<u8>> SimGateway::PassthroughReply(const std::vector<u8>& command,
                                                            SimSubnetNode& node) {
    const Command c(command);
    const u8 address = c.Destination();
    const std::size_t k = c.P(5);
    Bytes inner = c.Slice(0, k);
    // The size tests come first, so the indexing after them stays within the frame. The inner
    // length word leaves out five bytes: 02 02 00 01, an opcode and 03 is the shortest frame, with
    // 1 + 5 = 6.
    bool wellFormed = k >= 6 && inner.size() == k && inner[0] == 0x02 && inner[1] == 0x02 &&
                      (std::size_t(inner[2]) << 8 | inner[3]) + 5 == k && inner[k - 1] == 0x03;
    if (!wellFormed) return Frame(kError, kPassthrough, address, {Err::kCommandMalformed});
    Bytes all;
    // Each answer is a copy, so its end byte can be removed without touching anything else. Every
    // direct frame gets a network frame of its own, and all of them are returned joined together
    // in order.
    for (Bytes answer : node.controller.Replies(inner)) {
        if (!m_passthroughEndByte) answer.pop_back();
        const Bytes reply = Frame(kResponse, kPassthrough, address, answer);
        all.insert(all.end(), reply.begin(), reply.end());
    }
    // No direct answer means no network answer, so the client sees the controller's silence as a
    // timeout.
    if (all.empty()) return std::nullopt;
    return all;
}
