#include "tests/support/sim_controller.h"

#include "tests/support/sim_command_data.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

using namespace SimWire;

constexpr u8 kStart = 0x02;
constexpr u8 kEnd = 0x03;

constexpr int kPollMs = 20;
// A reply that nobody reads (no port open on the slave) is dropped after this long, so the
// simulator never blocks its own shutdown.
constexpr auto kWriteLimit = std::chrono::seconds(2);

} // namespace

SimControllerState::SimControllerState() {
    // A type-2 controller, software 2.2.D.5, RS232/USB at 115200 baud.
    config = {0x00, 0x00, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00,
              0x44, 0x00, 0x00, 0x00, 0x02, 0x02, 0x02, 'D',  0x05};
    mfrId = {0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78};
    for (std::size_t r = 0; r < registers.size(); ++r)
        registers[r] = u8(r ^ 0xA5); // also what Restore Default Registers Values puts back
    // 250 mW, FCC, EPC Class1 Gen2, Q 4, modulation 2, session 1 on channel 5, hopping.
    uhf = {0x00, 0xFA, 0x02, 0x03, 0x04, 0x02, 0x00, 0x51, 0x01};
    SimTag first{{0xE0, 0x04, 0x01, 0x00, 0x12, 0x34, 0x56, 0x78}, std::vector<u8>(256)};
    for (std::size_t i = 0; i < first.memory.size(); ++i)
        first.memory[i] = u8(i);
    SimTag second{{0xE0, 0x04, 0x01, 0x00, 0x87, 0x65, 0x43, 0x21}, std::vector<u8>(256, 0x00)};
    tags = {first, second};
    const std::vector<u8> profinetStart = {0x00, 0x40, 0x00, 0x40, 0x02, 0x01, 192, 168, 1,
                                           20,   255,  255,  255,  0,    192,  168, 1,   1};
    std::copy(profinetStart.begin(), profinetStart.end(), profinet.begin());
    const std::string station = "plc-one", network = "Profinet IO";
    std::copy(station.begin(), station.end(), profinet.begin() + 18);
    std::copy(network.begin(), network.end(), profinet.begin() + 50);
    const std::vector<u8> mac = {0x00, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
    std::copy(mac.begin(), mac.end(), profinet.begin() + 82);
}

bool OpenSimPty(SimPty& pty) {
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    char name[256] = {};
    termios raw{};
    if (ptsname_r(master, name, sizeof name) != 0 || tcgetattr(slave, &raw) != 0) {
        close(master);
        close(slave);
        return false;
    }
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    // The simulator keeps a slave descriptor of its own: without one the master reports a hang-up
    // whenever the program has the port closed, and the line settings would not persist.
    pty.master = master;
    pty.slave = slave;
    pty.slavePath = name;
    return true;
}

void CloseSimPty(SimPty& pty) {
    if (pty.slave >= 0) close(pty.slave);
    if (pty.master >= 0) close(pty.master);
    pty.slave = -1;
    pty.master = -1;
}

void WriteAllWithin(int fd, const u8* bytes, std::size_t count, const std::atomic<bool>& stop, bool socket) {
    if (fd < 0) return;
    auto deadline = std::chrono::steady_clock::now() + kWriteLimit;
    std::size_t done = 0;
    while (done < count && !stop && std::chrono::steady_clock::now() < deadline) {
        ssize_t wrote = socket ? send(fd, bytes + done, count - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                               : write(fd, bytes + done, count - done);
        if (wrote > 0) {
            done += std::size_t(wrote);
        } else if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd writable{fd, POLLOUT, 0};
            poll(&writable, 1, 10);
        } else {
            break;
        }
    }
}

SimController::SimController() {
    if (OpenSimPty(m_pty)) m_thread = std::thread(&SimController::Run, this);
}

SimController::~SimController() {
    Stop();
    if (m_thread.joinable()) m_thread.join();
    EndStream();
    CloseSimPty(m_pty);
}

SimControllerState SimController::State() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_brain.state;
}

void SimController::Update(const std::function<void(SimControllerState&)>& change) {
    std::lock_guard<std::mutex> lock(m_lock);
    change(m_brain.state);
}

void SimController::AnswerWithError(u8 opcode, u8 code) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_brain.errorAnswers[opcode] = code;
}

