#pragma once

#include "link/shell_services.h"
#include "platform/cstring.h"

#include <deque>
#include <functional>
#include <map>
#include <vector>

// One captured I/O log call: an AddEntry (kind 1..6) or an AddMiscInfo (kind 0).
struct LoggedRow {
    u8 kind = 0;
    CString device;
    CString port;
    CString node;
    CString detail;
    CString tagData;
    std::vector<u8> raw;
};

// One file dialog as the code asked for it: save or open, filter, default extension, proposed name.
struct FileDialogCall {
    bool save = false;
    CString filter;
    CString defaultExtension;
    CString proposed;
};

// The shell as tests see it: records every log row, refresh and message box, answers message boxes
// and file dialogs from scripts, keeps settings in memory, and pumps through a hook (the test loop).
class RecordingShell : public IShellServices {
public:
    RecordingShell() { SetShellServices(this); }
    ~RecordingShell() override { SetShellServices(nullptr); }

    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override;
    void AddMiscInfo(u32 unused, const CString& text) override;
    void AddDeviceMiscInfo(const CString& deviceKindName, const CString& port, const CString& nodeLabel,
                           const CString& text) override {
        rows.push_back(LoggedRow{0, deviceKindName, port, nodeLabel, text, {}, {}});
    }
    void RefreshPages(CNode* node) override {
        refreshedPages.push_back(node);
        if (onRefreshPages) onRefreshPages(node);
    }
    void UpdateStatusText(CNode* node, BOOL countMessage) override {
        statusUpdates.push_back({node, countMessage});
    }
    void RebuildTree() override {
        ++treeRebuilds;
        if (onRebuildTree) onRebuildTree();
    }
    void UpdateNodeItemText(CNode* node) override { itemTextUpdates.push_back(node); }
    void UpdateNodeItemImage(CNode* node) override { itemImageUpdates.push_back(node); }
    void RemoveDevice(CDevice* device) override;
    void PumpOneMessage() override;
    CString GetGatewayErrorText(u8 code) override;
    void PlaySound(SoundId sound) override { sounds.push_back(sound); }
    bool IsDemoWindowOpen() override { return demoWindowOpen; }
    void AppendDemoText(const CString& text) override { demoText.push_back(text); }
    void OpenPleaseWait(const CString& message) override {
        pleaseWaitOpen = true;
        pleaseWaitMessage = message;
    }
    void ClosePleaseWait() override { pleaseWaitOpen = false; }
    int MessageBox(const CString& text, MessageBoxType type = MB_OK) override;
    int MessageBoxWithCaption(const CString& text, MessageBoxType type, const CString& caption) override {
        messageBoxCaptions[messageBoxes.size()] = caption;
        return MessageBox(text, type);
    }
    bool GetOpenFileName(const CString& filter, const CString& defaultExtension, CString& path) override;
    bool GetSaveFileName(const CString& filter, const CString& defaultExtension, CString& path) override;
    int RunTagPresenceDetectDlg() override {
        ++tagPresenceDialogs;
        return tagPresenceAnswer;
    }
    CString GetProfileString(const CString& name, const CString& defaultValue) override;
    void WriteProfileString(const CString& name, const CString& value) override {
        settings[name.str()] = value;
    }

    // Rows of one kind, and the details of rows of one kind, in order.
    std::vector<LoggedRow> RowsOfKind(u8 kind) const;
    std::vector<CString> Details(u8 kind) const;
    bool HasRow(u8 kind, const CString& detail) const;
    void Clear();

    std::vector<LoggedRow> rows;
    std::vector<CNode*> refreshedPages;
    std::vector<std::pair<CNode*, BOOL>> statusUpdates;
    int treeRebuilds = 0;
    std::vector<CNode*> itemTextUpdates;
    std::vector<CNode*> itemImageUpdates;
    std::vector<CDevice*> removedDevices;
    std::vector<SoundId> sounds;
    bool demoWindowOpen = false;
    std::vector<CString> demoText;
    bool pleaseWaitOpen = false;
    CString pleaseWaitMessage;
    std::vector<CString> messageBoxes;
    std::vector<int> messageBoxTypes;                 // the type of each box, icon flags included
    std::deque<int> messageBoxAnswers;                // answered in order; IDOK (or IDYES) when empty
    std::function<void(const CString&)> onMessageBox; // runs inside the box, as a modal loop would
    std::deque<CString> fileDialogAnswers;            // a path, or empty for a cancelled dialog
    std::vector<FileDialogCall> fileDialogs;
    std::function<void(const LoggedRow&)> onRow; // runs inside each log call, after recording it
    int tagPresenceDialogs = 0;
    int tagPresenceAnswer = IDOK;
    std::map<std::string, CString> settings;
    std::function<void()> pump;                 // what PumpOneMessage does; the test loop installs it
    std::function<void(CNode*)> onRefreshPages; // the page tests refresh their pages from here
    long pumpCalls = 0;
    std::map<std::size_t, CString> messageBoxCaptions; // by the index of the box in messageBoxes
    std::function<void()> onRebuildTree;               // runs at each tree rebuild, after counting it
};
