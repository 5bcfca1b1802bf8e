// The simulated controller's firmware loader: the clear, data-block and loader-record forms of
// Download Software, and Finalize Download. It checks each frame as a loader would (sums, lengths,
// banks erased before they are written) and keeps what it was given, so that tests compare the
// result with the firmware file byte for byte.
#include "tests/support/sim_controller.h"

#include <algorithm>

namespace {

constexpr u8 kDownloadSoftware = 0xA0;
constexpr u8 kClearFlag = 0x80;
constexpr u8 kErrorCommandParameter = 0x72;
constexpr u8 kErrorGeneralSyntax = 0x21;
constexpr u8 kErrorInvalidCrc = 0x33;

constexpr int kBeginBlockDownload = 127;
constexpr int kBeginLoaderDownload = 7;
constexpr int kLastBank = 4;
constexpr std::size_t kRecordOverhead = 5;

// The loader's banks: 0x0000-0x1FFF, 0x2000-0x3FFF, 0x4000-0x7FFF, 0x8000-0xBFFF, 0xC000-0xFFFF.
constexpr u32 kBankStart[] = {0x0000, 0x2000, 0x4000, 0x8000, 0xC000, 0x10000};

u8 BankOf(u32 address) {
    u8 bank = 0;
    while (bank < kLastBank && address >= kBankStart[bank + 1])
        ++bank;
    return bank;
}

u8 SumOf(const u8* bytes, std::size_t count) {
    u8 sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = u8(sum + bytes[i]);
    return sum;
}

std::vector<u8> Error(u8 code) {
    return ZelFrameOf(0xFF, {code});
}

} // namespace

std::optional<std::vector<u8>> SimControllerBrain::DownloadReply(const std::vector<u8>& command) {
    const u8 opcode = command[4];
    // Data bytes, without the end byte.
    const std::vector<u8> data(command.begin() + 5, command.end() - 1);
    SimDownload& d = state.download;
    auto ack = [opcode] { return ZelFrameOf(opcode); };

    if (opcode != kDownloadSoftware) { // Finalize Download: the check value, maybe a date behind it
        if (data.size() < 2) return Error(kErrorGeneralSyntax);
        ++d.finalizeCount;
        d.finalizeValue = u32(data[0] << 8 | data[1]);
        if (d.ignoreFinalize) return std::nullopt;
        d.burns.push_back(d.acceptedBlocks);
        d.restartPending = true;
        return ack();
    }

    // Controller type, block byte, payload.
    if (data.size() < 2) return Error(kErrorGeneralSyntax);
    const u8 blockByte = data[1];
    const u8* payload = data.data() + 2;
    const std::size_t count = data.size() - 2;

    if (blockByte & kClearFlag) {
        const int code = blockByte & ~kClearFlag;
        d.clearCodes.push_back(code);
        if (code == d.ignoreClearCode) return std::nullopt;
        if (code == kBeginBlockDownload) {
            d.loaderMode = false;
            d.stream.clear();
            d.acceptedBlocks = 0;
        } else if (code == kBeginLoaderDownload) {
            d.loaderMode = true;
            d.flash.assign(SimDownload::kFlashSize, 0x00);
            d.written.assign(SimDownload::kFlashSize, 0);
            d.erasedBanks = 0;
            d.recordAddresses.clear();
            d.recordBanks.clear();
            d.acceptedBlocks = 0;
        } else if (d.loaderMode && code <= kLastBank) {
            std::fill(d.flash.begin() + kBankStart[code], d.flash.begin() + kBankStart[code + 1], 0xFF);
            d.erasedBanks = u8(d.erasedBanks | 1u << code);
        }
        return ack();
    }

    ++d.blockFrames;
    if (d.acceptedBlocks == d.ignoreBlock) return std::nullopt;
    if (d.acceptedBlocks == d.refuseBlock) return Error(kErrorCommandParameter);

    if (!d.loaderMode) { // N bytes and their sum
        if (count < 2 || SumOf(payload, count - 1) != payload[count - 1]) return Error(kErrorInvalidCrc);
        d.stream.insert(d.stream.end(), payload, payload + count - 1);
        ++d.acceptedBlocks;
        return ack();
    }

    // A loader record: N, address, 0, N bytes, the two's complement of the sum of the rest.
    if (count < kRecordOverhead || payload[0] + kRecordOverhead != count || payload[3] != 0 ||
        SumOf(payload, count) != 0)
        return Error(kErrorInvalidCrc);
    const u32 address = u32(payload[1] << 8 | payload[2]);
    const std::size_t n = payload[0];
    if (address + n > SimDownload::kFlashSize || blockByte != BankOf(address))
        return Error(kErrorCommandParameter);
    for (u32 at = address; at < address + n; ++at)
        if (!(d.erasedBanks & 1u << BankOf(at))) return Error(kErrorCommandParameter);
    std::copy(payload + 4, payload + 4 + n, d.flash.begin() + address);
    std::fill(d.written.begin() + address, d.written.begin() + long(address + n), 1);
    d.recordAddresses.push_back(address);
    d.recordBanks.push_back(blockByte);
    ++d.acceptedBlocks;
    return ack();
}
