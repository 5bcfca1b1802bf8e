/*
 * Sends a firmware image to a controller piece by piece, has it finalized and counts down the
 * burn. SetTarget and SetImage come first; Run then enters one of three procedures, which clear
 * flash, send the data and end in FinalizeAndBurn. Replies are followed through two flags of the
 * node: before a command the begin flag is set and the block flag cleared, a cleared begin flag
 * ends the wait, and a set block flag means success. m_rules carries the timing and messages that
 * differ between single and multiple updates.
 */
#include "shell/tools/firmware_download.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/controller_records.h"
#include "link/file_io.h"
#include "link/node.h"
#include "link/shell_services.h"
#include "platform/clock.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace FirmwareLayout;

namespace {

constexpr int kBlockTries = 10;
constexpr std::int64_t kFinalizeWaitMs = 30000;
constexpr std::int64_t kCountdownStepMs = 1000;
constexpr int kResetSeconds = 5;

// Codes for ClearFlashBlock. The three that begin a download get the "Initializing" text and the
// longer or shorter initClearWaitMs; other codes are shown as block numbers and use
// eraseClearWaitMs.
constexpr int kClearBeginBlockDownload = 127;
constexpr int kClearBeginLoaderDownload = 7;
constexpr int kClearBeginOther = 255;
constexpr int kClearAfterFailedFinalize = 43;
// Bank 1, 0x2000 to 0x3FFF, is left out and so is not cleared by DownloadViaLoader.
constexpr int kLoaderBanks[] = {0, 2, 3, 4};

// The loader's flash banks by address: 0x0000-0x1FFF, 0x2000-0x3FFF, 0x4000-0x7FFF, 0x8000-0xBFFF,
// 0xC000-0xFFFF.
u32 FlashBankOf(u32 address) {
    // The banks differ in size, so the bounds are compared one by one: 0x3FFF is in bank 1, 0x4000
    // in bank 2.
    if (address < 0x2000) return 0;
    if (address < 0x4000) return 1;
    if (address < 0x8000) return 2;
    if (address < 0xC000) return 3;
    return 4;
}

// The sum wraps at 256: 0xF0 + 0x20 gives 0x10.
u8 SumOf(const u8* bytes, u32 count) {
    u8 sum = 0;
    for (u32 i = 0; i < count; ++i)
        sum = u8(sum + bytes[i]);
    return sum;
}

} // namespace

// In both rule sets a pause or blockAckWaitMs of 0 skips that step altogether.
const DownloadRules kSingleUpdateRules = {
    .multiple = false,
    .clearAttempts = 1,
    .clearPauseBefore = 0.5,
    .clearPauseAfter = 2.0,
    .initClearWaitMs = 15000,
    .eraseClearWaitMs = 15000,
    .blockAckWaitMs = 2000,
    .slowDownloadPause = true,
    .recordPause = 0.1,
    .splitBurnSeconds = 10,
    .wholeFileBurnSeconds = 10,
    .loaderBurnSeconds = 5,
};

// The multiple update sends each block as soon as the previous one is acknowledged.
const DownloadRules kMultipleUpdateRules = {
    .multiple = true,
    .clearAttempts = 3,
    .clearPauseBefore = 0,
    .clearPauseAfter = 0,
    .initClearWaitMs = 10000,
    .eraseClearWaitMs = 30000,
    .blockAckWaitMs = 0,
    .slowDownloadPause = false,
    .recordPause = 0,
    .splitBurnSeconds = 10,
    .wholeFileBurnSeconds = 3,
    .loaderBurnSeconds = 5,
};

DownloadProcedure ChooseDownloadProcedure(const CNode& node) {
    switch (node.m_config.m_nControllerType) {
    case 0:
    case 1: return DownloadProcedure::Loader;
    case 3:
    case 9: return DownloadProcedure::WholeFile;
    case 2:
    case 4:
    case 11:
    case 12:
    case 13:
    case 14: {
        // A version starting with two zeros goes to WholeFile whatever the other two tests say.
        const bool loaderOnly = node.m_config.m_aVersion[0] == 0 && node.m_config.m_aVersion[1] == 0;
        if (node.IsVersionAtLeast("3.0.0") || loaderOnly || node.IsCompatible3())
            return DownloadProcedure::WholeFile;
        return DownloadProcedure::Split;
    }
    default: return DownloadProcedure::None;
    }
}

