// The multiple controller update dialog: its controls, the node list and the operations the run and
// the download procedures report through. The run itself is in multi_controller_update_run.cpp.
#include "shell/tools/multi_controller_update_dlg.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/node.h"
#include "link/shell_services.h"
#include "shell/image_lists.h"
#include "shell/latin1.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Set from the current device when the dialog opens, so a later change of g_pCurrentDevice does
// not redirect a run.
CDevice* g_pUpdateDevice = nullptr;
// The node being worked on. FillNodeList and the run move it along the node array, and
// SetStartTime, UpdateElapsed, ShowVersion and ShowCrc act on whatever it points to.
CNode* g_pUpdateNode = nullptr;
// Looked at between nodes, so the controller in progress is finished first.
bool g_bStopAfterCurrent = false;
// Looked at between nodes and, through IsCancelled, offered to the download procedure as well. It
// stays set after a cancelled run and is cleared when the next run starts.
bool g_bUpdateCancelled = false;

namespace {

// Table column numbers. They index kColumns too, so both lists must keep the same order;
// SetRunButtons relies on the check mark being in column 0.
enum Column {
    ColNode,
    ColName,
    ColDevice,
    ColMfr,
    ColVersion,
    ColCrc,
    ColStart,
    ColElapsed,
    ColProgress,
    ColAction
};

struct ColumnSpec {
    const char* title;
    int width;
};
// Header titles and pixel widths in the order of Column. The number of entries also sets the
// table's column count.
constexpr ColumnSpec kColumns[] = {{"Node", 80},
                                   {"Name", 105},
                                   {"Device", 60},
                                   {"MFR #", 65},
                                   {"Version", 50},
                                   {"CRC", 40},
                                   {"Download Start Time", 115},
                                   {"Elapsed", 50},
                                   {"Progress", 45},
                                   {"Action", 1450}};

QPushButton* Button(const char* text, const char* name, QWidget* parent) {
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->setObjectName(QString::fromLatin1(name));
    // Keeps Enter from pressing one of these buttons just because it has the focus, as a QDialog
    // would otherwise allow.
    button->setAutoDefault(false);
    return button;
}

QLabel* Text(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

// Picks the icon for a node's row. A downloading node shows as healthy, and a status not named
// here, NODE_INACTIVE included, shows as stopped.
int StatusImage(u8 status) {
    switch (status) {
    case NODE_HEALTHY:
    case NODE_DOWNLOADING: return kTreeImageHealthy;
    case NODE_HAS_PROBLEM: return kTreeImageProblem;
    default: return kTreeImageStopped;
    }
}

} // namespace

// m_download keeps reporting to this object through IDownloadHost, so BuildControls must have made
// the labels and bars before a procedure runs.
CMultiControllerUpdateDlg::CMultiControllerUpdateDlg(QWidget* parent)
    : CToolDlg(parent), m_download(*this, kMultipleUpdateRules), m_listFont(QStringLiteral("Arial Narrow")) {
    setObjectName("multiControllerUpdateDlg");
    setWindowTitle("Multi Controller Update");
    m_listFont.setPixelSize(14);
    m_listFont.setWeight(QFont::ExtraLight);
    BuildControls();
}

// Gives an open log its closing line and releases the file when the dialog is destroyed without
// having closed it.
CMultiControllerUpdateDlg::~CMultiControllerUpdateDlg() {
    CloseLog();
}

// Creates the widgets once; Qt deletes them with their parent. The nodes are filled in later by
// FillNodeList, when the device is known.
void CMultiControllerUpdateDlg::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel("Select Controllers To Update, Then Click \"Update Controllers\"", this);
    heading->setObjectName("heading");
    layout->addWidget(heading);

