/*
 * Joins the device tree, the status text, the header band and the property sheet into one view of
 * the selected node. A tree selection is queued, mapped back to its device and node through the
 * row handles kept in the device slots, and then decides the sheet's pages. The globals
 * g_pCurrentDevice and g_pCurrentNode carry the choice between methods. Showing pages dispatches a
 * message whose handler may change the slots, the tree or these globals, so code that runs after
 * it must read them afresh.
 */
#include "shell/prop_view.h"

#include "link/app_state.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "shell/image_lists.h"
#include "shell/latin1.h"
#include "shell/main_frame.h"
#include "shell/page_base.h"
#include "shell/page_sets.h"
#include "shell/prop_view_texts.h"
#include "shell/property_sheet_base.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"
#include "shell/themes.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QTreeWidgetItem* ItemOf(void* handle) {
    return static_cast<QTreeWidgetItem*>(handle);
}

// The image number is stored beside the icon because the number cannot be read back from a QIcon.
void SetRowImage(QTreeWidgetItem* item, int image) {
    item->setIcon(0, TreeImage(image));
    item->setData(0, kTreeImageRole, image);
}

QTreeWidgetItem* NewRow(const TreeRow& row) {
    auto* item = new QTreeWidgetItem(QStringList{Latin1(row.label)});
    SetRowImage(item, row.image);
    return item;
}

QFont StatusFont() {
    QFont font(QStringLiteral("Arial Narrow"));
    font.setPixelSize(14);
    font.setWeight(QFont::Thin);
    return font;
}

// A node whose slot was freed (or never taken) has nothing to show: no pages, header or status.
bool IsInUsedSlot(const CNode* node) {
    // The device pointer is tested before its kind because a record that was never set up has
    // none.
    return node && node->m_pDevice && node->m_pDevice->m_nKind != kDeviceKindFree;
}

// An address outside the node array gives null, which callers must expect even for a device in
// use.
CNode* OwnNode(CDevice& device) {
    return device.m_nNodeAddress < kNodesPerDevice ? &device.m_aNodes[device.m_nNodeAddress] : nullptr;
}

// The device and node that own a tree row: a root gives its device's own node.
struct TreeHit {
    CDevice* device = nullptr;
    CNode* node = nullptr;
};

TreeHit FindRow(CDevice* devices, const QTreeWidgetItem* item) {
    // Slots without a row hold a null handle, so a null item would otherwise match the first of
    // them.
    if (!item) return {};
    for (int slot = 0; slot < kDeviceSlots; ++slot) {
        CDevice& device = devices[slot];
        // The root is tested before the children, and the child search starts at address 1.
        if (device.m_hTreeItem == item) return {&device, OwnNode(device)};
        for (u8 address = 1; address <= kGatewayNodeAddress; ++address)
            if (device.m_aNodes[address].m_hTreeItem == item) return {&device, &device.m_aNodes[address]};
    }
    return {};
}

} // namespace

CPropView::CPropView(CQuillmarkApp& app, QWidget* parent) : QWidget(parent), m_app(app) {
    setObjectName(QStringLiteral("propView"));
    CreateControls();
}

CPropView::~CPropView() {
    // The device slots outlive this view: none may keep a row of its tree.
    ClearTreeHandles();
}

