// The simulated controller's services: extended continuous read and its record stream, tag memory
// counters, software download, sector keys, network address, Bluetooth and register image.

#include "tests/support/sim_controller.h"

#include "tests/support/sim_command_data.h"

#include <algorithm>
#include <pthread.h>
#include <time.h>

namespace {

using namespace SimWire;

// Serves both as the opcode that ReplyToService matches and as the opcode of the frames
// ExtendedCrRecord builds, so a streamed record and the command's acknowledgement carry the same
// opcode.
constexpr u8 kOpcodeExtendedCr = 0x9F;
constexpr std::size_t kKeySize = 6;
// Records that go into one write when the stream has fallen behind its pace.
constexpr std::size_t kRecordsPerWrite = 32;

// Report and operation filter bits of the command, record field bits of the reply.
constexpr u8 kFilterDuplicateDelay = 0x01;
// The same filter bits are tested in reportFilters and in operationFilters. A tag may therefore be
// reported without passing the operation filter, but not the other way round.
constexpr u8 kFilterAfi = 0x02;
constexpr u8 kFilterEas = 0x04;
constexpr u8 kFilterDsfid = 0x08;
constexpr u8 kFilterArrays = 0x10;
constexpr u8 kFilterArraysSize = 16;
constexpr u8 kReportTagId = 0x01;
constexpr u8 kReportTagData = 0x02;
constexpr u8 kReportLockBytes = 0x04;
constexpr u8 kReportAfi = 0x08;
constexpr u8 kReportEas = 0x10;
constexpr u8 kReportDsfid = 0x20;
constexpr u8 kReportTagSize = 0x40;
constexpr u8 kOperationSetEas = 0x01;
constexpr u8 kOperationClearEas = 0x02;
constexpr u8 kOperationWriteAfi = 0x04;
constexpr u8 kOperationLock = 0x08;

// The settings in the order the command carries them; false when its length disagrees with them.
bool ParseExtendedCr(const CommandData& d, SimExtendedCrSettings& cr) {
    // Start from the defaults, so that a setting whose flag bit is off now does not keep its value
    // from the previous command.
    cr = SimExtendedCrSettings{};
    cr.reportFilters = d.At(0);
    cr.reportOptions = d.At(1);
    cr.operationFilters = d.At(2);
    cr.operations = d.At(3);
    // The first four bytes are flags, and each flag decides whether its field is present at all.
    // The order of the tests below is therefore the wire order, and moving one shifts every field
    // after it. With reportOptions 0x02 and the other flags 0, p goes from 4 to 8 over the data
    // range, then to 9 and 11, so the command must hold 11 bytes.
    std::size_t p = 4;
    auto byte = [&] { return d.At(p++); };
    auto word = [&] {
        u16 value = d.Word(p);
        p += 2;
        return value;
    };
    if (cr.reportFilters & kFilterDuplicateDelay) cr.duplicateDelay = word();
    if (cr.reportFilters & kFilterAfi) cr.reportAfi = byte();
    if (cr.reportFilters & kFilterEas) cr.reportEas = byte();
    if (cr.reportFilters & kFilterDsfid) cr.reportDsfid = byte();
    // The arrays are not stored, but their 16 bytes must still be stepped over to keep the later
    // fields aligned.
    if (cr.reportFilters & kFilterArrays) p += kFilterArraysSize;
    if (cr.reportOptions & kReportTagData) {
        cr.dataStart = word();
        cr.dataLength = word();
    }
    if (cr.reportOptions & kReportLockBytes) {
        cr.statusStart = word();
        cr.statusBlocks = word();
    }
    if (cr.operationFilters & kFilterAfi) cr.operationAfi = byte();
    if (cr.operationFilters & kFilterEas) cr.operationEas = byte();
    if (cr.operationFilters & kFilterDsfid) cr.operationDsfid = byte();
    if (cr.operationFilters & kFilterArrays) p += kFilterArraysSize;
    if (cr.operations & kOperationWriteAfi) cr.writeAfi = byte();
    if (cr.operations & kOperationLock) {
        cr.lockStart = word();
        cr.lockBlocks = word();
    }
    cr.anticollisionMode = byte();
    cr.timeout = word();
    // Bytes left over as well as bytes lacking make the command invalid. By this point cr already
    // holds whatever was read.
    return p == d.Count();
}

// Whether the tag passes the AFI, EAS and DSFID filters that the bits switch on.
bool PassesFilters(const SimTag& tag, u8 filters, u8 afi, u8 eas, u8 dsfid) {
    // A filter demands an exact match, and one whose bit is off is not looked at. With filters 0
    // every tag passes.
    if ((filters & kFilterAfi) && tag.afi != afi) return false;
    if ((filters & kFilterEas) && tag.eas != eas) return false;
    if ((filters & kFilterDsfid) && tag.dsfid != dsfid) return false;
    return true;
}

// Counts whole blocks, so a remainder shorter than a block is dropped: 114 bytes in blocks of 4
// give 28. A block size of 0 gives 0 instead of a division by zero.
std::size_t BlockCount(const SimTag& tag) {
    return tag.blockSize ? tag.memory.size() / tag.blockSize : 0;
}

// The tag-ID length the program expects of this controller: 12 for the UHF reader, 4 with
// "Reduced UIDs", else 8.
std::size_t IdLength(const SimControllerState& s) {
    if (s.config[SimConfig::kControllerType] == 11) return 12;
    return s.config[SimConfig::kOptions2] & 0x01 ? 4 : 8;
}

// Why the Mifare tag refuses a key command on this sector with this key, if it does.
std::optional<u8> MifareRefusal(const SimMifareTag& tag, u8 sector, const u8* key) {
    // The range test has to come first, because the key comparison below indexes keys with the
    // sector.
    if (sector >= tag.keys.size()) return kErrorCommandParameter;
    if (std::find(tag.failingSectors.begin(), tag.failingSectors.end(), sector) != tag.failingSectors.end())
        return kErrorAuthenticationKey;
    if (!std::equal(key, key + kKeySize, tag.keys[sector].begin())) return kErrorAuthenticationKey;
    return std::nullopt;
}

// CPU seconds used on the given clock, or 0 when it cannot be read, so that callers can add the
// result to a sum without a check.
double ThreadCpu(clockid_t clock) {
    timespec used{};
    if (clock_gettime(clock, &used) != 0) return 0;
    return double(used.tv_sec) + double(used.tv_nsec) / 1e9;
}

} // namespace

