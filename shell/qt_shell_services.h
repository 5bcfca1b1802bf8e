#pragma once

#include "link/shell_services.h"

#include <QString>

class CQuillmarkApp;
class QWidget;

// A file filter of the form "Name|pattern;pattern|...|" as Qt's file dialogs take it. Each pattern
// also matches its lower-case spelling: Linux file names are case-sensitive, the original's were not.
QString QtFileFilter(const CString& filter);
// Paths travel to the C runtime as bytes of the file system's encoding, not as Latin-1 texts.
CString PathFromQt(const QString& path);
QString PathToQt(const CString& path);

// Runs the "Tag Presence Detect " confirmation over parent and gives IDOK or IDCANCEL. The pages
// library installs the dialog; without one nothing is confirmed. Returns the runner installed before.
using TagPresenceDetectRunner = int (*)(QWidget* parent);
TagPresenceDetectRunner SetTagPresenceDetectRunner(TagPresenceDetectRunner runner);

// The shell services of the program on Qt. The log calls go to the I/O log view once it exists;
// message boxes and file dialogs run modally, and their nested loops keep serving the service timer.
class QtShellServices final : public IShellServices {
public:
    explicit QtShellServices(CQuillmarkApp& app) : m_app(app) {}

    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override;
    void AddMiscInfo(u32 unused, const CString& text) override;
    void AddDeviceMiscInfo(const CString& deviceKindName, const CString& port, const CString& nodeLabel,
                           const CString& text) override;

    void RefreshPages(CNode* node) override;
    void UpdateStatusText(CNode* node, BOOL countMessage) override;
    void RebuildTree() override;
    void UpdateNodeItemText(CNode* node) override;
    void UpdateNodeItemImage(CNode* node) override;
    void RemoveDevice(CDevice* device) override;

    void PumpOneMessage() override;
    CString GetGatewayErrorText(u8 code) override;

    void PlaySound(SoundId sound) override;
    bool IsDemoWindowOpen() override;
    void AppendDemoText(const CString& text) override;
    void OpenPleaseWait(const CString& message) override;
    void ClosePleaseWait() override;

    int MessageBox(const CString& text, MessageBoxType type = MB_OK) override;
    int MessageBoxWithCaption(const CString& text, MessageBoxType type, const CString& caption) override;
    bool GetOpenFileName(const CString& filter, const CString& defaultExtension, CString& path) override;
    bool GetSaveFileName(const CString& filter, const CString& defaultExtension, CString& path) override;
    int RunTagPresenceDetectDlg() override;

    CString GetProfileString(const CString& name, const CString& defaultValue) override;
    void WriteProfileString(const CString& name, const CString& value) override;

private:
    QWidget* DialogParent() const;
    QString TakeBoxCaption();
    bool RunFileDialog(bool save, const CString& filter, const CString& defaultExtension, CString& path);

    CQuillmarkApp& m_app;
    CString m_strBoxCaption; // the next box's caption; empty: the program's name
};
