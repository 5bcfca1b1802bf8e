// The simulated controller's field of tags: the multi-tag commands, answered with one reply per
// tag and the inventory statistics, the EPC inventory of a UHF field, tags that leave during a
// command, and the single-tag commands of the multi-tag pages.
#include "tests/support/sim_controller.h"

#include <algorithm>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kErrorOpcode = 0xFF;
constexpr u8 kTagLeftOpcode = 0x8F;
constexpr u8 kErrorUnsupportedCommand = 0x77;
constexpr u8 kErrorImproperTagMemoryAccess = 0x69;
constexpr u8 kErrorTagReportedError = 0x6B; // the tag refuses: its EAS bit or AFI is locked
constexpr u8 kInfoFlags = 0x07;             // DSFID, AFI and memory size follow
constexpr std::size_t kHfIdLength = 8;
constexpr std::size_t kEpcLength = 12;
constexpr std::size_t kMemorySize = 256;
constexpr std::size_t kMaxReplyData = 2118;

u8 At(const Bytes& frame, std::size_t i) {
    return 5 + i + 1 < frame.size() ? frame[5 + i] : 0;
}
u16 WordAt(const Bytes& frame, std::size_t i) {
    return u16(At(frame, i) << 8 | At(frame, i + 1));
}
Bytes SliceAt(const Bytes& frame, std::size_t from, std::size_t count) {
    Bytes bytes;
    for (std::size_t i = from; i < from + count && 5 + i + 1 < frame.size(); ++i)
        bytes.push_back(frame[5 + i]);
    return bytes;
}

// Bytes first..first + count - 1 of the memory, none of them in a locked block.
bool IsWritable(const SimTag& tag, std::size_t first, std::size_t count) {
    if (first + count > tag.memory.size()) return false;
    for (std::size_t at = first; at < first + count; ++at)
        if (tag.IsBlockLocked(at / kSimBlockSize)) return false;
    return true;
}

// Get Info: the ID in its 8 places, a response flag byte, the information flags, DSFID, AFI, and the
// memory as block count - 1 and block size - 1.
Bytes InfoOf(const SimTag& tag) {
    Bytes info = tag.id;
    info.resize(kHfIdLength, 0x00);
    const std::size_t blocks = std::clamp<std::size_t>(tag.memory.size() / kSimBlockSize, 1, 256);
    info.insert(info.end(), {0x00, kInfoFlags, tag.dsfid, tag.afi, u8(blocks - 1), u8(kSimBlockSize - 1)});
    return info;
}

// The tag a single-tag command names: with the ID flag the tag in the field whose first 8 ID bytes
// are the command's, else the tag in the field.
SimTag* NamedTag(SimControllerState& s, bool byId, const Bytes& id) {
    if (!byId) {
        if (s.tagInField < 0 || std::size_t(s.tagInField) >= s.tags.size()) return nullptr;
        return &s.tags[std::size_t(s.tagInField)];
    }
    for (SimTag& tag : s.tags) {
        Bytes first = tag.id;
        first.resize(kHfIdLength, 0x00);
        if (tag.inField && first == id) return &tag;
    }
    return nullptr;
}

} // namespace

std::vector<SimTag> SimTagField(int count, std::size_t idLength) {
    std::vector<SimTag> field;
    for (int n = 0; n < count; ++n) {
        SimTag tag;
        tag.id.assign(idLength, 0x00);
        tag.id[0] = idLength == kEpcLength ? 0x30 : 0xE0; // an EPC header, or the ISO tag prefix
        tag.id[idLength - 2] = u8(n >> 8);
        tag.id[idLength - 1] = u8(n);
        tag.memory.assign(kMemorySize, 0x00);
        tag.memory[0] = u8(n >> 8);
        tag.memory[1] = u8(n);
        field.push_back(tag);
    }
    return field;
}

std::vector<std::vector<u8>> SimControllerBrain::Replies(const std::vector<u8>& command) {
    const bool scripted =
        command.size() >= 6 && (errorAnswers.count(command[4]) || cannedAnswers.count(command[4]));
    if (!scripted)
        if (auto frames = MultitagReplies(command)) return *frames;
    std::optional<Bytes> single = Answer(command);
    if (!single) return {};
    return {*single};
}

