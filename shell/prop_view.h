#pragma once

#include "platform/cstring.h"
#include "platform/types.h"
#include "shell/status_text.h"

#include <QWidget>

class CDevice;
class CNode;
class CPropertyFrame;
class CPropertySheetBase;
class CQuillmarkApp;
class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

// Item data of a tree row holding its image index, so the image shown can be read back.
inline constexpr int kTreeImageRole = Qt::UserRole + 1;

// The upper pane of the device network window: the device tree with a root per open connection and
// its nodes beneath, the status text of the current node under it, and beside it the header band
// naming the current device and node over the property sheet with the current node's pages.
// Selecting a tree row makes its node current and shows its pages.
class CPropView : public QWidget {
    Q_OBJECT
public:
    explicit CPropView(CQuillmarkApp& app, QWidget* parent = nullptr);
    ~CPropView() override;

    // The first update, once the process-wide view pointers are set: the pages of the current
    // node, then the tree.
    void OnInitialUpdate();

    // Makes node current and shows its page set.
    void ShowPagesForNode(CNode* node);
    // Copies node into every page of its set when it is the current node; with no current node,
    // shows node's pages first.
    void RefreshPages(CNode* node);
    // Rebuilds the status text when node is the current node; countMessage counts one message.
    void UpdateStatusText(CNode* node, BOOL countMessage);

    void RebuildTree();
    void RefreshTreeAndPages(CDevice* device);
    void UpdateNodeItemText(CNode* node);
    void UpdateNodeItemImage(CNode* node);
    // Closes the connection, frees the slot and makes the first used slot current (or none).
    void RemoveDevice(CDevice* device);
    // Connect > Disconnect Device: removes the device selected in the tree.
    void OnDisconnect();

    // The node of the selected row (a root gives its device's own node); with nothing usable
    // selected, the "Nothing Selected - Internal Error" box and null.
    CNode* GetSelectedNode();
    // The device owning the selected row, or null.
    CDevice* GetSelectedDevice();

    void DrawHeader();
    // Recolours the device network window with the application's theme.
    void ApplyTheme();

    QTreeWidget* Tree() const { return m_pTree; }
    QLabel* StatusControl() const { return m_pStatus; }
    QLabel* HeaderBand() const { return m_pHeader; }
    // Null when no pages library is linked.
    CPropertySheetBase* Sheet() const;

    CString m_strStatusText;

signals:
    // The header's text, which is also the device network window's title.
    void FrameTitleChanged(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void OnSelectionChanged();
    void ScheduleSelectionChanged();
    // F12 on the tree: the next colour theme, stored.
    void OnTreeKeyDown();
    QTreeWidgetItem* SelectedItem() const;
    void ClearTreeHandles();
    void AddNodeRows(CDevice& device, QTreeWidgetItem* root);

    CQuillmarkApp& m_app;
    QTreeWidget* m_pTree = nullptr;
    QLabel* m_pStatus = nullptr;
    QLabel* m_pHeader = nullptr;
    CPropertyFrame* m_pPropertyFrame = nullptr;
    CNodeStatusText m_statusText;
    bool m_bSelectionPending = false;
};