    // One fixed row per node address. Node n sits in row n - 1, a shift that IsRowChecked,
    // SetRowChecked and SetCell make themselves.
    m_pList = new QTableWidget(kUpdateListNodes, int(std::size(kColumns)), this);
    m_pList->setObjectName("nodeList");
    m_pList->setFont(m_listFont);
    m_pList->setShowGrid(true);
    m_pList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_pList->verticalHeader()->setVisible(false);
    // The row height follows the font: 14 pixels of text plus 8 gives rows of 22 pixels.
    m_pList->verticalHeader()->setDefaultSectionSize(m_listFont.pixelSize() + 8);
    m_pList->setIconSize(kTreeImageSize);
    for (int column = 0; column < int(std::size(kColumns)); ++column) {
        m_pList->setHorizontalHeaderItem(column,
                                         new QTableWidgetItem(QString::fromLatin1(kColumns[column].title)));
        m_pList->setColumnWidth(column, kColumns[column].width);
    }
    m_pList->setMinimumSize(760, 330);
    layout->addWidget(m_pList, 1);

    auto* group = new QGroupBox("Update Status", this);
    group->setObjectName("updateStatus");
    auto* grid = new QGridLayout(group);
    m_pStatusText = Text("status", group);
    m_pNodeIdText = Text("nodeId", group);
    m_pFirmwarePathText = Text("firmwarePath", group);
    m_pControllerProgress = new QProgressBar(group);
    m_pControllerProgress->setObjectName("controllerProgress");
    m_pOverallProgress = new QProgressBar(group);
    m_pOverallProgress->setObjectName("overallProgress");
    for (QProgressBar* bar : {m_pControllerProgress, m_pOverallProgress}) {
        bar->setRange(0, 100);
        bar->setValue(0);
    }
    int row = 0;
    // Places a caption and its widget side by side, then moves row on, so the order of the calls
    // is the order on screen.
    auto addRow = [&](const char* caption, QWidget* widget) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), group), row, 0);
        grid->addWidget(widget, row++, 1);
    };
    addRow("Update Status:", m_pStatusText);
    addRow("Node ID:", m_pNodeIdText);
    addRow("Controller Update Filename:", m_pFirmwarePathText);
    addRow("Controller Update Progress:", m_pControllerProgress);
    addRow("Overall Update Progress:", m_pOverallProgress);
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);

    m_pLogOption = new QCheckBox("Log The Update Process", this);
    m_pLogOption->setObjectName("logOption");
    m_pRegisterOption = new QCheckBox("Set  All RF Registers To Defaults After Update", this);
    m_pRegisterOption->setObjectName("registerOption");
    auto* options = new QHBoxLayout;
    options->addWidget(m_pLogOption);
    options->addWidget(m_pRegisterOption);
    options->addStretch(1);
    layout->addLayout(options);

    m_pSelectAll = Button("Select All", "selectAll", this);
    m_pClearAll = Button("Clear All", "clearAll", this);
    m_pStopAfterCurrent = Button("Stop After Current Controller", "stopAfterCurrent", this);
    // Enabled by SetRunButtons for the length of a run; outside one there is no current controller
    // to stop after.
    m_pStopAfterCurrent->setEnabled(false);
    m_pStopLabel = Text("stopText", this);
    // Reserves room for the text the label will get later, so the buttons beside it do not shift
    // when it appears.
    m_pStopLabel->setMinimumWidth(
        m_pStopLabel->fontMetrics().horizontalAdvance(QStringLiteral("Will Stop...")) + 8);
    m_pUpdateControllers = Button("Update Controllers", "updateControllers", this);
    m_pClose = Button("Close", "close", this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_pSelectAll);
    buttons->addWidget(m_pClearAll);
    buttons->addWidget(m_pStopAfterCurrent);
    buttons->addWidget(m_pStopLabel);
    buttons->addStretch(1);
    buttons->addWidget(m_pUpdateControllers);
    buttons->addWidget(m_pClose);
    layout->addLayout(buttons);

    connect(m_pSelectAll, &QPushButton::clicked, this, [this] { OnSelectAll(); });
    connect(m_pClearAll, &QPushButton::clicked, this, [this] { OnClearAll(); });
    connect(m_pStopAfterCurrent, &QPushButton::clicked, this, [this] { OnStopAfterCurrent(); });
    connect(m_pUpdateControllers, &QPushButton::clicked, this, [this] { OnUpdateControllers(); });
    // This button skips the question in OnClose. SetRunButtons disables it during a run, when
    // closing goes through the window frame and closeEvent.
    connect(m_pClose, &QPushButton::clicked, this, [this] { OnCancel(); });
    resize(900, 620);
}