// Lists the same types for which ChooseDownloadProcedure returns something other than None, but
// needs no node. The two lists must change together.
bool HasDownloadProcedure(u8 controllerType) {
    switch (controllerType) {
    case 0:
    case 1:
    case 2:
    case 3:
    case 4:
    case 9:
    case 11:
    case 12:
    case 13:
    case 14: return true;
    default: return false;
    }
}

// Reads the last eight characters as hexadecimal: a path ending in "0012ABCD" gives 0x12ABCD.
// Scanning stops at the first character that is not a hex digit, so an extension left on the path
// would change the result. On failure value is untouched.
bool ScanCheckValue(const CString& path, u32& value) {
    const int length = path.GetLength();
    if (length < 8) return false;
    const CString tail = path.Mid(length - 8);
    unsigned int scanned = 0;
    if (std::sscanf(tail.GetString(), "%x", &scanned) != 1) return false;
    value = scanned;
    return true;
}

// The number of bytes that will really be sent, used as the progress total, so it must leave out
// the same gap as the send loops. With a gap from 100 to 150, lengths of 200, 120 and 80 would
// give 150, 100 and 80.
u32 DownloadSize(DownloadProcedure procedure, std::size_t length) {
    const u32 n = u32(std::min<std::size_t>(length, 0xFFFFFFFFu));
    switch (procedure) {
    case DownloadProcedure::Split:
        return n >= kSplitHighStart ? n - (kSplitHighStart - kSplitLowEnd) : std::min(n, kSplitLowEnd);
    case DownloadProcedure::WholeFile: return n;
    case DownloadProcedure::Loader:
        return n >= kLoaderGapEnd ? n - (kLoaderGapEnd - kLoaderGapStart) : std::min(n, kLoaderGapStart);
    case DownloadProcedure::None: break;
    }
    return 0;
}

// Returns the rest of a sentence, to follow the name of the file; an empty string means the length
// is acceptable.
CString ImageLengthProblem(DownloadProcedure procedure, std::size_t length) {
    if (length == 0) return "is empty.";
    if (length > kFileMax)
        return FormatText("is too long to be a controller's firmware (over %zu bytes).", kFileMax);
    if (procedure == DownloadProcedure::Split && length < kSplitLowEnd)
        return FormatText("is too short for this controller (%zu bytes; its download needs at least %u).",
                          length, kSplitLowEnd);
    if (procedure == DownloadProcedure::Loader && length > kLoaderImageMax)
        return FormatText("is too long for this controller (%zu bytes; its loader takes at most %u).", length,
                          kLoaderImageMax);
    return {};
}

bool ReadFirmwareFile(const CString& path, std::vector<u8>& image, CString& error) {
    return ReadWholeFile(path, kFileMax, image, error);
}

// Keeps the pointers as given, so connection and node must stay alive while Run works.
void CFirmwareDownload::SetTarget(CDeviceConnection* connection, CNode* node) {
    m_pConnection = connection;
    m_pNode = node;
}

void CFirmwareDownload::SetImage(std::vector<u8> image, u32 checkValue) {
    m_image = std::move(image);
    // The send loops go by this copy of the length, so it has to change together with the image.
    m_nFileLength = u32(m_image.size());
    m_nCheckValue = checkValue;
}

// True means that FinalizeAndBurn went through to its end; false covers failure, cancelling, a
// missing target and the procedure None.
bool CFirmwareDownload::Run(DownloadProcedure procedure) {
    if (!m_pConnection || !m_pNode) return false;
    switch (procedure) {
    case DownloadProcedure::Split: return DownloadSplit();
    case DownloadProcedure::WholeFile: return DownloadWholeFile();
    case DownloadProcedure::Loader: return DownloadViaLoader();
    case DownloadProcedure::None: break;
    }
    return false;
}

void CFirmwareDownload::Pump() {
    Shell().PumpOneMessage();
}

// False means cancelled. True says nothing about success, since it also follows a timeout; callers
// read the block flag for that. Messages are pumped meanwhile so that replies can be handled.
bool CFirmwareDownload::WaitWhileBeginFlag(std::int64_t limitMs) {
    m_nBlockTimer = Clock().NowMs();
    while (m_pNode->m_bDownloadBeginAck && Clock().NowMs() - m_nBlockTimer < limitMs) {
        if (Cancelled()) return false;
        Pump();
    }
    return true;
}

// Returns false so that callers can end with "return Fail(...)". A multiple update shows the text,
// logs it if asked and does not abandon; a single one tells the user and abandons, and there
// logged has no effect.
bool CFirmwareDownload::Fail(const CString& text, bool logged) {
    if (m_rules.multiple) {
        m_host.ShowText(text);
        if (logged) m_host.WriteLog(text);
    } else {
        m_host.Tell(text);
        m_host.Abandon();
    }
    return false;
}

