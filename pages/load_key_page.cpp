/*
 * Writes a new key to a Mifare tag sector by sector, or tests the new key on each sector, and
 * shows the outcome as one LED per sector. Both buttons lead to Run, which loads the chosen keys,
 * opens a node sequence and sends one command per sector with retries. The outcome goes into
 * m_aSectorState, from which DrawSectorLeds paints. Cancel only raises a flag that Run polls
 * between commands, so the page has to keep handling events while a command waits.
 */
#include "pages/load_key_page.h"

#include "link/device.h"
#include "link/shell_services.h"
#include "pages/node_sequence.h"
#include "pages/sector_keys.h"
#include "shell/page_controls.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <string>

namespace {

// SectorCount picks one of these two. Neither may exceed kMaxSectors, since LEDs are made and
// drawn only up to that number.
constexpr int kSectors1K = 16;
constexpr int kSectors4K = 40;
constexpr int kLedsPerRow = 10;
// Tries per sector before it is marked failed.
constexpr int kTries = 10;
constexpr u16 kTagTimeoutMs = 5000;
constexpr int kLedSide = 8;

QPixmap SolidImage(const QColor& colour) {
    QPixmap image(kLedSide, kLedSide);
    image.fill(colour);
    return image;
}

} // namespace

// The three LED images are made once here and reused for each redraw.
CLoadKeyPage::CLoadKeyPage(QWidget* parent)
    : CPropertyPage("Load Key", "loadKeyPage", parent), m_untouched(SolidImage(QColor(192, 192, 192))),
      m_done(SolidImage(QColor(0, 255, 0))), m_failed(SolidImage(QColor(255, 0, 0))) {
    // Side by side: the sector LEDs and their numbers get the page's whole height.
    auto* page = new QVBoxLayout(this);
    auto* layout = new QHBoxLayout;
    page->addLayout(layout);
    page->addStretch(1);
    auto* options = MakeGroup(this, "loadKeyOptionsGroup", "Load Key Options");
    layout->addWidget(options, 0, Qt::AlignTop);
    auto* grid = new QGridLayout(options);
    grid->addWidget(MakeLabel(options, "tagTypeLabel", "Tag Type:"), 0, 0);
    grid->addWidget(MakeCombo(options, "tagType", {"Mifare 1K", "Mifare 4K"}), 0, 1);
    grid->addWidget(MakeLabel(options, "currentKeyLabel", "Current Key:"), 1, 0);
    grid->addWidget(MakeCombo(options, "currentKey", {"Transport", "KOB", "VARD"}), 1, 1);
    grid->addWidget(MakeLabel(options, "newKeyLabel", "New Key:"), 2, 0);
    grid->addWidget(MakeCombo(options, "newKey", {"Transport", "KOB", "VARD"}), 2, 1);
    grid->setColumnMinimumWidth(2, 16);

    QPushButton* load = MakeButton(options, "loadNewKey", "Load\nNew Key");
    QPushButton* test = MakeButton(options, "testNewKey", "R/W Test\n New Key");
    m_pLoadProgress = new QProgressBar(options);
    m_pLoadProgress->setObjectName(QStringLiteral("loadProgress"));
    m_pTestProgress = new QProgressBar(options);
    m_pTestProgress->setObjectName(QStringLiteral("testProgress"));
    for (QProgressBar* bar : {m_pLoadProgress, m_pTestProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        bar->setMinimumWidth(160);
    }
    QLabel* loadPercent = MakeLabel(options, "loadPercent", "Sector 0: 0%");
    QLabel* testPercent = MakeLabel(options, "testPercent", "Sector 0: 0%");
    // Reserves the width of the longest text so the columns don't shift as the figures grow.
    for (QLabel* percent : {loadPercent, testPercent})
        percent->setMinimumWidth(percent->fontMetrics().horizontalAdvance(QStringLiteral("Sector 00: 100%")));
    grid->addWidget(load, 0, 3, 2, 1);
    grid->addWidget(m_pLoadProgress, 0, 4, 2, 1);
    grid->addWidget(loadPercent, 0, 5, 2, 1);
    grid->addWidget(test, 2, 3, 2, 1);
    grid->addWidget(m_pTestProgress, 2, 4, 2, 1);
    grid->addWidget(testPercent, 2, 5, 2, 1);
    QPushButton* cancel = MakeButton(options, "cancelLoadKey", "Cancel");
    grid->addWidget(cancel, 4, 3);

    auto* status = MakeGroup(this, "sectorStatusGroup", "Sector Status");
    layout->addWidget(status, 0, Qt::AlignTop);
    auto* leds = new QGridLayout(status);
    leds->setHorizontalSpacing(12);
    leds->setVerticalSpacing(2);
    for (int sector = 0; sector < kMaxSectors; ++sector) {
        // Each band of ten sectors takes two grid rows, LEDs above numbers: sector 23 has its LED
        // at row 4, column 3 and its number at row 5.
        const int row = (sector / kLedsPerRow) * 2;
        const int column = sector % kLedsPerRow;
        m_pLed[sector] = MakeLabel(status, FormatText("sectorLed%d", sector).GetString(), "");
        m_pLed[sector]->setFixedSize(kLedSide, kLedSide);
        m_pLed[sector]->setPixmap(m_untouched);
        m_pNumber[sector] = MakeLabel(status, FormatText("sectorNumber%d", sector).GetString(),
                                      FormatText("%d", sector).GetString());
        leds->addWidget(m_pLed[sector], row, column, Qt::AlignHCenter | Qt::AlignBottom);
        leds->addWidget(m_pNumber[sector], row + 1, column, Qt::AlignHCenter | Qt::AlignTop);
        // The LEDs sit at the bottom of their row, so the extra height becomes a gap between one
        // band's numbers and the next band's LEDs.
        if (column == 0 && row > 0) leds->setRowMinimumHeight(row, kLedSide + 10);
        // Matches the default tag type, 1K, for which sectors 16 to 39 do not exist.
        if (sector >= kSectors1K) {
            m_pLed[sector]->setEnabled(false);
            m_pNumber[sector]->setEnabled(false);
        }
    }
    layout->addStretch(1);

    connect(load, &QPushButton::clicked, this, &CLoadKeyPage::OnLoadNewKey);
    connect(test, &QPushButton::clicked, this, &CLoadKeyPage::OnTestNewKey);
    connect(cancel, &QPushButton::clicked, this, &CLoadKeyPage::OnCancel);
    // The combo is found by the object name given to MakeCombo above; a new tag type regreys the
    // LEDs at once.
    connect(findChild<QComboBox*>(QStringLiteral("tagType")), &QComboBox::currentIndexChanged, this,
            &CLoadKeyPage::DrawSectorLeds);

    Fields().Combo(m_nTagType, "tagType", 0);
    Fields().Combo(m_nCurrentKey, "currentKey", 0);
    Fields().Combo(m_nNewKey, "newKey", 1);
    Fields().Text(m_strLoadPercent, "loadPercent", "Sector 0: 0%");
    Fields().Text(m_strTestPercent, "testPercent", "Sector 0: 0%");
}

// Any value other than 1 counts as a 1K tag.
int CLoadKeyPage::SectorCount() const {
    return m_nTagType == 1 ? kSectors4K : kSectors1K;
}

void CLoadKeyPage::RefreshFromNode() {
    if (!IsWindowCreated()) return;
    // Must come before DrawSectorLeds, which begins by reading the controls back into the members.
    UpdateData(FALSE);
    DrawSectorLeds();
}

void CLoadKeyPage::DrawSectorLeds() {
    UpdateData(TRUE);
    const int count = SectorCount();
    for (int sector = 0; sector < kMaxSectors; ++sector) {
        const bool onTag = sector < count;
        // Sectors beyond the tag are drawn untouched, but their stored state is kept, so going
        // from 4K to 1K and back brings the colours back.
        const u8 state = onTag ? m_aSectorState[sector] : SECTOR_UNTOUCHED;
        m_pLed[sector]->setPixmap(state == SECTOR_DONE     ? m_done
                                  : state == SECTOR_FAILED ? m_failed
                                                           : m_untouched);
        m_pLed[sector]->setEnabled(onTag);
        m_pNumber[sector]->setEnabled(onTag);
    }
    // Paints immediately instead of queueing an update, so progress shows while Run is still
    // looping.
    repaint();
}

// Fills both keys from the combos or returns false. A key that can't be loaded is reported in a
// message box; an entry out of range is refused silently.
bool CLoadKeyPage::SelectKeys(CSectorKey& current, CSectorKey& next) {
    if (!UpdateData(TRUE)) return false;
    const bool mifare4k = m_nTagType == 1;
    CString problem;
    // The cast relies on the combo entries standing in the same order as the SectorKeyChoice
    // values.
    auto choice = [](int entry) { return static_cast<SectorKeyChoice>(entry); };
    if (m_nCurrentKey < 0 || m_nCurrentKey > 2 || m_nNewKey < 0 || m_nNewKey > 2) return false;
    if (!LoadSectorKey(choice(m_nCurrentKey), mifare4k, current, problem) ||
        !LoadSectorKey(choice(m_nNewKey), mifare4k, next, problem)) {
        // Either load may have failed, so both keys are wiped and no half-chosen pair is left with
        // the caller.
        current.Wipe();
        next.Wipe();
        Shell().MessageBox(problem);
        return false;
    }
    return true;
}

void CLoadKeyPage::OnLoadNewKey() {
    Run(Operation::Load);
}

void CLoadKeyPage::OnTestNewKey() {
    Run(Operation::Test);
}

void CLoadKeyPage::OnCancel() {
    m_bCancel = 1;
}

// Both operations need both keys to load, although the test sends only the new one.
void CLoadKeyPage::Run(Operation operation) {
    // A second press while sectors are being worked on would start over inside the first run.
    CBusyScope busy(*this, m_bRunning);
    if (!busy.Entered()) return;
    CSectorKey current;
    CSectorKey next;
    if (!SelectKeys(current, next)) return;
    CNodeSequence sequence(*this);
    if (!sequence.Started()) return;

    const QPointer<CLoadKeyPage> self(this);
    // Taken once, like the keys, so changing the combos during a run does not alter which sectors
    // are worked on.
    const int count = SectorCount();
    for (u8& state : m_aSectorState)
        state = SECTOR_UNTOUCHED;
    // Drops a Cancel pressed while nothing was running, which would otherwise end this run after
    // its first sector.
    m_bCancel = 0;
    QProgressBar* bar = operation == Operation::Load ? m_pLoadProgress : m_pTestProgress;
    CString& percentText = operation == Operation::Load ? m_strLoadPercent : m_strTestPercent;
    bar->setRange(0, 100);

    for (int sector = 0; sector < count; ++sector) {
        // Counts the sector about to be worked on: for 1K the first shows 1 * 100 / 16 = 6 and the
        // last 100, before its command is sent.
        const int percent = (sector + 1) * 100 / count;
        percentText.Format("%d%%", percent);
        UpdateData(FALSE);
        bar->setValue(percent);

        bool answered = false;
        bool stop = false;
        for (int attempt = 0; attempt < kTries; ++attempt) {
            CDeviceConnection& connection = sequence.Connection();
            if (operation == Operation::Load)
                connection.LoadMifareKey(sequence.Address(), u8(sector), kTagTimeoutMs, current.m_nType,
                                         current.m_aKey, next.m_nType, next.m_aKey);
            else
                connection.TestMifareKey(sequence.Address(), u8(sector), kTagTimeoutMs, next.m_nType,
                                         next.m_aKey);
            // Has to precede every use of a member, since self turns null once the page is
            // destroyed.
            if (!self) return; // the page went while the command waited
            // The node's responding flag after the command decides the outcome. It is read before
            // Continues(), so an answer still counts when the sequence ends with it.
            answered = sequence.Node().m_bResponding;
            if (!sequence.Continues()) stop = true;
            if (answered || m_bCancel || stop) break;
        }
        // A sector cancelled before it answered is marked failed, one that answered stays done,
        // and the sectors after it remain untouched.
        m_aSectorState[sector] = answered ? SECTOR_DONE : SECTOR_FAILED;
        DrawSectorLeds();
        if (m_bCancel || stop) break;
    }
}