// The multi-tag commands select the tags in the field by AFI (0 selects all) up to the tag limit (0
// for none) and act on each; a tag that refuses the action (locked, memory too small) does not
// answer. The statistics count the tags that answered.
std::optional<std::vector<std::vector<u8>>>
SimControllerBrain::MultitagReplies(const std::vector<u8>& command) {
    if (command.size() < 6) return std::nullopt;
    const u8 opcode = command[4];
    const bool epcInventory = opcode == 0xC4;
    switch (opcode) {
    case 0x80:
    case 0x81:
    case 0x82:
    case 0x84:
    case 0x85:
    case 0x86:
    case 0x87:
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7:
    case 0xBA:
    case 0xBB:
    case 0xBD:
    case 0xC4: break;
    default: return std::nullopt;
    }
    SimControllerState& s = state;
    const u8 afi = epcInventory ? 0 : At(command, 0);
    const u8 mode = epcInventory ? 0 : At(command, 1);
    const u8 limit = epcInventory ? 0 : At(command, 2);
    // Blocks, ranges and new values after the selection; the timeout is not simulated.
    const u8 startBlock = At(command, 3);
    const u8 blockCount = At(command, 4);
    const std::size_t start = WordAt(command, 3);
    const std::size_t length = WordAt(command, 5);

    std::vector<Bytes> frames;
    int answered = 0, reads = 0, writes = 0;
    for (SimTag& tag : s.tags) {
        if (!tag.inField || (afi != 0 && tag.afi != afi)) continue;
        if (limit != 0 && answered >= limit) break;
        std::optional<Bytes> data;
        bool write = false;
        auto written = [&] { // the tag took the change and reports its ID
            data = tag.id;
            write = true;
        };
        switch (opcode) {
        case 0x87:
        case 0xC4: data = tag.id; break;
        case 0x80: { // ID, then one status byte per block
            Bytes status = tag.id;
            status.resize(std::max(status.size(), kHfIdLength), 0x00);
            for (std::size_t b = startBlock; b < std::size_t(startBlock) + blockCount; ++b)
                status.push_back(tag.IsBlockLocked(b) ? 0x01 : 0x00);
            data = status;
            break;
        }
        case 0x81:
            if (std::size_t(startBlock + blockCount) * kSimBlockSize > tag.memory.size()) break;
            if (tag.lockedBlocks.size() < std::size_t(startBlock + blockCount))
                tag.lockedBlocks.resize(std::size_t(startBlock + blockCount), 0);
            std::fill_n(tag.lockedBlocks.begin() + startBlock, blockCount, u8(1));
            written();
            break;
        case 0x82:
        case 0x85: {
            if (start + length > tag.memory.size() || tag.id.size() + length > kMaxReplyData) break;
            Bytes bytes = opcode == 0x82 ? tag.id : Bytes{};
            bytes.insert(bytes.end(), tag.memory.begin() + long(start),
                         tag.memory.begin() + long(start + length));
            data = bytes;
            break;
        }
        case 0x84:
            if (!IsWritable(tag, start, length)) break;
            std::fill_n(tag.memory.begin() + long(start), length, At(command, 9));
            written();
            break;
        case 0x86: {
            if (!IsWritable(tag, start, length)) break;
            Bytes bytes = SliceAt(command, 9, length);
            if (bytes.size() != length) break;
            std::copy(bytes.begin(), bytes.end(), tag.memory.begin() + long(start));
            written();
            break;
        }
        case 0xB4:
        case 0xB5:
            if (tag.easLocked) break;
            tag.eas = opcode == 0xB4;
            written();
            break;
        case 0xB6:
            tag.easLocked = true;
            written();
            break;
        case 0xB7:
            if (tag.eas) data = tag.id;
            break;
        case 0xBA:
            if (tag.afiLocked) break;
            tag.afi = At(command, 5);
            written();
            break;
        case 0xBB:
            tag.afiLocked = true;
            written();
            break;
        case 0xBD: data = InfoOf(tag); break;
        }
        if (!data) continue;
        ++answered;
        (write ? writes : reads) += 1;
        frames.push_back(ZelFrameOf(opcode, *data));
        if (tag.leavesDuringCommand) {
            tag.leavesDuringCommand = false;
            tag.inField = false;
            frames.push_back(ZelFrameOf(kTagLeftOpcode, tag.id));
        }
    }

    const u8 count = u8(std::min(answered, 255));
    if (!s.longStatistics) {
        frames.push_back(ZelFrameOf(kErrorOpcode, {count, s.statisticsStatus}));
        return frames;
    }
    // One pass per 16 tags; the figures are plausible rather than measured.
    const u8 passes = u8(1 + answered / 16);
    const u16 elapsedMs = u16(std::min(12 * answered + 5, 0xFFFF));
    frames.push_back(ZelFrameOf(kErrorOpcode, {count, 0x00, mode, limit, u8(elapsedMs >> 8), u8(elapsedMs),
                                               passes, passes, u8(passes + 1), u8(answered / 4), 0x00, 0x00,
                                               count, u8(std::min(reads, 255)), u8(std::min(writes, 255))}));
    return frames;
}

