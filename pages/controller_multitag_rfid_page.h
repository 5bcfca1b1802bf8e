#pragma once

#include "pages/tag_data.h"
#include "pages/tag_data_text.h"
#include "shell/page_base.h"

#include <functional>

class QGroupBox;
class QTreeWidget;

// Work on several HF tags at once: an inventory lists the tags in the field; each operation goes
// to the tags selected in the list, one command per tag by its ID, or to all tags in the field.
class CControllerMultitagRFIDPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerMultitagRFIDPage(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void OnSetActive() override;
    void RefreshFromNode() override;

    QTreeWidget* TagList() const { return m_pList; }

    // The fields, in the order of the data exchange.
    CString m_strData;
    int m_nNotation = 0;
    u32 m_nTimeout = 0;
    u32 m_nLength = 0;
    u32 m_nStart = 0;
    u32 m_nTagLimit = 0;
    BOOL m_bRepeat = FALSE;
    BOOL m_bReadWithId = FALSE;
    int m_nAnticollisionMode = 0;
    int m_nTags = 0; // 0 the selected tags, 1 all tags in the field
    CString m_strInventoryAfi;
    CString m_strNewAfi;
    CString m_strFillByte;
    BOOL m_bContinuousWithId = FALSE;
    u32 m_nDuplicateDelay = 0;
    u32 m_nBlockCount = 0;
    u32 m_nStartBlock = 0;
    CString m_strNewDsfid;
    u32 m_nCounterAddress = 0;
    int m_nSize = 0;
    u32 m_nStep = 0;

    // The bytes of the two-character texts.
    u8 m_nInventoryAfi = 0;
    u8 m_nNewAfi = 0;
    u8 m_nNewDsfid = 0;
    u8 m_nFill = 0;

    CTagDataBuffer m_data{u32(kFrameBufferSize)};
    // The length always follows the text, an empty one included.
    CTagDataText m_dataText{m_data, m_strData, m_nNotation, m_nLength,
                            CTagDataText::LengthFollows::EveryText};

private:
    using TagRun = tag_list::TagRun;
    using TagCommand = tag_list::TagCommand;
    using AllCommand = std::function<bool(CDeviceConnection&, u8 address)>;

    void BuildControls();
    void DeclareFields();
    bool All() const { return m_nTags == 1; }
    // Reads the controls back and the one-byte texts; false after a prompt.
    bool TakeControls();
    TagRun ForEachSelectedTag(const TagCommand& command, const std::function<void(u8 entry)>& before = {});
    // Empties the list and the node's table, then sends the all-tags command.
    bool SendToAll(const AllCommand& command);
    void EmptyTable();

    void OnInventory();
    void OnRead();
    void OnWrite();
    void OnFill();
    void OnContinuousStart();
    void OnContinuousStop();
    void OnEasSet(bool set);
    void OnEasLock();
    void OnEasAlarm();
    void OnAfiWrite();
    void OnAfiLock();
    void OnDsfidWrite();
    void OnDsfidLock();
    void OnGetInfo();
    void OnBlockRead();
    void OnBlockLock();
    void OnCounter(bool increment);
    void OnTagsChoice(int tags);
    void UpdateCounterEnabling();

    QTreeWidget* m_pList = nullptr;
    QGroupBox* m_pFeatures = nullptr;
    QGroupBox* m_pBlocks = nullptr;
    QGroupBox* m_pCounter = nullptr;
    QWidget* m_pReadWithId = nullptr;
    bool m_bCounterByVersion = true;
};