SimMifareTag SimMifareTag::WithSectors(int sectors) {
    SimMifareTag tag;
    std::array<u8, 6> transport;
    transport.fill(0xFF);
    // Each sector starts with a key of six FF bytes. A count of 0 or less leaves keys empty, which
    // the key commands take to mean that there is no simulated Mifare tag to ask.
    tag.keys.assign(std::size_t(std::max(sectors, 0)), transport);
    return tag;
}

// Dispatches on the opcode at index 4, so the command must hold at least five bytes. Opcodes
// without a case here go on to FieldReply.
std::optional<std::vector<u8>> SimControllerBrain::ReplyToService(const std::vector<u8>& command) {
    const u8 opcode = command[4];
    const CommandData d(command);
    SimControllerState& s = state;
    auto reply = [opcode](const std::vector<u8>& bytes = {}) { return ZelFrameOf(opcode, bytes); };

    switch (opcode) {
    case kOpcodeExtendedCr:
        // Keep the raw bytes before parsing, so that a command refused for its length can still be
        // inspected.
        s.extendedCrCommand = d.Slice(0, d.Count());
        if (!ParseExtendedCr(d, s.extendedCr)) return ErrorFrame(kErrorGeneralSyntax);
        // Only marks the stream as wanted. SimController::StartStream takes the mark and starts
        // the thread; with no records configured the command is merely acknowledged.
        streamPending = s.extendedCrRecords > 0;
        return reply();

    case 0xD0:   // Tag Increment Memory
    case 0xD1: { // Tag Decrement Memory: 00 00, address, byte count c, timeout, ID flag, ID, step
        const std::size_t c = d.At(4);
        // The value and the step are gathered in a u32, which limits the counter to four bytes.
        if (c < 1 || c > 4) return ErrorFrame(kErrorCommandParameter);
        // The eight ID bytes take up their place even when the flag at index 7 is 0, so the step
        // starts at index 16 in both forms.
        if (d.Count() != 16 + c) return ErrorFrame(kErrorGeneralSyntax);
        SimTag* tag = nullptr;
        // With the flag set, the search covers all the tags by ID, whichever one is in the field.
        // Otherwise the tag in the field is used.
        if (d.At(7)) {
            const std::vector<u8> id = d.Slice(8, 8);
            auto match =
                std::find_if(s.tags.begin(), s.tags.end(), [&](const SimTag& t) { return t.id == id; });
            if (match != s.tags.end()) tag = &*match;
        } else if (s.tagInField >= 0 && std::size_t(s.tagInField) < s.tags.size()) {
            tag = &s.tags[std::size_t(s.tagInField)];
        }
        if (!tag) return ErrorFrame(s.noTagErrorCode);
        const std::size_t address = d.Word(2);
        // The whole range is checked before anything is written, so a refused command leaves the
        // memory as it was.
        if (address + c > tag->memory.size()) return ErrorFrame(kErrorImproperTagMemoryAccess);
        u32 value = 0;
        u32 step = 0;
        for (std::size_t i = 0; i < c; ++i) {
            value = value << 8 | tag->memory[address + i];
            step = step << 8 | d.At(16 + i);
        }
        value = opcode == 0xD0 ? value + step : value - step; // wraps within the counter's bytes
        std::vector<u8> bytes(c);
        // Write the low bytes back, least significant first from the end, to memory and reply
        // alike. A two-byte counter 00 05 decremented by 7 becomes FFFFFFFE in the u32 and is
        // stored as FF FE.
        for (std::size_t i = 0; i < c; ++i) {
            bytes[c - 1 - i] = u8(value >> (8 * i));
            tag->memory[address + c - 1 - i] = bytes[c - 1 - i];
        }
        return reply(bytes);
    }

    case 0xF3: // Invalidate Software
        return reply();

    case 0xA6: { // Read Flash: address, length; the loader's flash as downloaded, erased where nothing was
        const std::size_t address = d.Word(0);
        // A longer request is cut to what one reply can carry, and positions past the end of the
        // flash keep the FF fill.
        const std::size_t length = std::min<std::size_t>(d.Word(2), kMaxReplyData);
        std::vector<u8> bytes(length, 0xFF);
        for (std::size_t i = 0; i < length && address + i < s.download.flash.size(); ++i)
            bytes[i] = s.download.flash[address + i];
        return reply(bytes);
    }

    case 0xA4: { // Load Mifare Key: sector, timeout, two key types, two keys
        if (d.Count() != 5 + 2 * kKeySize) return ErrorFrame(kErrorGeneralSyntax);
        std::array<u8, 12> keys{};
        for (std::size_t i = 0; i < keys.size(); ++i)
            keys[i] = d.At(5 + i);
        // With a simulated tag, the first key in the command must be the sector's current key, and
        // the second one then replaces it. Refused attempts count as loads too, because the
        // counter goes up before the check.
        if (!s.mifare.keys.empty()) {
            // The tag takes the new key only where the current one opens the sector.
            ++s.mifare.loads;
            if (const auto refused = MifareRefusal(s.mifare, d.At(0), keys.data()))
                return ErrorFrame(*refused);
            std::copy_n(keys.begin() + kKeySize, kKeySize, s.mifare.keys[d.At(0)].begin());
        }
        // Reached only if the tag, where there is one, accepted the key. Both keys are kept for
        // the test command below.
        s.sectorKeys[d.At(0)] = keys;
        return reply();
    }

    case 0xA5: { // Test Mifare Key: sector, timeout, key type, key
        if (d.Count() != 4 + kKeySize) return ErrorFrame(kErrorGeneralSyntax);
        // With a simulated tag its own key decides, and the pairs stored in sectorKeys are not
        // consulted.
        if (!s.mifare.keys.empty()) {
            // A read/write test of the sector with the key: it must be the one the sector holds.
            if (const auto refused = MifareRefusal(s.mifare, d.At(0), d.Slice(4, kKeySize).data()))
                return ErrorFrame(*refused);
            return reply();
        }
        auto stored = s.sectorKeys.find(d.At(0));
        const std::vector<u8> key = d.Slice(4, kKeySize);
        // Without a simulated tag, a sector that had no key loaded fails like a wrong key. After a
        // load, either key of the stored pair passes.
        if (stored == s.sectorKeys.end()) return ErrorFrame(kErrorAuthenticationKey);
        const auto& keys = stored->second;
        const bool first = std::equal(key.begin(), key.end(), keys.begin());
        const bool second = std::equal(key.begin(), key.end(), keys.begin() + kKeySize);
        if (!first && !second) return ErrorFrame(kErrorAuthenticationKey);
        return reply();
    }

    case 0xA7: // Set IP Address: address, mask
        if (d.Count() != 8) return ErrorFrame(kErrorGeneralSyntax);
        for (std::size_t i = 0; i < 4; ++i) {
            s.ipAddress[i] = d.At(i);
            s.subnetMask[i] = d.At(4 + i);
        }
        return reply();

    case 0xA8: { // Get IP Address
        std::vector<u8> bytes(s.ipAddress.begin(), s.ipAddress.end());
        bytes.insert(bytes.end(), s.subnetMask.begin(), s.subnetMask.end());
        return reply(bytes);
    }

    case 0x76: // Set Bluetooth Configuration: timeout, packet protocol, five zero bytes
        // Only the first three bytes are used, so the trailing zero bytes may be absent.
        if (d.Count() < 3) return ErrorFrame(kErrorGeneralSyntax);
        s.bluetoothPowerOffTimeout = d.Word(0);
        s.bluetoothPacketProtocol = d.At(2);
        return reply();

    case 0x78: { // Get Bluetooth Configuration
        std::vector<u8> bytes;
        PutWord(bytes, s.bluetoothPowerOffTimeout);
        bytes.push_back(s.bluetoothPacketProtocol);
        return reply(bytes);
    }

    default: return FieldReply(command);
    }
}