int CMultiControllerUpdateDlg::exec() {
    if (!OnInitDialog()) return QDialog::Rejected;
    return QDialog::exec();
}

// Fixes the device for the dialog's lifetime and tests it before anything uses it: FillNodeList
// dereferences g_pUpdateDevice without a check of its own, so it has to come after both refusals.
bool CMultiControllerUpdateDlg::OnInitDialog() {
    g_pUpdateDevice = g_pCurrentDevice;
    g_pUpdateNode = g_pCurrentNode;
    if (!g_pUpdateDevice || g_pUpdateDevice->m_nKind == kDeviceKindFree) {
        Shell().MessageBox("No parent Gateway Selected");
        return false;
    }
    // Both ends are accepted: kinds 13 and 19 pass, 12 and 20 are refused.
    if (g_pUpdateDevice->m_nKind < 13 || g_pUpdateDevice->m_nKind > 19) {
        Shell().MessageBox("This feature is only for use with Quadrel devices (Gateways and Hubs)");
        return false;
    }
    FillNodeList();
    const CDeviceConnection& connection = g_pUpdateDevice->m_connection;
    // A COM connection is shown without a host, which leaves the part after the @ empty.
    const CString address = connection.m_nTransport == TRANSPORT_COM ? CString() : connection.m_strHost;
    setWindowTitle(Latin1(FormatText("Multi Controller Update [%s @ %s]",
                                     g_pUpdateDevice->m_strName.GetString(), address.GetString())));
    return true;
}

CString CMultiControllerUpdateDlg::VersionText(const CNode& node) const {
    return node.m_strSoftwareVersion + "   " + node.m_strEthernetModule;
}

// Rebuilds the rows from the device's node array. The old items are discarded, so check marks are
// lost and every row starts unchecked. g_pUpdateNode is left on the last node.
void CMultiControllerUpdateDlg::FillNodeList() {
    m_pList->clearContents();
    for (int n = 1; n <= kUpdateListNodes; ++n) {
        g_pUpdateNode = &g_pUpdateDevice->m_aNodes[n];
        const CNode& node = *g_pUpdateNode;
        const int row = n - 1;
        // Each cell gets an item, even in rows that stay mostly blank, because SetCell writes only
        // where an item exists.
        for (int column = 0; column < int(std::size(kColumns)); ++column) {
            auto* item = new QTableWidgetItem;
            item->setBackground(Qt::white);
            m_pList->setItem(row, column, item);
        }
        QTableWidgetItem* first = m_pList->item(row, ColNode);
        first->setText(QString::number(n));
        first->setIcon(TreeImage(StatusImage(node.m_nStatus)));
        first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
        first->setCheckState(Qt::Unchecked);
        m_pList->item(row, ColName)->setText(Latin1(node.m_strName));
        // An inactive node keeps its number, icon and name; the controller details stay blank.
        if (node.m_nStatus == NODE_INACTIVE) continue;
        m_pList->item(row, ColDevice)
            ->setText(QString::fromLatin1(GetControllerTypeName(node.m_config.m_nControllerType)));
        m_pList->item(row, ColMfr)->setText(Latin1(node.m_strMfrId));
        m_pList->item(row, ColVersion)->setText(Latin1(VersionText(node)));
        m_pList->item(row, ColCrc)->setText(Latin1(node.m_strFirmwareCrc));
    }
}

// Takes a node number from 1, not a row. A row without an item counts as unchecked.
bool CMultiControllerUpdateDlg::IsRowChecked(int node) const {
    const QTableWidgetItem* item = m_pList->item(node - 1, ColNode);
    return item && item->checkState() == Qt::Checked;
}