// The single-tag commands of the multi-tag pages and the tag commands a gateway passes through;
// anything else is not supported.
std::optional<std::vector<u8>> SimControllerBrain::FieldReply(const std::vector<u8>& command) {
    const u8 opcode = command.size() >= 6 ? command[4] : 0;
    SimControllerState& s = state;
    switch (opcode) {
    case 0xB3:   // Tag EAS Alarm: timeout, ID flag, ID
    case 0xBC: { // Tag Get Info By ID: timeout, ID flag, ID
        SimTag* tag = NamedTag(s, At(command, 2) != 0, SliceAt(command, 3, kHfIdLength));
        if (!tag || (opcode == 0xB3 && !tag->eas)) return ZelFrameOf(kErrorOpcode, {s.noTagErrorCode});
        return ZelFrameOf(opcode, opcode == 0xBC ? InfoOf(*tag) : Bytes{});
    }
    case 0x94: { // Tag Fill By ID: 00 00, start, length, timeout, ID, fill
        SimTag* tag = NamedTag(s, true, SliceAt(command, 8, kHfIdLength));
        if (!tag) return ZelFrameOf(kErrorOpcode, {s.noTagErrorCode});
        const std::size_t start = WordAt(command, 2);
        const std::size_t length = WordAt(command, 4);
        if (!IsWritable(*tag, start, length))
            return ZelFrameOf(kErrorOpcode, {kErrorImproperTagMemoryAccess});
        std::fill_n(tag->memory.begin() + long(start), length, At(command, 16));
        return ZelFrameOf(opcode);
    }
    case 0xB0:   // Tag Set EAS Bit
    case 0xB1:   // Tag Clear EAS Bit
    case 0xB2:   // Tag Lock EAS Bit
    case 0xB8:   // Tag Write AFI: timeout, ID flag, ID, then the new AFI
    case 0xB9: { // Tag Lock AFI: timeout, ID flag, ID
        SimTag* tag = NamedTag(s, At(command, 2) != 0, SliceAt(command, 3, kHfIdLength));
        if (!tag) return ZelFrameOf(kErrorOpcode, {s.noTagErrorCode});
        const bool locked =
            opcode == 0xB0 || opcode == 0xB1 ? tag->easLocked : opcode == 0xB8 && tag->afiLocked;
        if (locked) return ZelFrameOf(kErrorOpcode, {kErrorTagReportedError});
        if (opcode == 0xB0 || opcode == 0xB1) tag->eas = opcode == 0xB0;
        if (opcode == 0xB2) tag->easLocked = true;
        if (opcode == 0xB8) tag->afi = At(command, 11);
        if (opcode == 0xB9) tag->afiLocked = true;
        return ZelFrameOf(opcode);
    }
    case 0x8D:   // Multitag Continuous Read: AFI, mode, start, length, delay; length 0 stops
    case 0x8E: { // with the ID: AFI, mode, start, length, delay, extra; extra 0 stops
        s.continuousRead = opcode == 0x8D ? WordAt(command, 4) != 0 : At(command, 7) != 0;
        return ZelFrameOf(opcode);
    }
    case 0x5F: // Reset Tag Counter
        return ZelFrameOf(opcode);
    case 0xC2: { // Tag Read EPC
        SimTag* tag = NamedTag(s, false, {});
        if (!tag) return ZelFrameOf(kErrorOpcode, {s.noTagErrorCode});
        return ZelFrameOf(opcode, tag->id);
    }
    case 0xC3: { // Tag Write EPC: the EPC, then the timeout
        SimTag* tag = NamedTag(s, false, {});
        if (!tag) return ZelFrameOf(kErrorOpcode, {s.noTagErrorCode});
        tag->id = SliceAt(command, 0, kEpcLength);
        return ZelFrameOf(opcode);
    }
    default: return ZelFrameOf(kErrorOpcode, {kErrorUnsupportedCommand});
    }
}