// Called once a piece is acknowledged, so retries do not inflate the progress.
void CFirmwareDownload::Count(u32 bytes) {
    m_nBytesDone += bytes;
    m_host.ShowProgress(m_nBytesDone);
}

// Sends one clear command, up to clearAttempts times, until the block flag is set. A false result
// stands for cancelling as well as for attempts used up.
bool CFirmwareDownload::ClearFlashBlock(int code) {
    const bool begins =
        code == kClearBeginLoaderDownload || code == kClearBeginBlockDownload || code == kClearBeginOther;
    for (int attempt = 1; attempt <= m_rules.clearAttempts; ++attempt) {
        CString text;
        if (m_rules.multiple)
            text = begins ? FormatText("Initializing Download, Attempt:%d", attempt)
                          : FormatText("Clearing Block %d, Attempt:%d", code, attempt);
        else
            text = begins ? CString("Initializing Download") : FormatText("Clearing flash block %d", code);
        m_host.ShowText(text);
        m_host.WriteLog(text);
        // Both flags are set before the command goes out; done afterwards, this would wipe out a
        // reply that arrived during the call.
        m_pNode->m_bDownloadBlockAck = 0;
        m_pNode->m_bDownloadBeginAck = 1;
        m_pConnection->DownloadSoftwareClearFlashBlock(m_pNode->m_nAddress, u8(code));
        if (m_rules.clearPauseBefore > 0) {
            m_pConnection->Delay(m_rules.clearPauseBefore);
            Pump();
        }
        if (!WaitWhileBeginFlag(begins ? m_rules.initClearWaitMs : m_rules.eraseClearWaitMs)) return false;
        if (m_rules.clearPauseAfter > 0) {
            m_pConnection->Delay(m_rules.clearPauseAfter);
            Pump();
        }
        if (m_pNode->m_bDownloadBlockAck) return true;
    }
    return false;
}

// Sends one block up to ten times. There is no return value: the caller reads m_bDownloadBlockAck,
// which is also still clear after a cancel between tries. m_aBlock must have room for length + 1
// bytes.
void CFirmwareDownload::LoadBlock(u32 offset, u32 length) {
    m_nOffset = offset;
    m_nBlockLength = u8(length);
    std::memcpy(m_aBlock, m_image.data() + offset, length);
    // The plain sum follows directly after the data, which is why length + 1 bytes are sent.
    // Loader records use the negated sum instead.
    m_aBlock[length] = SumOf(m_aBlock, length);
    for (int attempt = 1; attempt <= kBlockTries; ++attempt) {
        if (Cancelled()) return;
        const CString loading = m_rules.multiple ? FormatText("Loading Address %06X", offset)
                                                 : FormatText("Loading %06x", offset);
        m_host.ShowText(loading);
        m_pNode->m_bDownloadBeginAck = 1;
        m_pNode->m_bDownloadBlockAck = 0;
        m_pConnection->DownloadSoftware(m_pNode->m_nAddress, 0, m_aBlock, u8(length + 1));
        if (m_rules.multiple && !m_pNode->m_bResponding) {
            const CString retry = FormatText("%s [retry %d]", loading.GetString(), attempt);
            m_host.ShowText(retry);
            m_host.WriteLog(retry);
        }
        if (m_rules.slowDownloadPause && App().m_bSlowDownload) m_pConnection->Delay(0.1);
        // With a wait of 0 the block flag is read without pumping, so the reply must have been
        // handled by the time DownloadSoftware returns.
        if (m_rules.blockAckWaitMs > 0) {
            // One dispatch lets in a reply that the send did not wait for; an acknowledged block
            // needs none, so the next block goes out at once.
            if (m_pNode->m_bDownloadBeginAck) Pump();
            if (!WaitWhileBeginFlag(m_rules.blockAckWaitMs)) return;
        }
        if (m_pNode->m_bDownloadBlockAck) return;
    }
}

// The value that brings the sum of the bytes to 0 modulo 256: a sum of 0x1A gives 0xE6, and a sum
// of 0 gives 0x100, cut to 0.
u8 CFirmwareDownload::LoaderChecksum(const u8* bytes, u8 count) {
    return u8(0x100 - SumOf(bytes, count));
}