// Builds one record for the tag in the field and carries out the requested operations on it.
// Stream calls this once per record with m_lock held, and an empty result ends the stream.
// Operations can cause that end: with a report filter for EAS 1 and the operation to clear EAS,
// the first record is sent, and the tag then fails the filter.
std::optional<std::vector<u8>> SimControllerBrain::ExtendedCrRecord() {
    SimControllerState& s = state;
    if (s.tagInField < 0 || std::size_t(s.tagInField) >= s.tags.size()) return std::nullopt;
    SimTag& tag = s.tags[std::size_t(s.tagInField)];
    const SimExtendedCrSettings& cr = s.extendedCr;
    if (!PassesFilters(tag, cr.reportFilters, cr.reportAfi, cr.reportEas, cr.reportDsfid))
        return std::nullopt;

    u8 performed = 0;
    if (PassesFilters(tag, cr.operationFilters, cr.operationAfi, cr.operationEas, cr.operationDsfid)) {
        if (cr.operations & kOperationSetEas) tag.eas = 1;
        // Runs after the set, so EAS ends at 0 when both operations are requested.
        if (cr.operations & kOperationClearEas) tag.eas = 0;
        if (cr.operations & kOperationWriteAfi) tag.afi = cr.writeAfi;
        if (cr.operations & kOperationLock) {
            // Bring the lock table to one entry per block, keeping existing locks, so that the
            // loop can index any block below the count.
            tag.lockedBlocks.resize(BlockCount(tag), 0);
            for (std::size_t b = cr.lockStart;
                 b < std::size_t(cr.lockStart) + cr.lockBlocks && b < BlockCount(tag); ++b)
                tag.lockedBlocks[b] = 1;
        }
        performed =
            cr.operations & (kOperationSetEas | kOperationClearEas | kOperationWriteAfi | kOperationLock);
    }

    // The operations have run by now, so the AFI, EAS and lock bytes in the record show the tag as
    // it is after them.
    const u8 fields = cr.reportOptions & 0x7F;
    std::vector<u8> record{fields, performed};
    if (fields & kReportTagId) {
        std::vector<u8> id = tag.id;
        // The ID is cut or padded with zeros at its end to the length the reader setting calls
        // for; a reduced ID is the first 4 bytes.
        id.resize(IdLength(s), 0);
        record.insert(record.end(), id.begin(), id.end());
    }
    if (fields & kReportTagData) {
        // The range is clipped to the memory, and the length word gives the bytes really sent.
        // With 112 bytes of memory, a request for 32 from 100 yields a length of 12.
        const std::size_t start = std::min<std::size_t>(cr.dataStart, tag.memory.size());
        const std::size_t length = std::min<std::size_t>(cr.dataLength, tag.memory.size() - start);
        PutWord(record, u16(length));
        record.insert(record.end(), tag.memory.begin() + long(start),
                      tag.memory.begin() + long(start + length));
    }
    if (fields & kReportLockBytes) {
        // Unlike the data length, the block count is sent back as requested, and blocks beyond the
        // lock table are reported as 0.
        PutWord(record, cr.statusBlocks);
        for (std::size_t b = cr.statusStart; b < std::size_t(cr.statusStart) + cr.statusBlocks; ++b)
            record.push_back(b < tag.lockedBlocks.size() ? tag.lockedBlocks[b] : 0);
    }
    if (fields & kReportAfi) record.push_back(tag.afi);
    if (fields & kReportEas) record.push_back(tag.eas);
    if (fields & kReportDsfid) record.push_back(tag.dsfid);
    if (fields & kReportTagSize) {
        // Both sizes go out less one: 28 blocks of 4 bytes are sent as 27 and 3.
        record.push_back(u8(BlockCount(tag) - 1));
        record.push_back(u8(tag.blockSize - 1));
    }
    // A record too large for one reply is not split; it ends the stream like a missing tag.
    if (record.size() > kMaxReplyData) return std::nullopt;
    return ZelFrameOf(kOpcodeExtendedCr, record);
}

