#pragma once

#include "shell/page_base.h"

struct ExtendedCrSettings;

// The controller's extended continuous read mode: which passing tags are reported, what is
// reported of them, and which operations are performed on them. The settings are packed into
// the current node's ExtendedCrSettings and sent whole.
class CExtendedCRPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CExtendedCRPage(QWidget* parent = nullptr);

    // The settings as the page's fields give them (Start), and the request that ends the mode.
    void PackSettings(ExtendedCrSettings& settings) const;
    static void PackStop(ExtendedCrSettings& settings);

    // Report filters.
    BOOL m_bDuplicateDelay = FALSE;
    u32 m_nDuplicateDelay = 0;
    BOOL m_bReportAfi = FALSE;
    u32 m_nReportAfi = 0;
    BOOL m_bReportEas = FALSE;
    int m_nReportEas = 0;
    BOOL m_bReportDsfid = FALSE;
    u32 m_nReportDsfid = 0;
    BOOL m_bReportAllData = FALSE;
    // Report options.
    BOOL m_bTagId = FALSE;
    BOOL m_bTagData = FALSE;
    u32 m_nTagDataStart = 0;
    u32 m_nTagDataBytes = 0;
    BOOL m_bMemoryStatus = FALSE;
    u32 m_nStatusStart = 0;
    u32 m_nStatusBlocks = 0;
    BOOL m_bOptionAfi = FALSE;
    BOOL m_bOptionEas = FALSE;
    BOOL m_bOptionDsfid = FALSE;
    BOOL m_bTagSize = FALSE;
    BOOL m_bTagLeft = FALSE;
    // Operation filters.
    BOOL m_bOperationAfi = FALSE;
    u32 m_nOperationAfi = 0;
    BOOL m_bOperationEas = FALSE;
    int m_nOperationEas = 0;
    BOOL m_bOperationDsfid = FALSE;
    u32 m_nOperationDsfid = 0;
    BOOL m_bOperationAllData = FALSE;
    // Operation options.
    BOOL m_bSetClearEas = FALSE;
    int m_nSetClearEas = 0; // 0 OFF clears the bit, 1 ON sets it
    BOOL m_bWriteAfi = FALSE;
    u32 m_nNewAfi = 0;
    BOOL m_bLockMemory = FALSE;
    u32 m_nLockStart = 0;
    u32 m_nLockBlocks = 0;
    // Bottom.
    int m_nAnticollisionMode = 0;
    u32 m_nTimeout = 0;

private:
    void BuildControls();
    void DeclareFields();
    void OnStart();
    void OnStop();
};
