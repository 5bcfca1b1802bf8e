// The tag fields of the controllers on the simulated gateway's subnet, answered through the network
// opcodes: the multi-tag commands (one reply per tag, Tag Left reports and the statistics), the
// EPC commands, tag information and EAS alarms by ID, and the tag memory counters.
#include "tests/support/sim_gateway.h"

#include <algorithm>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kResponse = 0xAA;
constexpr u8 kError = 0xFF;
constexpr u8 kDirectError = 0xFF;
constexpr u8 kDirectTagLeft = 0x8F;
constexpr u8 kTagLeft = 0x9F;
constexpr u8 kStatistics = 0xFF;
constexpr std::size_t kHeaderSize = 14;
constexpr std::size_t kIdLength = 8;
constexpr std::size_t kEpcLength = 12;
constexpr u8 kTagNotFound = 0x07;
constexpr u8 kImproperTagMemoryAccess = 0x69;

// The parameters and data of a received command frame; bytes past the end read as 0.
struct FieldCommand {
    const Bytes& frame;
    u8 Opcode() const { return frame[5]; }
    u8 Destination() const { return frame[1]; }
    u8 P(std::size_t i) const { return frame[8 + i]; }
    u8 Data(std::size_t i) const { return kHeaderSize + i < frame.size() ? frame[kHeaderSize + i] : 0; }
    Bytes Slice(std::size_t from, std::size_t count) const {
        Bytes bytes;
        for (std::size_t i = from; i < from + count && kHeaderSize + i < frame.size(); ++i)
            bytes.push_back(frame[kHeaderSize + i]);
        return bytes;
    }
};

Bytes Join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

std::optional<std::vector<u8>> SimGateway::FieldReply(const std::vector<u8>& command, SimSubnetNode& node) {
    const FieldCommand c{command};
    const u8 opcode = c.Opcode();
    const u8 address = c.Destination();
    // The direct command the controller runs; each of its replies travels back as a network frame:
    // per-tag replies under the command's opcode, a Tag Left report as 0x9F, the statistics as 0xFF
    // and an error reply as TYPE 0xFF.
    auto field = [&](u8 directOpcode, const Bytes& data) -> std::optional<Bytes> {
        Bytes all;
        for (const Bytes& frame : node.controller.Replies(ZelFrameOf(directOpcode, data))) {
            const Bytes replyData(frame.begin() + 5, frame.end() - 1);
            Bytes reply;
            if (frame[4] == kDirectError && replyData.size() == 1)
                reply = Frame(kError, opcode, address, replyData);
            else if (frame[4] == kDirectError)
                reply = Frame(kResponse, kStatistics, address, replyData);
            else if (frame[4] == kDirectTagLeft)
                reply = Frame(kResponse, kTagLeft, address, replyData);
            else
                reply = Frame(kResponse, opcode, address, replyData);
            all.insert(all.end(), reply.begin(), reply.end());
        }
        if (all.empty()) return std::nullopt;
        return all;
    };
    const Bytes timeout{c.P(0), c.P(1)};
    const Bytes range{c.P(2), c.P(3), c.P(4), c.P(5)};
    // AFI, anticollision mode and tag limit in P2..P4.
    const Bytes selection{c.P(2), c.P(3), c.P(4)};

    switch (opcode) {
    // Start block and count in P2 and P3, AFI and mode in P4 and P5, the tag limit as data.
    case 0x90:
    case 0x91:
        return field(opcode == 0x90 ? 0x80 : 0x81,
                     Join({c.P(4), c.P(5), c.Data(0), c.P(2), c.P(3)}, timeout));
    // AFI, mode, limit and a spare byte as data, then what to write; start and length in P2..P5.
    case 0x92:
    case 0x95:
        return field(opcode == 0x92 ? 0x82 : 0x85,
                     Join(Join({c.Data(0), c.Data(1), c.Data(2)}, range), timeout));
    case 0x94:
        return field(0x84, Join(Join(Join({c.Data(0), c.Data(1), c.Data(2)}, range), timeout), {c.Data(3)}));
    case 0x96: {
        const std::size_t length = std::size_t(c.P(4)) << 8 | c.P(5);
        return field(0x86,
                     Join(Join(Join({c.Data(0), c.Data(1), c.Data(2)}, range), timeout), c.Slice(4, length)));
    }
    case 0x97: return field(0x87, Join(selection, timeout));
    case 0xB4:
    case 0xB5:
    case 0xB6:
    case 0xB7:
    case 0xBB:
    case 0xBD: return field(opcode, Join(selection, timeout));
    case 0xBA: return field(0xBA, Join(Join(selection, timeout), {c.P(5)}));
    // By ID: the ID flag in P2 (Get Info) or the ID length in P5 (EAS Alarm), the ID as data.
    case 0xBC: return field(0xBC, Join(Join(timeout, {c.P(2)}), c.Slice(0, kIdLength)));
    case 0xB3: return field(0xB3, Join(Join(timeout, {u8(c.P(5) ? 1 : 0)}), c.Slice(0, kIdLength)));
    case 0xC2:
    case 0xC4: return field(opcode, timeout);
    case 0xC3: return field(0xC3, Join(c.Slice(0, kEpcLength), timeout));

    case 0xD0:
    case 0xD1: { // Address in P2-P3; data: ID flag, byte count, ID, the step
        SimControllerState& s = node.controller.state;
        const bool byId = c.Data(0) != 0;
        const std::size_t count = c.Data(1);
        const Bytes id = c.Slice(2, kIdLength);
        SimTag* tag = nullptr;
        if (byId) {
            for (SimTag& candidate : s.tags) {
                Bytes first = candidate.id;
                first.resize(kIdLength, 0x00);
                if (candidate.inField && first == id) tag = &candidate;
            }
        } else if (s.tagInField >= 0 && std::size_t(s.tagInField) < s.tags.size()) {
            tag = &s.tags[std::size_t(s.tagInField)];
        }
        if (!tag) return Frame(kError, opcode, address, {kTagNotFound});
        const std::size_t at = std::size_t(c.P(2)) << 8 | c.P(3);
        if (count == 0 || at + count > tag->memory.size())
            return Frame(kError, opcode, address, {kImproperTagMemoryAccess});
        // The counter and the step are big-endian numbers of count bytes; they wrap at that width.
        const Bytes step = c.Slice(2 + kIdLength, count);
        int carry = 0; // or borrow
        for (std::size_t i = count; i-- > 0;) {
            const int delta = (i < step.size() ? step[i] : 0) + carry;
            const int value = opcode == 0xD0 ? tag->memory[at + i] + delta : tag->memory[at + i] - delta;
            carry = value > 0xFF || value < 0;
            tag->memory[at + i] = u8(value & 0xFF);
        }
        return Frame(kResponse, opcode, address,
                     Bytes(tag->memory.begin() + long(at), tag->memory.begin() + long(at + count)));
    }
    default: return Frame(kError, opcode, address, {SimGatewayError::kInvalidOpcode});
    }
}