void CPropView::CreateControls() {
    m_pTree = new QTreeWidget(this);
    m_pTree->setObjectName(QStringLiteral("deviceTree"));
    m_pTree->setColumnCount(1);
    m_pTree->setHeaderHidden(true);
    m_pTree->setIconSize(kTreeImageSize);
    m_pTree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pTree->setAllColumnsShowFocus(true);
    m_pTree->setRootIsDecorated(true);
    // Lets eventFilter see F12 before the tree handles the key.
    m_pTree->installEventFilter(this);
    connect(m_pTree, &QTreeWidget::itemSelectionChanged, this, &CPropView::ScheduleSelectionChanged);

    m_pStatus = new QLabel(this);
    m_pStatus->setObjectName(QStringLiteral("statusText"));
    m_pStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_pStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pStatus->setWordWrap(false);
    m_pStatus->setTextFormat(Qt::PlainText);
    m_pStatus->setFont(StatusFont());
    m_pStatus->setMinimumSize(200, 128);
    // Long lines are cut at the edge rather than widening the pane.
    m_pStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SetThemeRole(m_pStatus, ThemeRole::StatusText);

    m_pHeader = new QLabel(this);
    m_pHeader->setObjectName(QStringLiteral("headerBand"));
    m_pHeader->setTextFormat(Qt::PlainText);
    m_pHeader->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SetThemeRole(m_pHeader, ThemeRole::HeaderBand);

    m_pPropertyFrame = new CPropertyFrame(this);

    auto* left = new QVBoxLayout;
    left->addWidget(m_pTree, 1);
    left->addWidget(m_pStatus);
    auto* right = new QVBoxLayout;
    right->addWidget(m_pHeader);
    right->addWidget(m_pPropertyFrame, 1);
    auto* layout = new QHBoxLayout(this);
    // The pages carry the work; the tree needs less room than they do.
    layout->addLayout(left, 2);
    layout->addLayout(right, 3);
}

CPropertySheetBase* CPropView::Sheet() const {
    return m_pPropertyFrame->m_pSheet;
}

void CPropView::OnInitialUpdate() {
    RefreshPages(g_pCurrentNode);
    ApplyThemeRole(m_pTree, ThemeRole::DeviceTree, m_app.m_nTheme);
    RebuildTree();
}

// Makes the node current and rebuilds the sheet for it. The old pages go first in every case, so a
// null, freed or absent node leaves the sheet empty.
void CPropView::ShowPagesForNode(CNode* node) {
    g_pCurrentNode = node;
    // A record that was never set up has no device; the current device then stays.
    if (node && node->m_pDevice) g_pCurrentDevice = node->m_pDevice;
    CPropertySheetBase* sheet = Sheet();
    if (sheet) sheet->RemoveAllPages();
    if (!node) {
        DrawHeader();
        return;
    }
    if (!IsInUsedSlot(node)) {
        DrawHeader();
        UpdateStatusText(node, FALSE);
        return;
    }
    // For an absent node the header and status text stay as they were.
    if (node->m_nKind == kNodeKindAbsent) return;
    if (sheet) {
        for (PageId id : PageSetFor(PageSetQueryFor(*node, m_app)))
            sheet->AddPage(id);
        sheet->SetActivePage(0);
    }
    // A handler run here may free the slot or make another node current, so the lines below pass
    // g_pCurrentNode and not the parameter.
    m_app.PumpOneMessage();
    RefreshPages(g_pCurrentNode);
    UpdateStatusText(g_pCurrentNode, FALSE);
}

// Reloads the pages of the current node in place. This method and ShowPagesForNode call each
// other, but the recursion ends: the call from here happens only while no node is current, and
// ShowPagesForNode either sets one before calling back or, given null, returns early.
void CPropView::RefreshPages(CNode* node) {
    // The node of a slot freed meanwhile (a TCP device given up while its pages were being shown)
    // must not become current again: no node is shown instead.
    if (!g_pCurrentNode) ShowPagesForNode(IsInUsedSlot(node) ? node : nullptr);
    // The sheet holds the current node's pages, so a request for another node is dropped.
    if (!node || node != g_pCurrentNode) return;
    if (CPropertySheetBase* sheet = Sheet(); sheet && IsInUsedSlot(node))
        for (PageId id : PageSetFor(PageSetQueryFor(*node, m_app)))
            if (CPropertyPage* page = sheet->Page(id)) page->RefreshFromNode();
    DrawHeader();
    UpdateStatusText(node, FALSE);
}

// When the formatter returns nothing, the label and m_strStatusText keep their last text.
void CPropView::UpdateStatusText(CNode* node, BOOL countMessage) {
    const std::optional<CString> text = m_statusText.Update(node, countMessage, g_pCurrentNode);
    if (!text) return;
    m_strStatusText = *text;
    m_pStatus->setText(Latin1(m_strStatusText));
}