void SimController::SendBeforeNextReplyTo(u8 opcode, const std::vector<std::vector<u8>>& frames, int gapMs) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_prefaces[opcode] = {frames, std::max(gapMs, 0)};
}

// Takes effect with the next extended read, since a running stream works with the values it was
// started with. A rate of 0 or less means no pacing.
void SimController::StreamExtendedCr(std::size_t records, double perSecond) {
    std::lock_guard<std::mutex> lock(m_lock);
    m_brain.state.extendedCrRecords = records;
    m_brain.state.extendedCrPerSecond = perSecond;
}

// Polls the flag that StartStream sets, so it returns true at once while no stream has been
// started.
bool SimController::WaitForStreamEnd(std::chrono::milliseconds timeout) {
    auto limit = std::chrono::steady_clock::now() + timeout;
    while (m_streaming && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !m_streaming;
}

// Adds the service thread's time so far to that of finished streams. A stream still running is
// counted only once it ends.
double SimController::ThreadCpuSeconds() const {
    double seconds = m_streamCpuSeconds.load();
    clockid_t clock{};
    if (m_thread.joinable() &&
        pthread_getcpuclockid(const_cast<std::thread&>(m_thread).native_handle(), &clock) == 0)
        seconds += ThreadCpu(clock);
    return seconds;
}

void SimController::StartStream() {
    std::size_t records = 0;
    double perSecond = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_brain.streamPending) return;
        m_brain.streamPending = false;
        m_brain.state.extendedCrSent = 0;
        records = m_brain.state.extendedCrRecords;
        perSecond = m_brain.state.extendedCrPerSecond;
    }
    // Must run without m_lock: the stream thread takes that lock for its records, and joining it
    // while holding the lock would deadlock.
    EndStream(); // a new command replaces the stream of the last one
    // EndStream has just set the stop flag, so it must be cleared before the new thread looks at
    // it. m_streaming is set before the thread exists, so that a waiter cannot mistake a stream
    // about to start for a finished one.
    m_streamStop = false;
    m_streaming = true;
    m_stream = std::thread(&SimController::Stream, this, records, perSecond);
}