void CMultiControllerUpdateDlg::SetRowChecked(int node, bool checked) {
    if (QTableWidgetItem* item = m_pList->item(node - 1, ColNode))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// Adds marks to the nodes that are not inactive and leaves other rows as they are, so a mark set
// by hand on an inactive node survives.
void CMultiControllerUpdateDlg::OnSelectAll() {
    for (int n = 1; n <= kUpdateListNodes; ++n)
        if (g_pUpdateDevice && g_pUpdateDevice->m_aNodes[n].m_nStatus != NODE_INACTIVE)
            SetRowChecked(n, true);
}

void CMultiControllerUpdateDlg::OnClearAll() {
    for (int n = 1; n <= kUpdateListNodes; ++n)
        SetRowChecked(n, false);
}

// Raises the flag and shows the notice. The run reads the flag before its next node, and clears
// both flag and notice at its end.
void CMultiControllerUpdateDlg::OnStopAfterCurrent() {
    g_bStopAfterCurrent = true;
    m_strStopText = "Will Stop...";
    ShowStatus(m_pStopLabel, m_strStopText);
}

// Copies the two check boxes into their members, in that direction only. The run reads the
// members, so it must call this before relying on them.
void CMultiControllerUpdateDlg::UpdateData() {
    m_bLogOption = m_pLogOption->isChecked();
    m_bRegisterOption = m_pRegisterOption->isChecked();
}

void CMultiControllerUpdateDlg::SetCell(int column, const CString& text) {
    // m_nCurrentRow holds a node number, with 0 meaning that no node is being updated; text
    // arriving then is dropped.
    if (m_nCurrentRow < 1 || m_nCurrentRow > kUpdateListNodes) return;
    if (QTableWidgetItem* item = m_pList->item(m_nCurrentRow - 1, column)) item->setText(Latin1(text));
    // repaint() draws at once instead of waiting for the event loop, so the cell is current even
    // while the run holds the thread.
    m_pList->viewport()->repaint();
}

// Does nothing without an open log, so callers need not test the log option themselves.
void CMultiControllerUpdateDlg::WriteLog(const CString& text) {
    if (!m_pLogFile) return;
    const CString stamp = CTime::GetCurrentTime().Format("%m/%d/%Y %H:%M:%S");
    std::fprintf(m_pLogFile, "%s : %s\n", stamp.GetString(), text.GetString());
    // Flushed line by line, so what was logged survives if the program ends abruptly.
    std::fflush(m_pLogFile);
}

// May be called repeatedly: the null pointer left by the first call makes later ones, and later
// WriteLog calls, do nothing.
void CMultiControllerUpdateDlg::CloseLog() {
    if (!m_pLogFile) return;
    WriteLog("Log closed");
    std::fclose(m_pLogFile);
    m_pLogFile = nullptr;
}

// Puts one text in the member, the status label and the Action cell of the current row. The log is
// separate, so callers that want it there write it themselves.
void CMultiControllerUpdateDlg::SetAction(const CString& text) {
    m_strStatus = text;
    ShowStatus(m_pStatusText, text);
    SetCell(ColAction, text);
}

void CMultiControllerUpdateDlg::SetProgressText(u8 percent) {
    SetCell(ColProgress, FormatText("%d%%", percent));
}

void CMultiControllerUpdateDlg::SetStartTime() {
    if (!g_pUpdateNode) return;
    // Stored in the node because UpdateElapsed measures from it; it has to be set before the
    // download first reports elapsed time.
    g_pUpdateNode->m_timeDownloadStart = CTime::GetCurrentTime();
    SetCell(ColStart, g_pUpdateNode->m_timeDownloadStart.Format("%H:%M:%S  %m/%d/%Y"));
}

void CMultiControllerUpdateDlg::UpdateElapsed() {
    if (!g_pUpdateNode) return;
    long long seconds =
        (long long)(CTime::GetCurrentTime().GetTime() - g_pUpdateNode->m_timeDownloadStart.GetTime());
    // A clock set back during the download would give a negative span, which is shown as zero.
    if (seconds < 0) seconds = 0;
    // 3725 seconds gives 01:02:05. Hours are not wrapped at 24, so a longer span simply shows a
    // larger number.
    SetCell(ColElapsed, FormatText("%02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60));
}

void CMultiControllerUpdateDlg::ShowVersion() {
    if (g_pUpdateNode) SetCell(ColVersion, VersionText(*g_pUpdateNode));
}

void CMultiControllerUpdateDlg::ShowCrc() {
    if (g_pUpdateNode) SetCell(ColCrc, g_pUpdateNode->m_strFirmwareCrc);
}

// Derives both bars and the Progress cell from the byte counters. With 200000 bytes per
// controller, three checked, one finished and 50000 sent to the second, the controller bar shows
// 25 and the overall bar 250000 * 100 / 600000 = 41. A zero size gives 0 rather than a division by
// zero.
void CMultiControllerUpdateDlg::UpdateProgress() {
    // Widened before the multiplication, since times 100 a count above about 42.9 million would
    // overflow 32 bits.
    const u32 controller = m_nCurrentSize ? u32(std::uint64_t(m_nBytesDone) * 100 / m_nCurrentSize) : 0;
    const u32 overall =
        m_nTotalBytes ? u32(std::uint64_t(m_nFinishedBytes + m_nBytesDone) * 100 / m_nTotalBytes) : 0;
    // The class name is needed because this class's own ShowProgress(u32) hides the base function.
    CToolDlg::ShowProgress(m_pControllerProgress, int(std::min<u32>(controller, 100)));
    CToolDlg::ShowProgress(m_pOverallProgress, int(std::min<u32>(overall, 100)));
    SetProgressText(u8(std::min<u32>(controller, 100)));
}

// Called by the download with the bytes it will send to one controller. The overall total assumes
// that size for every checked controller; m_nFinishedBytes is left alone, so earlier nodes keep
// their share.
void CMultiControllerUpdateDlg::BeginProgress(u32 size) {
    m_nBytesDone = 0;
    m_nCurrentSize = size;
    m_nTotalBytes = size * m_nCheckedCount;
    CToolDlg::ShowProgress(m_pControllerProgress, 0);
}

void CMultiControllerUpdateDlg::ShowProgress(u32 bytesDone) {
    m_nBytesDone = bytesDone;
    UpdateProgress();
}

void CMultiControllerUpdateDlg::Finished() {
    SetAction("Retrieving Info");
    WriteLog("Retrieving Info");
    UpdateProgress();
    // Comes after UpdateProgress, which writes the same cell. It stops at 99 because UpdateNode
    // sets 100 once the controller has reported healthy.
    SetProgressText(99);
    UpdateElapsed();
}

void CMultiControllerUpdateDlg::EndGatewayDownloadMode() {
    if (!g_pUpdateDevice) return;
    // Must stay in scope during the command, so that it is sent with wait mode WAIT_NONE.
    WaitModeScope quiet(g_pUpdateDevice->m_connection, WAIT_NONE);
    g_pUpdateDevice->m_connection.EndDownloadMode();
}

void CMultiControllerUpdateDlg::OnCancel() {
    // Raised before the gateway is addressed, so a run in progress already sees the cancel when it
    // next looks.
    g_bUpdateCancelled = true;
    // Done only while the connection is marked as in download mode, so that closing does not leave
    // the gateway there.
    if (g_pUpdateDevice && g_pUpdateDevice->m_connection.m_bDownloadMode) EndGatewayDownloadMode();
    EndDialog(QDialog::Rejected);
}

void CMultiControllerUpdateDlg::closeEvent(QCloseEvent* event) {
    event->ignore(); // OnClose decides; the dialog ends through OnCancel
    OnClose();
}

// Asks for confirmation when the current node has acknowledged the start of a download. Answering
// no leaves the run, the log and the flags untouched; otherwise the log is closed first and
// OnCancel ends the dialog.
void CMultiControllerUpdateDlg::OnClose() {
    WriteLog("Closing window");
    if (g_pUpdateNode && g_pUpdateNode->m_bDownloadBeginAck &&
        Shell().MessageBox(
            "Closing this window while a controller is being updated is risky and may cause the "
            "controller to behave erratically, or even be permanently disabled. Do you still wish "
            "to close this window now?",
            MB_YESNO) == IDNO)
        return;
    CloseLog();
    g_bUpdateCancelled = true;
    OnCancel();
}
