#pragma once

#include "shell/tools/tool_dialog.h"

class CDevice;

// The .GCFG file: a gateway's or hub's whole configuration memory, 416 blocks of 128 bytes in block
// order, no header, no trailer.
namespace Gcfg {
inline constexpr u32 kBlockSize = 128;
inline constexpr u32 kBlockCount = 416;
inline constexpr u32 kFileSize = kBlockSize * kBlockCount; // 53,248
inline constexpr const char* kFilter = "Gateway/Hub Configuration (*.GCFG)|*.GCFG||";
inline constexpr const char* kDefaultExtension = ".GCFG";
} // namespace Gcfg

// What the save and the load dialog share: the current device, the path row, the status, the
// progress over the blocks, the cancel flag and the buttons.
class CGatewayConfigDlgBase : public CToolDlg {
    Q_OBJECT
public:
    void OnBrowse();
    void OnChangeFilePath();

    CString m_strFilePath;
    CString m_strStatus;
    u8 m_bCancelled = 0;
    CDevice* m_pDevice = nullptr;

protected:
    CGatewayConfigDlgBase(bool save, QWidget* parent);
    void SetStatus(const CString& text);
    void SetRunning(bool running);
    CString KindName() const;

private:
    bool m_bSave;
};