void CPropView::ClearTreeHandles() {
    CDevice* devices = m_app.Devices();
    for (int slot = 0; slot < kDeviceSlots; ++slot) {
        devices[slot].m_hTreeItem = nullptr;
        for (CNode& node : devices[slot].m_aNodes)
            node.m_hTreeItem = nullptr;
    }
}

// Adds a child row for each node that NodeChildRow lists. A node it drops is also marked absent,
// so it counts as gone outside the tree too; under any other outcome the node keeps its kind and
// simply has no row.
void CPropView::AddNodeRows(CDevice& device, QTreeWidgetItem* root) {
    const bool connected = device.m_connection.m_bConnected != 0;
    for (u8 address = 1; address < kGatewayNodeAddress; ++address) {
        CNode& node = device.m_aNodes[address];
        const NodeRowChoice choice = NodeChildRow(node, connected);
        if (choice.kind == NodeRowChoice::Listed) {
            QTreeWidgetItem* item = NewRow(choice.row);
            root->addChild(item);
            node.m_hTreeItem = item;
        } else if (choice.kind == NodeRowChoice::DropAsAbsent) {
            node.m_nKind = kNodeKindAbsent;
            node.m_hTreeItem = nullptr;
        }
    }
}

// Rebuilds all rows from the device slots and selects the root of the device that was current. A
// child row selected before is therefore not restored: the selection moves up to its device, and
// the current node becomes that device's own node.
void CPropView::RebuildTree() {
    // This rebuild decides the selection; one the user made before it no longer counts.
    m_bSelectionPending = false;
    CDevice* const remembered = g_pCurrentDevice;
    CDevice* devices = m_app.Devices();
    QTreeWidgetItem* rememberedRoot = nullptr;
    {
        // Clearing the tree and setting the current item would each signal a selection change and
        // queue a page switch; the switch is made once, directly, at the end.
        const QSignalBlocker blocker(m_pTree);
        m_pTree->clear();
        // The clear has just deleted the items, so the handles in the slots now dangle and must be
        // reset before anything looks up a row.
        ClearTreeHandles();
        ApplyThemeRole(m_pTree, ThemeRole::DeviceTree, m_app.m_nTheme);
        for (int slot = 0; slot < kDeviceSlots; ++slot) {
            CDevice& device = devices[slot];
            if (device.m_nKind == kDeviceKindFree) continue;
            const std::optional<TreeRow> row = DeviceRootRow(device);
            // A device that yields no root row gives up its slot here.
            if (!row) {
                device.m_nKind = kDeviceKindFree;
                continue;
            }
            QTreeWidgetItem* root = NewRow(*row);
            m_pTree->addTopLevelItem(root);
            device.m_hTreeItem = root;
            AddNodeRows(device, root);
            root->setExpanded(true);
            if (&device == remembered) rememberedRoot = root;
        }
        if (rememberedRoot) m_pTree->setCurrentItem(rememberedRoot);
    }
    // This comes last because the page switch dispatches a message that may rebuild the tree again
    // and delete rememberedRoot. If the remembered device has no row, nothing is selected and the
    // pages are left alone.
    if (rememberedRoot) OnSelectionChanged();
}

void CPropView::RefreshTreeAndPages(CDevice*) {
    RebuildTree();
    RefreshPages(g_pCurrentNode);
}

void CPropView::UpdateNodeItemText(CNode* node) {
    if (!node || !node->m_hTreeItem) return;
    ItemOf(node->m_hTreeItem)->setText(0, Latin1(NodeItemText(*node)));
}

void CPropView::UpdateNodeItemImage(CNode* node) {
    if (!node || !node->m_hTreeItem) return;
    // A status without an image of its own leaves the row's present image in place.
    if (const std::optional<int> image = NodeItemImageForStatus(node->m_nStatus))
        SetRowImage(ItemOf(node->m_hTreeItem), *image);
}

