#pragma once

#include "shell/tools/tool_dialog.h"

#include <vector>

class CDevice;
class CNode;

// "Gateway/Hub Software Update": loads a firmware image of fixed size into the gateway or hub whose
// own record is current when the dialog is made, in acknowledged 128-byte segments. The control
// page's "Update S/W" button makes one and runs exec().
class CGatewayUpdateDlg : public CToolDlg {
    Q_OBJECT
public:
    explicit CGatewayUpdateDlg(QWidget* parent = nullptr);

    void OnStartUpdate();
    void OnBrowse();
    void OnChangeFilePath();
    void OnCancel() override;

    // The image size the node takes: a hub's and a gateway's.
    static u32 ExpectedImageSize(const CNode& node);

    CString m_strFilePath;
    CString m_strStatus;
    u8 m_bCancelled = 0;
    CNode* m_pNode = nullptr;
    CDevice* m_pDevice = nullptr;

private:
    void SetStatus(const CString& text);
    void SetRunning(bool running);
    // Pumps until the flag is set; false on a cancel or when the limit passes first.
    bool WaitForFlag(const u8& flag);
    void Stop(const CString& text);
};