void SimController::EndStream() {
    m_streamStop = true;
    if (m_stream.joinable()) m_stream.join();
}

// Writes the records on a schedule of its own (record i is due i / perSecond seconds after the
// start), several in one write when it has fallen behind.
void SimController::Stream(std::size_t records, double perSecond) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    std::size_t sent = 0;
    while (sent < records && !Stopping() && !m_streamStop) {
        std::size_t due = records;
        if (perSecond > 0) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            // The first record is due at once, hence the 1 added. At 100 records per second, 0.055
            // s after the start gives 5 + 1 = 6 due.
            due = std::min(records, std::size_t(elapsed * perSecond) + 1);
        }
        if (due <= sent) {
            const auto next = start + std::chrono::duration_cast<Clock::duration>(
                                          std::chrono::duration<double>(double(sent) / perSecond));
            // The sleep is cut to 20 ms at a time, so that a slow rate does not delay the reaction
            // to a stop.
            std::this_thread::sleep_until(std::min(next, Clock::now() + std::chrono::milliseconds(20)));
            continue;
        }
        std::vector<u8> batch;
        std::size_t count = 0;
        bool ended = false;
        {
            // Records are built under the lock but written after it is released, so a slow reader
            // on the line does not block the other users of the state.
            std::lock_guard<std::mutex> lock(m_lock);
            for (; sent + count < due && count < kRecordsPerWrite; ++count) {
                auto record = m_brain.ExtendedCrRecord();
                if (!record) {
                    ended = true; // no tag to report: the stream stays quiet
                    break;
                }
                batch.insert(batch.end(), record->begin(), record->end());
            }
        }
        // When the stream ends in the middle of a batch, the records built before that point are
        // still sent.
        if (count) WriteMaster(batch.data(), batch.size());
        sent += count;
        {
            // Counted once written: what a test compares with what arrived.
            std::lock_guard<std::mutex> lock(m_lock);
            m_brain.state.extendedCrSent = sent;
        }
        if (ended) break;
    }
    // The clock measures the calling thread, so it has to be read here before the thread ends. The
    // sum is stored before m_streaming is cleared, so whoever sees the end also sees the full
    // time.
    m_streamCpuSeconds = m_streamCpuSeconds.load() + ThreadCpu(CLOCK_THREAD_CPUTIME_ID);
    m_streaming = false;
}