void SimController::AnswerWith(u8 opcode, const std::vector<u8>& data) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_brain.cannedAnswers[opcode] = data;
}

void SimController::ClearAnswers() {
    std::lock_guard<std::mutex> lock(m_lock);
    m_brain.errorAnswers.clear();
    m_brain.cannedAnswers.clear();
}

void SimController::ReplyToReset(bool on) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_brain.replyToReset = on;
}

void SimController::SendNoise(const std::vector<u8>& bytes) {
    WriteMaster(bytes.data(), bytes.size());
}

void SimController::SendRaw(const std::vector<u8>& bytes) {
    WriteMaster(bytes.data(), bytes.size());
}

void SimController::Run() {
    u8 chunk[4096];
    while (!Stopping()) {
        pollfd readable{m_pty.master, POLLIN, 0};
        int ready = poll(&readable, 1, kPollMs);
        if (ready <= 0) continue;
        if (!(readable.revents & POLLIN)) {
            Pause(kPollMs); // a hang-up repeats at once; do not spin on it
            continue;
        }
        ssize_t got = read(m_pty.master, chunk, sizeof chunk);
        if (got > 0) {
            Feed(chunk, std::size_t(got));
            RecordTaken(std::size_t(got));
        } else if (got < 0 && errno != EAGAIN && errno != EINTR) {
            Pause(kPollMs);
        }
    }
}

// The framing rules of the direct protocol: two start bytes, a LEN of 1..2119, LEN bytes, the end
// byte. A byte that breaks them discards the frame so far, itself included.
void SimController::Feed(const u8* bytes, std::size_t count) {
    std::vector<u8>& frame = m_parser.frame;
    auto reject = [&] {
        RecordDiscarded(frame.size());
        frame.clear();
    };
    for (std::size_t i = 0; i < count && !Stopping(); ++i) {
        frame.push_back(bytes[i]);
        std::size_t size = frame.size();
        if (size <= 2) {
            if (bytes[i] != kStart) reject();
        } else if (size == 4) {
            u32 len = u32(frame[2]) << 8 | frame[3];
            if (len < 1 || len > kMaxLen)
                reject();
            else
                m_parser.expected = len + 5;
        } else if (size > 4 && size == m_parser.expected) {
            if (bytes[i] != kEnd) {
                reject();
                continue;
            }
            std::vector<u8> command;
            command.swap(frame);
            Answer(command);
        }
    }
}

void SimController::Answer(const std::vector<u8>& command) {
    std::optional<std::pair<std::vector<std::vector<u8>>, int>> preface;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (auto it = m_prefaces.find(command.size() > 4 ? command[4] : 0); it != m_prefaces.end()) {
            preface = std::move(it->second);
            m_prefaces.erase(it);
        }
    }
    if (preface) {
        for (const auto& frame : preface->first)
            WriteMaster(frame.data(), frame.size());
        Pause(preface->second);
    }
    Respond(
        command,
        [&]() -> std::optional<std::vector<u8>> {
            std::vector<std::vector<u8>> frames;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                frames = m_brain.Replies(command);
            }
            if (frames.empty()) return std::nullopt;
            // The replies to one command leave together, as a controller sends them back to back.
            std::vector<u8> all;
            for (const auto& frame : frames)
                all.insert(all.end(), frame.begin(), frame.end());
            return all;
        },
        [this](const u8* bytes, std::size_t count) { WriteMaster(bytes, count); });
    StartStream();
}

void SimController::WriteMaster(const u8* bytes, std::size_t count) {
    if (m_pty.master < 0) return;
    std::lock_guard<std::mutex> lock(m_writeLock);
    RecordWrite(bytes, count);
    WriteAllWithin(m_pty.master, bytes, count, StopFlag(), false);
}

std::optional<std::vector<u8>> SimControllerBrain::Answer(const std::vector<u8>& command) {
    if (command.size() < 6) return ErrorFrame(kErrorGeneralSyntax);
    const u8 opcode = command[4];
    if (auto error = errorAnswers.find(opcode); error != errorAnswers.end()) return ErrorFrame(error->second);
    if (auto canned = cannedAnswers.find(opcode); canned != cannedAnswers.end())
        return ZelFrameOf(opcode, canned->second);
    return ReplyTo(command);
}

