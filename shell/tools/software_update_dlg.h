#pragma once

#include "shell/tools/firmware_download.h"
#include "shell/tools/tool_dialog.h"

class CDevice;
class CNode;
class QCheckBox;

// "Controller Software Update": replaces the firmware of the node that is current when the dialog
// is made. The "Update S/W" buttons of the controller pages make one and run exec().
class CSoftwareUpdateDlg : public CToolDlg, private IDownloadHost {
    Q_OBJECT
public:
    explicit CSoftwareUpdateDlg(QWidget* parent = nullptr);

    void OnStartUpdate();
    void OnBrowse();
    void OnChangeFilePath();
    void OnClearDeviceSignature();
    void OnCancel() override;

    // The download primitives and procedures, run on this dialog's node.
    bool ClearFlashBlock(int code) { return m_download.ClearFlashBlock(code); }
    void LoadBlock(u32 offset, u32 length) { m_download.LoadBlock(offset, length); }
    static u8 LoaderChecksum(const u8* bytes, u8 count) {
        return CFirmwareDownload::LoaderChecksum(bytes, count);
    }
    bool DownloadSplit() { return m_download.DownloadSplit(); }
    bool DownloadWholeFile() { return m_download.DownloadWholeFile(); }
    bool DownloadViaLoader() { return m_download.DownloadViaLoader(); }

    CString m_strFilePath;
    CString m_strStatus;
    int m_nRegisterOption = 0;
    u8 m_bCancelled = 0;
    CNode* m_pNode = nullptr;
    CDevice* m_pDevice = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // IDownloadHost
    bool IsCancelled() override { return m_bCancelled != 0; }
    void ShowText(const CString& text) override { SetStatus(text); }
    void WriteLog(const CString&) override {}
    void Tell(const CString& text) override;
    void Abandon() override { OnCancel(); }
    void BeginProgress(u32 size) override;
    void ShowProgress(u32 bytesDone) override;
    void ShowElapsed() override {}
    void Finished() override {}

    void SetStatus(const CString& text);
    // Reads the controls into the members.
    void UpdateData();
    void SetRunning(bool running);
    bool BehindGateway() const;
    // The checks of a chosen file before anything is sent; false after telling the user.
    bool TakeImage(DownloadProcedure& procedure);
    void EndDownloadMode();
    // The register defaults after a successful update; false when a cancel cut them short.
    bool RestoreRegisters();

    CFirmwareDownload m_download;
    QCheckBox* m_pRegisterOption = nullptr;
    QPushButton* m_pClearSignature = nullptr;
    bool m_bBeganDownloadMode = false;
};