// Frees the slot and moves the view to another device. The connection is closed first, and the
// slot is marked free before the first rebuild so that its row disappears. The second rebuild runs
// after g_pCurrentDevice has been replaced, since RebuildTree selects whatever device is current
// when it starts.
void CPropView::RemoveDevice(CDevice* device) {
    if (!device) return;
    device->m_connection.Disconnect();
    device->m_nKind = kDeviceKindFree;
    for (u8 address = 1; address < kGatewayNodeAddress; ++address)
        device->m_aNodes[address].m_nKind = kNodeKindAbsent;
    RebuildTree();
    if (CPropertySheetBase* sheet = Sheet()) sheet->RemoveAllPages();
    g_pCurrentDevice = m_app.FindFirstUsedDevice();
    // With no device left the node is null, and the final RefreshPages then empties the sheet and
    // the header.
    g_pCurrentNode = g_pCurrentDevice ? OwnNode(*g_pCurrentDevice) : nullptr;
    RebuildTree();
    UpdateStatusText(g_pCurrentNode, FALSE);
    RefreshPages(g_pCurrentNode);
}

void CPropView::OnDisconnect() {
    // RemoveDevice ignores null, so with nothing selected this only rebuilds and refreshes.
    RemoveDevice(GetSelectedDevice());
    RebuildTree();
    UpdateStatusText(g_pCurrentNode, FALSE);
    RefreshPages(g_pCurrentNode);
}

QTreeWidgetItem* CPropView::SelectedItem() const {
    const QList<QTreeWidgetItem*> selected = m_pTree->selectedItems();
    return selected.isEmpty() ? nullptr : selected.first();
}

// Reports a missing node to the user but still returns null, so callers must test the result.
// GetSelectedDevice stays silent.
CNode* CPropView::GetSelectedNode() {
    const TreeHit hit = FindRow(m_app.Devices(), SelectedItem());
    if (!hit.node) Shell().MessageBox("Nothing Selected - Internal Error");
    return hit.node;
}

CDevice* CPropView::GetSelectedDevice() {
    return FindRow(m_app.Devices(), SelectedItem()).device;
}

// A selection runs the page switch only after the tree's own handling of the click or key has
// finished: the switch dispatches a message, and a reply handled there may rebuild the tree under
// that handling.
void CPropView::ScheduleSelectionChanged() {
    // Several changes before the event loop runs again collapse into one switch, which uses the
    // selection as it stands then.
    if (m_bSelectionPending) return;
    m_bSelectionPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The flag is tested again because a RebuildTree in between clears it, having already
            // made its own choice. Naming this as the context object drops the queued call if the
            // view is destroyed first.
            if (m_bSelectionPending) OnSelectionChanged();
        },
        Qt::QueuedConnection);
}

void CPropView::OnSelectionChanged() {
    // Cleared before the switch, so that a selection made while it dispatches a message can queue
    // a switch of its own.
    m_bSelectionPending = false;
    const TreeHit hit = FindRow(m_app.Devices(), SelectedItem());
    if (!hit.node) return;
    g_pCurrentDevice = hit.device;
    g_pCurrentNode = hit.node;
    ShowPagesForNode(g_pCurrentNode);
    RefreshPages(g_pCurrentNode);
}

void CPropView::DrawHeader() {
    // Without a node, or with the device's slot freed, the band and the window title are both
    // emptied, so they cannot name a device that is gone.
    if (!g_pCurrentNode || !g_pCurrentDevice || g_pCurrentDevice->m_nKind == kDeviceKindFree) {
        m_pHeader->clear();
        emit FrameTitleChanged(QString());
        return;
    }
    const QString text = Latin1(HeaderText(*g_pCurrentDevice, *g_pCurrentNode));
    m_pHeader->setText(text);
    emit FrameTitleChanged(text);
}

void CPropView::ApplyTheme() {
    if (CMainFrame* frame = m_app.MainFrame())
        frame->ApplyThemeToViews(m_app.m_nTheme);
    else
        ::ApplyTheme(window(), m_app.m_nTheme);
}

// Steps to the next theme and stores the index before applying it.
void CPropView::OnTreeKeyDown() {
    m_app.m_nTheme = NextThemeIndex(m_app.m_nTheme);
    WriteProfileInt("ThemeIndex", m_app.m_nTheme);
    ApplyTheme();
}

bool CPropView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pTree && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F12) {
        OnTreeKeyDown();
        // Returning true consumes F12, so the tree never handles it; other keys and events pass
        // on.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