// Answers as a controller does: the command's opcode with the reply data, or an error reply.
std::optional<std::vector<u8>> SimControllerBrain::ReplyTo(const std::vector<u8>& command) {
    const u8 opcode = command[4];
    const CommandData data(command);
    SimControllerState& s = state;
    auto reply = [opcode](const std::vector<u8>& bytes = {}) { return ZelFrameOf(opcode, bytes); };
    auto tag = [&s]() -> SimTag* {
        if (s.tagInField < 0 || std::size_t(s.tagInField) >= s.tags.size()) return nullptr;
        return &s.tags[std::size_t(s.tagInField)];
    };
    // The range lies in the tag's memory, and its bytes after the prefix fit one reply frame.
    auto inMemory = [](const SimTag& t, std::size_t start, std::size_t length, std::size_t prefix = 0) {
        return start + length <= t.memory.size() && prefix + length <= kMaxReplyData;
    };

    switch (opcode) {
    case 0x35: // Reset Controller
        ++s.resetCount;
        s.continuousRead = false;
        if (!replyToReset) return std::nullopt;
        return reply();

    case 0x36: // Set Controller Configuration
        if (data.Count() != s.config.size()) return ErrorFrame(kErrorGeneralSyntax);
        for (std::size_t i = 0; i < s.config.size(); ++i)
            s.config[i] = data.At(i);
        return reply();

    case 0x37: // Get Controller Configuration
        return reply(std::vector<u8>(s.config.begin(), s.config.end()));

    case 0x38: { // Get Controller Info
        std::vector<u8> info{s.config[SimConfig::kControllerType]};
        for (std::size_t i = 0; i < 4; ++i)
            info.push_back(s.config[SimConfig::kVersion + i]);
        info.push_back(0);
        PutWord(info, s.firmwareCrc);
        info.insert(info.end(), {s.loaderVersion[0], s.loaderVersion[1]});
        info.insert(info.end(), {s.ethernetModule[0], s.ethernetModule[1], s.ethernetModule[2]});
        info.push_back(s.longMfrId);
        info.insert(info.end(), s.mfrId.begin(), s.mfrId.end());
        info.insert(info.end(), {0, 0, s.infoExtraByte});
        return reply(info);
    }

    case 0x70: { // Set Macro, Delete Macro, Delete All Macros
        if (data.Count() < 4) return ErrorFrame(kErrorGeneralSyntax);
        u8 macro = data.At(0);
        bool withBody = data.At(3) == 0xFE;
        if (macro > kSimMacroCount || (macro == 0 && withBody)) return ErrorFrame(kErrorCommandParameter);
        for (int m = 1; m <= kSimMacroCount; ++m) {
            if (macro != 0 && m != macro) continue;
            auto& body = s.macros[std::size_t(m - 1)];
            body.fill(0);
            if (withBody)
                for (std::size_t i = 0; i < body.size(); ++i)
                    body[i] = data.At(4 + i);
        }
        return reply();
    }

    case 0x71: { // Get Macro
        u8 macro = data.At(0);
        if (macro < 1 || macro > kSimMacroCount) return ErrorFrame(kErrorCommandParameter);
        const auto& body = s.macros[std::size_t(macro - 1)];
        return reply(std::vector<u8>(body.begin(), body.end()));
    }

    case 0x72: { // Execute Macro; 0 halts the running one
        u8 macro = data.At(0);
        if (data.Count() < 1 || macro > kSimMacroCount) return ErrorFrame(kErrorCommandParameter);
        s.lastExecutedMacro = macro;
        return reply();
    }

    case 0x56: { // Set Trigger, Disable Trigger, Disable All Triggers
        if (data.Count() < 16) return ErrorFrame(kErrorGeneralSyntax);
        u8 trigger = data.At(0);
        if (trigger > kSimTriggerCount) return ErrorFrame(kErrorCommandParameter);
        for (int t = 1; t <= kSimTriggerCount; ++t) {
            if (trigger != 0 && t != trigger) continue;
            auto& record = s.triggers[std::size_t(t - 1)];
            for (std::size_t i = 0; i < record.size(); ++i)
                record[i] = trigger == 0 ? 0 : data.At(1 + i);
        }
        return reply();
    }

    case 0x57: { // Get Trigger
        u8 trigger = data.At(0);
        if (trigger < 1 || trigger > kSimTriggerCount) return ErrorFrame(kErrorCommandParameter);
        const auto& record = s.triggers[std::size_t(trigger - 1)];
        return reply(std::vector<u8>(record.begin(), record.end()));
    }

    case 0x10: { // Set Controller Outputs; mask 0x80 sets the UHF power
        if (data.Count() < 2) return ErrorFrame(kErrorGeneralSyntax);
        u8 mask = data.At(0);
        u8 value = data.At(1);
        if (mask == 0x80) {
            u16 power = u16(value * 500 / 255);
            s.uhf[0] = u8(power >> 8);
            s.uhf[1] = u8(power);
        } else {
            s.outputs = u8((s.outputs & ~mask) | (value & mask));
        }
        return reply();
    }

    case 0x11: // Get Controller Inputs
        return reply({s.inputs});

    case 0x12: // Get Controller Outputs
        return reply({s.outputs});

    case 0x20: // Set Registers: address, count 1, value
        if (data.Count() < 3) return ErrorFrame(kErrorGeneralSyntax);
        s.registers[data.At(0)] = data.At(2);
        return reply();

    case 0xDD: // Restore Default Registers Values
        for (std::size_t r = 0; r < s.registers.size(); ++r)
            s.registers[r] = u8(r ^ 0xA5);
        ++s.registerRestores;
        return reply();
    case 0xDC: // Save Register Values
        s.savedRegisters = s.registers;
        ++s.registerSaves;
        return reply();

    case 0x21: { // Get Registers: first address, count
        if (data.Count() < 2) return ErrorFrame(kErrorGeneralSyntax);
        std::size_t first = data.At(0);
        std::size_t count = std::min<std::size_t>(data.At(1), s.registers.size() - first);
        return reply(
            std::vector<u8>(s.registers.begin() + long(first), s.registers.begin() + long(first + count)));
    }

    case 0x51: // Set Controller Time
        if (data.Count() < s.clock.size()) return ErrorFrame(kErrorGeneralSyntax);
        for (std::size_t i = 0; i < s.clock.size(); ++i)
            s.clock[i] = data.At(i);
        ++s.clockSets;
        return reply();

    case 0x5A: // Set Devicenet Info: MAC ID, baud index
        if (data.Count() != s.devicenet.size()) return ErrorFrame(kErrorGeneralSyntax);
        s.devicenet = {data.At(0), data.At(1)};
        return reply();

    case 0x5B: // Get Devicenet Info
        return reply(std::vector<u8>(s.devicenet.begin(), s.devicenet.end()));

    case 0x5C: // Set Profibus Info: station, input size, output size
        if (data.Count() != s.profibus.size()) return ErrorFrame(kErrorGeneralSyntax);
        s.profibus = {data.At(0), data.At(1), data.At(2)};
        return reply();

    case 0x5D: // Get Profibus Info
        return reply(std::vector<u8>(s.profibus.begin(), s.profibus.end()));

    case 0x6E: // Get Profinet Info
        return reply(std::vector<u8>(s.profinet.begin(), s.profinet.end()));

    case 0x6F: // Set Profinet Info: everything up to the station name
        if (data.Count() != 50) return ErrorFrame(kErrorGeneralSyntax);
        for (std::size_t i = 0; i < 50; ++i)
            s.profinet[i] = data.At(i);
        return reply();

    case 0xC2: // Tag Read EPC
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        return reply(tag()->id);

    case 0xC3: // Tag Write EPC: the EPC, then the timeout
        if (data.Count() != 14) return ErrorFrame(kErrorGeneralSyntax);
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        tag()->id = data.Slice(0, 12);
        return reply();

    case 0xC0: // Set UHF Config
        if (data.Count() < s.uhf.size()) return ErrorFrame(kErrorGeneralSyntax);
        for (std::size_t i = 0; i < s.uhf.size(); ++i)
            s.uhf[i] = data.At(i);
        return reply();

    case 0xC1: // Get UHF Config
        return reply(std::vector<u8>(s.uhf.begin(), s.uhf.end()));

    case 0x0D: // Start/Stop Continuous Read Mode: start, length, delay; length 0 stops
        s.continuousRead = data.Word(2) != 0;
        return reply();

    case 0x07: // Tag Read ID
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        return reply(tag()->id);

    case 0x08: // Tag Search
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        return reply();

    case 0x05: { // Tag Read: start, length, timeout
        if (data.Count() < 6) return ErrorFrame(kErrorGeneralSyntax);
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        std::size_t start = data.Word(0), length = data.Word(2);
        if (!inMemory(*tag(), start, length)) return ErrorFrame(kErrorImproperTagMemoryAccess);
        auto from = tag()->memory.begin() + long(start);
        return reply(std::vector<u8>(from, from + long(length)));
    }

    case 0x06: { // Tag Write: start, length, timeout, the bytes
        if (data.Count() < 6 || data.Count() != 6 + std::size_t(data.Word(2)))
            return ErrorFrame(kErrorGeneralSyntax);
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        std::size_t start = data.Word(0), length = data.Word(2);
        if (!inMemory(*tag(), start, length)) return ErrorFrame(kErrorImproperTagMemoryAccess);
        for (std::size_t i = 0; i < length; ++i)
            tag()->memory[start + i] = data.At(6 + i);
        return reply();
    }

    case 0x04: { // Tag Fill: start, length, timeout, fill byte
        if (data.Count() < 7) return ErrorFrame(kErrorGeneralSyntax);
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        std::size_t start = data.Word(0), length = data.Word(2);
        if (!inMemory(*tag(), start, length)) return ErrorFrame(kErrorImproperTagMemoryAccess);
        std::fill_n(tag()->memory.begin() + long(start), length, data.At(6));
        return reply();
    }

    case 0x29: { // Tag Get Block Status: start block, block count (a byte each), timeout
        if (data.Count() < 4) return ErrorFrame(kErrorGeneralSyntax);
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        std::size_t first = data.At(0), count = data.At(1);
        if ((first + count) * kSimBlockSize > tag()->memory.size())
            return ErrorFrame(kErrorImproperTagMemoryAccess);
        std::vector<u8> status;
        for (std::size_t b = first; b < first + count; ++b)
            status.push_back(b < tag()->lockedBlocks.size() ? tag()->lockedBlocks[b] : 0x00);
        return reply(status);
    }

    case 0x0E: { // Tag Read ID and Data: the ID, then the bytes of start and length
        if (!tag()) return ErrorFrame(s.noTagErrorCode);
        std::vector<u8> bytes = tag()->id;
        if (data.Count() >= 4) {
            std::size_t start = data.Word(0), length = data.Word(2);
            if (!inMemory(*tag(), start, length, bytes.size()))
                return ErrorFrame(kErrorImproperTagMemoryAccess);
            bytes.insert(bytes.end(), tag()->memory.begin() + long(start),
                         tag()->memory.begin() + long(start + length));
        }
        return reply(bytes);
    }

    case 0x94:   // Tag Fill Data by ID or EPC: 00 00, start, length, timeout, ID, fill byte
    case 0x95:   // Tag Read Data by ID or EPC: 00 00, start, length, timeout, ID
    case 0x96: { // Tag Write Data by ID or EPC: 00 00, start, length, timeout, ID, the bytes
        if (data.Count() < 16) return ErrorFrame(kErrorGeneralSyntax);
        SimTag* addressed = nullptr;
        for (SimTag& t : s.tags)
            if (data.Slice(8, t.id.size()) == t.id) addressed = &t;
        if (!addressed) return ErrorFrame(s.noTagErrorCode);
        const std::size_t start = data.Word(2), length = data.Word(4), after = 8 + addressed->id.size();
        if (!inMemory(*addressed, start, length)) return ErrorFrame(kErrorImproperTagMemoryAccess);
        auto from = addressed->memory.begin() + long(start);
        if (opcode == 0x95) return reply(std::vector<u8>(from, from + long(length)));
        if (opcode == 0x94) {
            std::fill_n(from, length, data.At(after));
        } else {
            if (data.Count() != after + length) return ErrorFrame(kErrorGeneralSyntax);
            for (std::size_t i = 0; i < length; ++i)
                from[long(i)] = data.At(after + i);
        }
        return reply();
    }

    case 0x8D: // Multi-tag continuous read: AFI, mode, start, length, delay; length 0 stops
        s.continuousRead = data.Word(4) != 0;
        return reply();
    case 0x8E: // The same with IDs, then the starting byte
        s.continuousRead = data.At(7) != 0;
        return reply();

    case 0xA0: // Download Software
    case 0xA2: // Finalize Download
        return DownloadReply(command);

    default: return ReplyToService(command);
    }
}
