#pragma once

// The UHF radio settings of a UHF controller with the EPC read and write, one implementation for
// both levels: the normal level edits power, RF channel and Choose Nearest and sends the rest of
// the settings as last read; the maintenance level edits every setting.

#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/page_base.h"

inline constexpr u32 kMaxUhfPowerMw = 500;
inline constexpr int kEpcBytes = 12;

class CUhfConfigPage : public CPropertyPage {
    Q_OBJECT
public:
    bool IsEng() const { return m_bEng; }

    // Window creation: the current node's EPC starts as twelve zero bytes.
    void OnInitDialog() override;
    void RefreshFromNode() override;

    void OnReadEpc();
    void OnWriteEpc();
    void OnGetUhfConfig();
    void OnSetUhfConfig();
    void OnEpcInventory();
    // The user left the EPC edit: its text goes into the node's EPC.
    void OnKillFocusEpc();

    BOOL m_bChooseNearest = FALSE;
    BOOL m_bHopping = FALSE;
    BOOL m_bTarget = FALSE;
    BOOL m_bSelected = FALSE;
    u32 m_nPower = 0;
    CString m_strEpc;
    u32 m_nTimeout = 0;
    int m_nInventoryType = 0;
    int m_nModulation = 0;
    int m_nProtocol = 0;
    int m_nQ = 0;
    int m_nRegion = 0;
    int m_nChannel = 0;
    int m_nSession = 0;
    BOOL m_bRepeat = FALSE;

protected:
    CUhfConfigPage(bool eng, const char* objectName, QWidget* parent);

private:
    void BuildControls();
    void DeclareFields();
    void ShowEpc();
    // The EPC text into the node's EPC; a refused text changes nothing (and is prompted).
    bool TakeEpc(CNode& node, bool prompt);

    bool m_bEng;
};
