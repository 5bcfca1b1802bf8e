#pragma once

#include "pages/tag_data.h"
#include "pages/tag_data_text.h"
#include "shell/page_base.h"

class QGroupBox;

// Work on the one tag in front of the controller: its ID, its data, continuous reading, block
// locks, the EAS bit and counters in its memory.
class CControllerRFIDPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerRFIDPage(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    void RefreshFromNode() override;

    // The fields, in the order of the data exchange.
    u32 m_nCrStart = 0;
    u32 m_nCrLength = 0;
    u32 m_nDuplicateDelay = 0;
    CString m_strData;
    int m_nNotation = 0;
    u32 m_nTimeout = 0;
    u32 m_nStartBlock = 0;
    u32 m_nBlockTimeout = 0;
    CString m_strFillByte;
    u32 m_nLength = 0;
    u32 m_nStart = 0;
    u32 m_nBlockCount = 0;
    BOOL m_bIncludeTagIds = FALSE;
    BOOL m_bRepeat = FALSE;
    u32 m_nStep = 0;
    int m_nSize = 0;
    u32 m_nCounterAddress = 0;

    CTagDataBuffer m_data{u32(kFrameBufferSize)};
    // A text without bytes leaves the length as it was.
    CTagDataText m_dataText{m_data, m_strData, m_nNotation, m_nLength,
                            CTagDataText::LengthFollows::TextWithBytes};

private:
    void BuildControls();
    void DeclareFields();

    void OnReadTagId();
    void OnTagSearch();
    void OnReadTagData();
    void OnWriteTagData();
    void OnFillTag();
    void OnContinuousStart();
    void OnContinuousStop();
    void OnLockBlocks();
    void OnGetBlockStatus();
    void OnEas(int operation);
    void OnCounter(bool increment);
    void OnLengthKillFocus();
    // The last-write text, kept by the node except at address 30.
    void StoreWriteText(CNode& node, const CString& text);

    QGroupBox* m_pEasGroup = nullptr;
    QGroupBox* m_pLockGroup = nullptr;
    QGroupBox* m_pCounterGroup = nullptr;
    QWidget* m_pIncludeTagIds = nullptr;
};
