#pragma once

#include "pages/tag_data.h"
#include "pages/tag_data_text.h"
#include "shell/page_base.h"

class QTreeWidget;

// Work on the UHF tags in front of a UHF controller: an EPC inventory lists the tags; data reads,
// writes, fills and TID reads go to the selected tags by their EPC or to the nearest tag; the
// page also runs continuous reading and sets the reader's RF power.
class CUHFMultitagRFIDPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CUHFMultitagRFIDPage(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void RefreshFromNode() override;

    QTreeWidget* TagList() const { return m_pList; }

    // The power field (milliwatts) on the reader's 0..255 scale.
    static u8 PowerLevel(u32 milliwatts);

    // The fields, in the order of the data exchange.
    CString m_strData;
    int m_nNotation = 0;
    u32 m_nTimeout = 0;
    u32 m_nLength = 0;
    u32 m_nStart = 0;
    BOOL m_bRepeat = FALSE;
    BOOL m_bIncludeEpcs = FALSE;
    u32 m_nDuplicateDelay = 0;
    int m_nTagSource = -1; // 0 the selected tags, 1 the nearest tag; none until the window is made
    CString m_strFillByte;
    u32 m_nPower = 0;

    CTagDataBuffer m_data{2136};
    // The length always follows the text, an empty one included.
    CTagDataText m_dataText{m_data, m_strData, m_nNotation, m_nLength,
                            CTagDataText::LengthFollows::EveryText};

private:
    void BuildControls();
    void DeclareFields();
    bool Nearest() const { return m_nTagSource == 1; }
    void EmptyTable();
    // After Read, Read TID, Write and Fill: the rows show what came back.
    void RefreshWhenDone(const QPointer<CUHFMultitagRFIDPage>& self);

    void OnInventory();
    void OnRead();
    void OnReadTid();
    void OnWrite();
    void OnFill();
    void OnContinuousStart();
    void OnContinuousStop();
    void OnSetPower();
    void OnNearestChosen();

    QTreeWidget* m_pList = nullptr;
};
