#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CDeviceConnection;
class CNode;

// A controller's firmware goes in one of three ways, by its type and version.
enum class DownloadProcedure { None, Split, WholeFile, Loader };

DownloadProcedure ChooseDownloadProcedure(const CNode& node);
// False for the controller types that take no software download at all.
bool HasDownloadProcedure(u8 controllerType);

// Where the procedures cut the image.
namespace FirmwareLayout {
inline constexpr u32 kBlockSize = 128;      // data block of the split and whole-file procedures
inline constexpr u32 kSplitLowEnd = 0x1000; // split: 0x0000-0x0FFF, then 0x7000 to the end
inline constexpr u32 kSplitHighStart = 0x7000;
inline constexpr u32 kRecordSize = 160;        // loader record
inline constexpr u32 kLoaderGapStart = 0x2000; // loader: bank 1 is neither erased nor written
inline constexpr u32 kLoaderGapEnd = 0x4000;
inline constexpr u32 kLoaderEnd = 0xFFFE; // the loader's last two bytes are never sent
inline constexpr u32 kLoaderImageMax = 0x10000;
inline constexpr std::size_t kFileMax = 16 * 1024 * 1024; // no controller image comes near this
} // namespace FirmwareLayout

// The number in hexadecimal in the path's last eight characters, scanned as "%x" scans (blanks and
// a 0x skipped, digits up to the first other character): ..._1A2B.BIN gives 0x1A2B. False when the
// path is shorter or no digit stands there.
bool ScanCheckValue(const CString& path, u32& value);

// The bytes of an image of this length that the procedure sends, as its progress counts them.
u32 DownloadSize(DownloadProcedure procedure, std::size_t length);

// Why an image of this length cannot go by the procedure (a phrase completing "The file %s "), or
// empty when it can.
CString ImageLengthProblem(DownloadProcedure procedure, std::size_t length);

// Reads a firmware file whole, or one byte past kFileMax at most, which ImageLengthProblem then
// refuses; false with the reason in error when it cannot be read.
bool ReadFirmwareFile(const CString& path, std::vector<u8>& image, CString& error);

// What the procedures need of the dialog that runs them.
class IDownloadHost {
public:
    virtual ~IDownloadHost() = default;
    virtual bool IsCancelled() = 0;
    // The status text; the multiple update also puts it in the row's Action cell.
    virtual void ShowText(const CString& text) = 0;
    // One line of the update log; a host without one ignores it.
    virtual void WriteLog(const CString& text) = 0;
    // A message box; a host that shows none ignores it.
    virtual void Tell(const CString& text) = 0;
    // After a failure the single dialog ends itself; the multiple update goes on.
    virtual void Abandon() = 0;
    virtual void BeginProgress(u32 size) = 0;
    virtual void ShowProgress(u32 bytesDone) = 0;
    virtual void ShowElapsed() = 0;
    // The end of a successful procedure.
    virtual void Finished() = 0;
};

// What the two hosts do differently.
struct DownloadRules {
    bool multiple = false; // texts, logging and failure reports of the multiple update
    int clearAttempts = 1;
    double clearPauseBefore = 0; // seconds around each clear command
    double clearPauseAfter = 0;
    std::int64_t initClearWaitMs = 0; // waits for the clear's acknowledgement
    std::int64_t eraseClearWaitMs = 0;
    std::int64_t blockAckWaitMs = 0; // wait for a block's acknowledgement after its send
    bool slowDownloadPause = false;  // 0.1 s after each block under the slow-download switch
    double recordPause = 0;          // after each loader record
    int splitBurnSeconds = 10;
    int wholeFileBurnSeconds = 10;
    int loaderBurnSeconds = 5;
};
extern const DownloadRules kSingleUpdateRules;
extern const DownloadRules kMultipleUpdateRules;

// The firmware download procedures over one node's connection, from an image held whole in memory.
// Every command waits for its reply as the connection's wait mode says; every wait dispatches
// messages, so the host's cancel is served inside.
class CFirmwareDownload {
public:
    CFirmwareDownload(IDownloadHost& host, const DownloadRules& rules) : m_host(host), m_rules(rules) {}

    void SetTarget(CDeviceConnection* connection, CNode* node);
    void SetImage(std::vector<u8> image, u32 checkValue);
    const std::vector<u8>& Image() const { return m_image; }

    bool Run(DownloadProcedure procedure);
    bool ClearFlashBlock(int code);
    // One data block of the image with its sum, tried until acknowledged; the caller reads the
    // node's download block flag afterwards.
    void LoadBlock(u32 offset, u32 length);
    static u8 LoaderChecksum(const u8* bytes, u8 count);
    bool DownloadSplit();
    bool DownloadWholeFile();
    bool DownloadViaLoader();

    // Working values of the procedure in hand.
    u32 m_nFileLength = 0;
    u32 m_nCheckValue = 0;
    u32 m_nOffset = 0;
    u8 m_nBlockLength = 0;
    u32 m_nFlashBank = 0;
    u32 m_nBytesDone = 0;
    std::int64_t m_nBlockTimer = 0;
    u8 m_aBlock[FirmwareLayout::kRecordSize + 5] = {};

private:
    bool Cancelled() { return m_host.IsCancelled(); }
    void Pump();
    // Pumps while the download begin flag is set and limitMs has not passed; false on a cancel.
    bool WaitWhileBeginFlag(std::int64_t limitMs);
    // A procedure's failure: a box and the dialog's end, or the action and maybe a log line.
    bool Fail(const CString& text, bool logged);
    bool SendBlocks(u32 from, u32 to, bool wholeFile);
    bool SendRecord(u32 address, u32 count);
    bool FinalizeAndBurn(DownloadProcedure procedure);
    void Count(u32 bytes);

    IDownloadHost& m_host;
    const DownloadRules& m_rules;
    CDeviceConnection* m_pConnection = nullptr;
    CNode* m_pNode = nullptr;
    std::vector<u8> m_image;
};
