/*
 * Holds the process-wide shell, application state and current selection that the link code reaches
 * through Shell(), App() and two globals. Both accessors fall back to built-in defaults, so they
 * return a valid object even before anything is installed. The sound and demo helpers put the
 * user's settings between the reply handlers and the shell.
 */
#include "link/app_state.h"
#include "link/shell_services.h"

namespace {

// Stands in while no shell is installed (tools and fuzzing): answers every box with OK, cancels
// every file dialog and keeps no settings.
class NullShellServices final : public IShellServices {
public:
    void AddEntry(u8, const CString&, const CString&, const CString&, const CString&, const CString&,
                  const CString&, const CString&, const u8*, u16) override {}
    void AddMiscInfo(u32, const CString&) override {}
    void AddDeviceMiscInfo(const CString&, const CString&, const CString&, const CString&) override {}
    void RefreshPages(CNode*) override {}
    void UpdateStatusText(CNode*, BOOL) override {}
    void RebuildTree() override {}
    void UpdateNodeItemText(CNode*) override {}
    void UpdateNodeItemImage(CNode*) override {}
    void RemoveDevice(CDevice*) override {}
    void PumpOneMessage() override {}
    CString GetGatewayErrorText(u8) override { return {}; }
    void PlaySound(SoundId) override {}
    bool IsDemoWindowOpen() override { return false; }
    void AppendDemoText(const CString&) override {}
    void OpenPleaseWait(const CString&) override {}
    void ClosePleaseWait() override {}
    // Every box is answered OK whatever its buttons, so a Yes/No question gets neither IDYES nor
    // IDNO.
    int MessageBox(const CString&, MessageBoxType) override { return IDOK; }
    bool GetOpenFileName(const CString&, const CString&, CString&) override { return false; }
    bool GetSaveFileName(const CString&, const CString&, CString&) override { return false; }
    int RunTagPresenceDetectDlg() override { return IDOK; }
    CString GetProfileString(const CString&, const CString& defaultValue) override { return defaultValue; }
    void WriteProfileString(const CString&, const CString&) override {}
};

NullShellServices g_nullShell;
IShellServices* g_shell = &g_nullShell;
CAppState g_defaultAppState;
CAppState* g_appState = &g_defaultAppState;

} // namespace

CDevice* g_pCurrentDevice = nullptr;
CNode* g_pCurrentNode = nullptr;

IShellServices& Shell() { return *g_shell; }
// The shell is not owned or deleted here; its owner must keep it alive until another one, or null,
// is set.
void SetShellServices(IShellServices* shell) { g_shell = shell ? shell : &g_nullShell; }

void PlayEventSound(SoundId sound) {
    // The toggle is tested here because PlaySound leaves that to its callers.
    if (App().m_bSoundOn) Shell().PlaySound(sound);
}

void PlayTagReadSound() {
    PlayEventSound(SoundId::TagRead);
}

void AppendToDemoWindow(const CString& text) {
    if (Shell().IsDemoWindowOpen()) Shell().AppendDemoText(text);
}

CAppState& App() { return *g_appState; }
// Same rule as for the shell: null returns to the default state, which keeps whatever was changed
// in it earlier.
void SetAppState(CAppState* state) { g_appState = state ? state : &g_defaultAppState; }