// Sends the bytes from "from" up to but not including "to"; the last block may be shorter. An
// empty or reversed range sends nothing and succeeds. wholeFile affects just the wording and
// logging of a failure.
bool CFirmwareDownload::SendBlocks(u32 from, u32 to, bool wholeFile) {
    for (u32 offset = from; offset < to; offset += kBlockSize) {
        if (Cancelled()) return false;
        const u32 length = std::min(kBlockSize, to - offset);
        m_host.ShowElapsed();
        LoadBlock(offset, length);
        if (!m_pNode->m_bDownloadBlockAck) {
            if (m_rules.multiple)
                return Fail(FormatText("Download Failure at Address %06X.", offset), wholeFile);
            return Fail(wholeFile ? FormatText("Download Failure at %6x.", offset)
                                  : FormatText("Download Failure at Address %6x.", offset),
                        false);
        }
        Count(length);
    }
    return true;
}

bool CFirmwareDownload::DownloadSplit() {
    m_nBytesDone = 0;
    m_host.BeginProgress(DownloadSize(DownloadProcedure::Split, m_nFileLength));
    if (!ClearFlashBlock(kClearBeginBlockDownload)) return Fail("Failure Initializing Download", false);
    m_host.WriteLog("Downloading Software");
    if (!SendBlocks(0, std::min(kSplitLowEnd, m_nFileLength), false)) return false;
    // Skips the stretch between kSplitLowEnd and kSplitHighStart. If the file ends before
    // kSplitHighStart, this call has nothing to send.
    if (!SendBlocks(kSplitHighStart, m_nFileLength, false)) return false;
    return FinalizeAndBurn(DownloadProcedure::Split);
}

// Sends the image without a gap, so the progress total equals the file length.
bool CFirmwareDownload::DownloadWholeFile() {
    m_nBytesDone = 0;
    m_host.BeginProgress(DownloadSize(DownloadProcedure::WholeFile, m_nFileLength));
    if (!ClearFlashBlock(kClearBeginBlockDownload))
        return Fail(m_rules.multiple ? "Failure Initializing Loader" : "Failure Initializing Download", true);
    m_host.WriteLog("Downloading Software");
    if (!SendBlocks(0, m_nFileLength, true)) return false;
    return FinalizeAndBurn(DownloadProcedure::WholeFile);
}

// Builds a record laid out like a binary Intel HEX data record: count, address high byte, address
// low byte, type 0, data, checksum. For 16 bytes at 0x1230 it starts 10 12 30 00. False means
// cancelled; a record without acknowledgement still returns true.
bool CFirmwareDownload::SendRecord(u32 address, u32 count) {
    m_aBlock[0] = u8(count);
    m_aBlock[1] = u8(address >> 8);
    m_aBlock[2] = u8(address);
    m_aBlock[3] = 0;
    std::memcpy(m_aBlock + 4, m_image.data() + address, count);
    m_aBlock[count + 4] = LoaderChecksum(m_aBlock, u8(count + 4));
    // The bank travels as a separate argument beside the record, which itself holds just the low
    // 16 bits of the address.
    m_nFlashBank = FlashBankOf(address);
    for (int attempt = 1; attempt <= kBlockTries; ++attempt) {
        if (Cancelled()) return false;
        const CString loading =
            m_rules.multiple ? FormatText("Loading %06X", address) : FormatText("Loading %06x", address);
        m_host.ShowText(loading);
        m_pNode->m_bDownloadBlockAck = 0;
        m_pNode->m_bDownloadBeginAck = 1;
        // Four header bytes and the checksum make count + 5.
        m_pConnection->DownloadSoftware(m_pNode->m_nAddress, u8(m_nFlashBank), m_aBlock, u8(count + 5));
        if (m_rules.recordPause > 0) m_pConnection->Delay(m_rules.recordPause);
        if (!m_pNode->m_bResponding) {
            const CString retry = m_rules.multiple ? FormatText("%s [retry %d]", loading.GetString(), attempt)
                                                   : FormatText("[retry %d]", attempt);
            m_host.ShowText(retry);
            if (m_rules.multiple) m_host.WriteLog(retry);
        }
        if (m_pNode->m_bDownloadBlockAck) return true;
    }
    return true; // the caller reads the block flag
}

