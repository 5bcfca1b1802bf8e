#pragma once

#include "platform/cstring.h"
#include "platform/types.h"

class CDevice;
class CNode;

// Kinds of I/O log entries; the number is also the row's image.
enum LogEntryKind : u8 {
    LOG_COMMAND = 1,
    LOG_RESPONSE = 2,
    LOG_NOTIFICATION = 3,
    LOG_ERROR = 4,
    LOG_DETAIL = 5,
    LOG_TIMEOUT = 6,
};

// The sounds the reply handlers play: the two chosen in the Options menu and the event sounds.
enum class SoundId { TagRead, ReadWriteError, Wave242, Wave243, Wave244, Wave245, Wave246, Wave247, Wave249 };

// Buttons, and for an "OK" box the icon: MB_ICONSTOP and MB_ICONINFORMATION stand alone as OK boxes
// with that icon. A plain box shows a warning icon, a Yes/No box a question.
enum MessageBoxType {
    MB_OK = 0,
    MB_OKCANCEL = 1,
    MB_YESNO = 4,
    MB_ICONSTOP = 0x10,
    MB_ICONINFORMATION = 0x40,
};
inline constexpr int kMessageBoxButtons = 0x0F;
enum MessageBoxResult { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Everything the link layer needs of the application shell. The Qt shell implements it; tests use
// a recording fake. Method names follow the shell objects that carry them (log view, property
// view, application, sound players, demo and Please Wait windows).
class IShellServices {
public:
    virtual ~IShellServices() = default;

    // I/O log view.
    virtual void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                          const CString& port, const CString& nodeLabel, const CString& detail,
                          const CString& tagData, const u8* raw, u16 rawLength) = 0;
    virtual void AddMiscInfo(u32 unused, const CString& text) = 0;
    // A Misc Info line about one device: like an entry, it names the device (kind name and port
    // text) and the node.
    virtual void AddDeviceMiscInfo(const CString& deviceKindName, const CString& port,
                                   const CString& nodeLabel, const CString& text) = 0;

    // Property view and device tree; each does nothing while no view exists.
    virtual void RefreshPages(CNode* node) = 0;
    virtual void UpdateStatusText(CNode* node, BOOL countMessage) = 0;
    virtual void RebuildTree() = 0;
    virtual void UpdateNodeItemText(CNode* node) = 0;
    virtual void UpdateNodeItemImage(CNode* node) = 0;
    virtual void RemoveDevice(CDevice* device) = 0;

    // Dispatches what is pending; may block until the next event (the service tick is one).
    virtual void PumpOneMessage() = 0;
    virtual CString GetGatewayErrorText(u8 code) = 0;

    // Plays the sound once when its player exists. Callers test the sound toggle first.
    virtual void PlaySound(SoundId sound) = 0;

    virtual bool IsDemoWindowOpen() = 0;
    virtual void AppendDemoText(const CString& text) = 0;
    virtual void OpenPleaseWait(const CString& message) = 0;
    virtual void ClosePleaseWait() = 0;

    virtual int MessageBox(const CString& text, MessageBoxType type = MB_OK) = 0;
    // The same box with its own caption in place of the program's name.
    virtual int MessageBoxWithCaption(const CString& text, MessageBoxType type, const CString& caption) {
        (void)caption;
        return MessageBox(text, type);
    }
    // File dialogs: true with the chosen path, false when the user cancels.
    virtual bool GetOpenFileName(const CString& filter, const CString& defaultExtension, CString& path) = 0;
    virtual bool GetSaveFileName(const CString& filter, const CString& defaultExtension, CString& path) = 0;
    // The "Tag Presence Detect" confirmation; returns IDCANCEL when the user declines.
    virtual int RunTagPresenceDetectDlg() = 0;

    // Values of the profile section "Quillmark".
    virtual CString GetProfileString(const CString& name, const CString& defaultValue) = 0;
    virtual void WriteProfileString(const CString& name, const CString& value) = 0;
};

// The installed shell, or one that does nothing when none is installed.
IShellServices& Shell();
void SetShellServices(IShellServices* shell);

// What the reply handlers of both engines do after a tag operation: the tag-read sound while the
// sound toggle is on, and the text to the demo window while it is open.
void PlayEventSound(SoundId sound);
void PlayTagReadSound();
void AppendToDemoWindow(const CString& text);
