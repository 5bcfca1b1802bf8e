#pragma once

#include "shell/tools/firmware_download.h"
#include "shell/tools/tool_dialog.h"

#include <QFont>

#include <cstdio>

class CDevice;
class CNode;
class QCheckBox;
class QTableWidget;

// The update run and its download procedures share these; one such dialog is open at a time.
extern CDevice* g_pUpdateDevice;
extern CNode* g_pUpdateNode;
extern bool g_bStopAfterCurrent;
extern bool g_bUpdateCancelled;

inline constexpr int kUpdateListNodes = 16;

// "Multi Controller Update": one firmware file into several controllers on the subnet of the
// current gateway or hub, one after another, each in its own download mode, with an optional
// update log.
class CMultiControllerUpdateDlg : public CToolDlg, private IDownloadHost {
    Q_OBJECT
public:
    explicit CMultiControllerUpdateDlg(QWidget* parent = nullptr);
    ~CMultiControllerUpdateDlg() override;

    // Refuses a device that is not a gateway or hub before the dialog shows.
    int exec() override;
    // The opening checks and the list; false when the dialog ends at once.
    bool OnInitDialog();

    void OnSelectAll();
    void OnClearAll();
    void OnUpdateControllers();
    void OnStopAfterCurrent();
    void OnCancel() override;
    void OnClose();

    void WriteLog(const CString& text) override;
    void CloseLog();
    void SetAction(const CString& text);
    void SetProgressText(u8 percent);
    void SetStartTime();
    void UpdateElapsed();
    void ShowVersion();
    void ShowCrc();
    void UpdateProgress();
    void FillNodeList();

    // The download primitives and procedures, run on g_pUpdateNode.
    bool ClearFlashBlock(int code) { return m_download.ClearFlashBlock(code); }
    void LoadBlock(u32 offset, u32 length) { m_download.LoadBlock(offset, length); }
    static u8 LoaderChecksum(const u8* bytes, u8 count) {
        return CFirmwareDownload::LoaderChecksum(bytes, count);
    }
    bool DownloadSplit() { return m_download.DownloadSplit(); }
    bool DownloadWholeFile() { return m_download.DownloadWholeFile(); }
    bool DownloadViaLoader() { return m_download.DownloadViaLoader(); }

    QTableWidget* NodeList() const { return m_pList; }
    bool IsRowChecked(int node) const;
    void SetRowChecked(int node, bool checked);

    CString m_strStatus;
    CString m_strNodeId;
    CString m_strFirmwarePath;
    bool m_bLogOption = false;
    CString m_strStopText;
    bool m_bRegisterOption = false;
    CString m_strLogPath;
    u8 m_nCurrentRow = 0;
    u8 m_nCheckedCount = 0;
    CTime m_timeRunStart;
    u32 m_nBytesDone = 0;
    u32 m_nCurrentSize = 0;
    u32 m_nFinishedBytes = 0;
    u32 m_nTotalBytes = 0;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class NodeOutcome { Done, Failed, Abort, EndRun };

    // IDownloadHost; WriteLog above serves it too.
    bool IsCancelled() override { return g_bUpdateCancelled; }
    void ShowText(const CString& text) override { SetAction(text); }
    void Tell(const CString&) override {}
    void Abandon() override {}
    void BeginProgress(u32 size) override;
    void ShowProgress(u32 bytesDone) override;
    void ShowElapsed() override { UpdateElapsed(); }
    void Finished() override;

    void BuildControls();
    void UpdateData();
    void SetCell(int column, const CString& text);
    void SetRunButtons(bool running);
    // Refusals before anything is sent; false after telling the user.
    bool ChooseFiles(u8 controllerType);
    NodeOutcome UpdateNode(u8 address, bool first);
    void EndGatewayDownloadMode();
    // Ends a run early: buttons back, the subnet speed restored once it was changed, the log closed.
    void Abort(bool restoreSubnet);
    CString VersionText(const CNode& node) const;

    CFirmwareDownload m_download;
    std::FILE* m_pLogFile = nullptr;
    QFont m_listFont;
    u8 m_nSubnetSpeed = 0;
    DownloadProcedure m_procedure = DownloadProcedure::None;
    u32 m_nCheckValue = 0;
    std::vector<u8> m_image;

    QTableWidget* m_pList = nullptr;
    QLabel* m_pStatusText = nullptr;
    QLabel* m_pNodeIdText = nullptr;
    QLabel* m_pFirmwarePathText = nullptr;
    QLabel* m_pStopLabel = nullptr;
    QCheckBox* m_pLogOption = nullptr;
    QCheckBox* m_pRegisterOption = nullptr;
    QPushButton* m_pClose = nullptr;
    QPushButton* m_pSelectAll = nullptr;
    QPushButton* m_pClearAll = nullptr;
    QPushButton* m_pStopAfterCurrent = nullptr;
    QPushButton* m_pUpdateControllers = nullptr;
    QProgressBar* m_pControllerProgress = nullptr;
    QProgressBar* m_pOverallProgress = nullptr;
};