bool CFirmwareDownload::DownloadViaLoader() {
    m_nBytesDone = 0;
    m_host.BeginProgress(DownloadSize(DownloadProcedure::Loader, m_nFileLength));
    if (!ClearFlashBlock(kClearBeginLoaderDownload)) return Fail("Failure Initializing Loader", true);
    // The banks are cleared before the first record goes out, because flash has to be erased
    // before it can be written.
    for (int bank : kLoaderBanks) {
        if (Cancelled()) return false;
        m_host.ShowElapsed();
        if (!ClearFlashBlock(bank)) return Fail(FormatText("Failure Clearing Flash Block %d", bank), true);
    }
    m_host.WriteLog("Downloading Software");
    u32 address = 0;
    while (address < m_nFileLength) {
        if (Cancelled()) return false;
        u32 count = std::min(kRecordSize, m_nFileLength - address);
        // Cuts a record short where the gap begins, so none reaches into it; the next line does
        // the same at kLoaderEnd.
        if (address < kLoaderGapStart) count = std::min(count, kLoaderGapStart - address);
        if (address < kLoaderEnd) count = std::min(count, kLoaderEnd - address);
        m_host.ShowElapsed();
        m_nOffset = address;
        m_nBlockLength = u8(count);
        if (!SendRecord(address, count)) return false; // cancelled
        if (!m_pNode->m_bDownloadBlockAck) {
            if (m_rules.multiple) return Fail(FormatText("Download Failure at Address %06X.", address), true);
            return Fail(FormatText("Download Failure at Address %6x.", address), false);
        }
        Count(count);
        // Because of the cut above, a record before the gap ends exactly at kLoaderGapStart, so
        // the equality holds there and the address jumps to kLoaderGapEnd. Without the cut a
        // record could step past that point and the gap would be sent.
        address = address + count == kLoaderGapStart ? kLoaderGapEnd : address + kRecordSize;
    }
    return FinalizeAndBurn(DownloadProcedure::Loader);
}

// Sends the check value, judges the reply by the block flag and then waits out the burn. Unlike
// Fail, a refusal here abandons in a multiple update too.
bool CFirmwareDownload::FinalizeAndBurn(DownloadProcedure procedure) {
    m_host.WriteLog("Software Download Complete");
    m_host.WriteLog("Final Burn");
    m_pNode->m_bDownloadBeginAck = 1;
    m_pNode->m_bDownloadBlockAck = 0;
    m_pConnection->FinalizeDownload(m_pNode->m_nAddress, m_nCheckValue);
    // WholeFile reads the flag right after FinalizeDownload returns; the other two pump and wait
    // up to 30 seconds for the reply.
    if (procedure != DownloadProcedure::WholeFile) {
        Pump();
        if (!WaitWhileBeginFlag(kFinalizeWaitMs)) return false;
    }
    if (!m_pNode->m_bDownloadBlockAck) {
        if (!m_rules.multiple)
            m_host.ShowText("Update Failed");
        else
            m_host.ShowText(procedure == DownloadProcedure::Loader ? "Update Failed, see log"
                                                                   : "Update Failed - see log");
        m_host.WriteLog("Update Failed");
        m_host.Tell("Update Failed");
        // The result is ignored, as the update has already failed. Split and Loader skip this
        // clear in a multiple update.
        if (!m_rules.multiple || procedure == DownloadProcedure::WholeFile)
            ClearFlashBlock(kClearAfterFailedFinalize);
        m_host.Abandon();
        return false;
    }
    const int burn = procedure == DownloadProcedure::Split       ? m_rules.splitBurnSeconds
                     : procedure == DownloadProcedure::WholeFile ? m_rules.wholeFileBurnSeconds
                                                                 : m_rules.loaderBurnSeconds;
    for (int seconds = burn; seconds >= 1; --seconds) {
        // The image has been acknowledged by now, so cancelling just ends the countdown; the
        // loader's reset and Finished are then left out.
        if (Cancelled()) return false;
        m_host.ShowText(FormatText("Final Burn: %d secs remaining", seconds));
        if (m_rules.multiple && procedure == DownloadProcedure::WholeFile) m_host.ShowElapsed();
        Clock().Sleep(kCountdownStepMs);
        Pump();
    }
    // Loader downloads alone end with a reset command. One second of sleep and a countdown of five
    // follow it, about six seconds before Finished is called.
    if (procedure == DownloadProcedure::Loader) {
        const CString resetting =
            FormatText("Resetting %s", GetControllerTypeName(m_pNode->m_config.m_nControllerType));
        m_host.ShowText(resetting);
        m_host.WriteLog(resetting);
        m_pConnection->ResetController(m_pNode->m_nAddress);
        Clock().Sleep(kCountdownStepMs);
        Pump();
        for (int seconds = kResetSeconds; seconds >= 1; --seconds) {
            if (Cancelled()) return false;
            m_host.ShowText(FormatText("Resetting: %d secs remaining", seconds));
            Clock().Sleep(kCountdownStepMs);
            Pump();
        }
    }
    m_host.Finished();
    return true;
}
