#pragma once

#include "shell/page_base.h"

#include <QPixmap>

class QLabel;
class QProgressBar;
class CSectorKey;

// Loads a new key into every sector of a Mifare 1K or 4K tag, sector by sector, and tests a key by
// a read/write test of every sector; progress as a percentage, a bar and one LED per sector.
class CLoadKeyPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CLoadKeyPage(QWidget* parent = nullptr);

    static constexpr int kMaxSectors = 40;
    enum SectorState : u8 { SECTOR_UNTOUCHED = 0, SECTOR_DONE = 1, SECTOR_FAILED = 2 };

    void RefreshFromNode() override;

    void OnLoadNewKey();
    void OnTestNewKey();
    // Only asks the running operation to stop after its current try.
    void OnCancel();
    void DrawSectorLeds();

    int SectorCount() const;
    u8 SectorState(int sector) const {
        return sector >= 0 && sector < kMaxSectors ? m_aSectorState[sector] : 0;
    }
    bool IsRunning() const { return m_bRunning; }

    int m_nTagType = 0;    // 0 Mifare 1K, 1 Mifare 4K
    int m_nCurrentKey = 0; // entries of the key lists: 0 Transport, 1 KOB, 2 VARD
    int m_nNewKey = 1;
    CString m_strLoadPercent;
    CString m_strTestPercent;

private:
    enum class Operation { Load, Test };
    void Run(Operation operation);
    // The keys of the selected entries for the selected tag type; false after a message.
    bool SelectKeys(CSectorKey& current, CSectorKey& next);

    u8 m_aSectorState[kMaxSectors] = {};
    u8 m_bCancel = 0;
    bool m_bRunning = false;
    QProgressBar* m_pLoadProgress = nullptr;
    QProgressBar* m_pTestProgress = nullptr;
    QLabel* m_pLed[kMaxSectors] = {};
    QLabel* m_pNumber[kMaxSectors] = {};
    // The page keeps its images while the LEDs show them.
    QPixmap m_untouched;
    QPixmap m_done;
    QPixmap m_failed;
};
