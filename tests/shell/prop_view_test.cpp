// The device tree, the header band, the status text and the page switching of the property view,
// and the device network window around it.
#include "shell/prop_view.h"

#include "link/device.h"
#include "pages/property_sheet.h"
#include "shell/image_lists.h"
#include "shell/log_view.h"
#include "shell/main_frame.h"
#include "shell/network_window.h"
#include "shell/page_base.h"
#include "shell/property_sheet_base.h"
#include "shell/quillmark_app.h"
#include "shell/settings.h"
#include "tests/support/recording_shell.h"

#include <QAction>
#include <QLabel>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <array>
#include <memory>

namespace {

// The length is passed along, so a null byte inside the text doesn't end it, and each Latin-1 byte
// becomes one character.
QString Q(const CString& text) {
    return QString::fromLatin1(text.GetString(), text.GetLength());
}

// The header band text ends in a run of blanks; this spells that tail as a count, so that the
// expected strings stay readable.
QString Blanks(int count) {
    return QString(count, QLatin1Char(' '));
}

// A slot as the connect flow leaves it after a connection.
CDevice& Connect(CDevice& device, u8 kind, bool connected = true) {
    device.SetKind(kind);
    const bool tcp = device.m_connection.m_nTransport != TRANSPORT_COM;
    device.m_strPort = tcp ? "10.0.0.5" : "Com3";
    // Host, port number and baud rate are filled in for every kind, so a label built from the
    // wrong one of them shows up as a wrong text instead of a blank.
    device.m_connection.m_strHost = "10.0.0.5";
    device.m_connection.m_nComPort = 3;
    device.m_connection.m_dwBaud = 9600;
    device.m_connection.m_bConnected = connected ? 1 : 0;
    // The name goes to the device's own node, wherever its address is. COM controllers are called
    // "Press 4"; gateways, hubs and all TCP devices are called "Hall". Kind 13 is on a COM port
    // and still gets "Hall", because kinds from 13 on are gateways or hubs.
    device.m_aNodes[device.m_nNodeAddress].m_strName = tcp || kind >= 13 ? "Hall" : "Press 4";
    return device;
}

// Subnet node address of a gateway, with a status and a name.
CNode& SubnetNode(CDevice& gateway, u8 address, u8 status) {
    // Only status and name are written. The node's kind stays as it is, so the gateway must have
    // been through Connect first. The returned reference points into the slot's own node array.
    CNode& node = gateway.m_aNodes[address];
    node.m_nStatus = status;
    node.m_strName = FormatText("N%d", address);
    return node;
}

// What a test compares of one tree row. The defaulted comparison covers label and image together,
// which lets QCOMPARE check whole lists of rows at once.
struct Row {
    QString label;
    int image = -1;
    bool operator==(const Row&) const = default;
};

// The image number comes from the item's data, not from its icon. A row that carries no such data
// reads as 0, not as the -1 a fresh Row starts with.
Row RowOf(const QTreeWidgetItem* item) {
    return {item->text(0), item->data(0, kTreeImageRole).toInt()};
}

// Direct children only, in the order the tree shows them, so comparing two lists also checks the
// order.
QList<Row> Children(const QTreeWidgetItem* root) {
    QList<Row> rows;
    for (int i = 0; i < root->childCount(); ++i)
        rows << RowOf(root->child(i));
    return rows;
}

QStringList RootLabels(const QTreeWidget* tree) {
    QStringList labels;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        labels << tree->topLevelItem(i)->text(0);
    return labels;
}

// The slots and nodes keep their rows as untyped handles. The cast holds only for a handle that
// the view stored from a tree item, so read the handle again after a rebuild.
QTreeWidgetItem* ItemOf(void* handle) {
    return static_cast<QTreeWidgetItem*>(handle);
}

// Class names tell apart pages that may share a caption, such as the normal and the maintenance
// form of the first page. Only classes with their own Q_OBJECT report their own name.
QStringList TabClasses(const CPropertySheetBase* sheet) {
    QStringList classes;
    for (int i = 0; i < sheet->GetPageCount(); ++i)
        classes << QString::fromLatin1(sheet->GetPage(i)->metaObject()->className());
    return classes;
}

// Captions are read from the tabs themselves, while TabClasses asks the sheet for its pages.
QStringList TabCaptions(const CPropertySheetBase* sheet) {
    QStringList captions;
    for (int i = 0; i < sheet->count(); ++i)
        captions << sheet->tabText(i);
    return captions;
}

// A sheet whose pages count what the view asks of them.
class SpyPage : public CPropertyPage {
public:
    // There is no Q_OBJECT here, so TabClasses would report the base class for every spy; the
    // tests that use spies compare counts by PageId.
    SpyPage() : CPropertyPage("Spy", "spyPage") {}
    // Neither override calls its base, so the counters hold just the calls made to the page and no
    // page logic runs.
    void OnSetActive() override { ++activations; }
    void RefreshFromNode() override { ++refreshes; }
    int activations = 0;
    int refreshes = 0;
};

// A sheet with one spy for each PageId, made up front, so a test can also look at pages that the
// view never showed.
class SpySheet : public CPropertySheetBase {
public:
    explicit SpySheet(QWidget* parent) : CPropertySheetBase(parent) {
        for (auto& page : pages)
            page = new SpyPage;
        // As children of the sheet the pages are deleted with it, including those that are not in
        // the current set.
        for (auto* page : pages)
            page->setParent(this);
    }
    // The id is used directly as an index, so the PageId values must run from 0 to kPageCount - 1.
    CPropertyPage* Page(PageId id) override { return pages[std::size_t(id)]; }
    SpyPage* Spy(PageId id) { return pages[std::size_t(id)]; }
    std::array<SpyPage*, kPageCount> pages{};
};

// A plain function because the view's sheet factory takes one. The new sheet belongs to the parent
// it is given.
CPropertySheetBase* MakeSpySheet(QWidget* parent) {
    return new SpySheet(parent);
}

// The expected sets list the pages in tab order. This one is for the kind 3 controller that
// ConnectControllerAndGateway puts in slot 0.
const QStringList kSerialHfPages{"CSerialControllerPage", "CControllerRFIDPage", "CControllerMacroPage2",
                                 "CControllerTriggerPage2", "CControllerIOPage"};
const QStringList kTcpGatewayPages{"GatewayHubInfoPage", "GatewayHubControlPage", "CTagPresencePage"};
// A controller behind a gateway differs from the serial one in its first page and has no I/O page.
const QStringList kSubnetControllerPages{"CQuadrelControllerPage", "CControllerRFIDPage",
                                         "CControllerMacroPage2", "CControllerTriggerPage2"};

} // namespace

// QtTest runs the private slots: initTestCase once, then init and cleanup around each test
// function and around each row of its data. A slot whose name ends in _data supplies the rows for
// the function of the same name.
class PropViewTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_configHome;
    // Members are destroyed in reverse order, so the view goes before the app whose slots it
    // shows, and the shell goes last. The cleanup slot keeps the same order.
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<CQuillmarkApp> m_app;
    std::unique_ptr<CPropView> m_view;

    // References and pointers obtained through this are good for one test only, since init builds
    // a new app with new slots.
    CDevice& Slot(int slot) { return m_app->Devices()[slot]; }
    QTreeWidget* Tree() { return m_view->Tree(); }
    CPropertySheetBase* Sheet() { return m_view->Sheet(); }

    // A controller on kind 3 in slot 0 and a TCP/IP gateway with subnet nodes 3 and 4 in slot 2.
    void ConnectControllerAndGateway() {
        // Connect returns the device, so the controller type can be set on its own node, address
        // 1, in the same statement. The header band takes the model name from this type.
        Connect(Slot(0), 3).m_aNodes[1].m_config.m_nControllerType = 3;
        CDevice& gateway = Connect(Slot(2), 17);
        SubnetNode(gateway, 3, NODE_HEALTHY);
        SubnetNode(gateway, 4, NODE_HAS_PROBLEM);
    }

    // A click on a row; the view handles it once the tree's own handling is done.
    void Select(void* handle) {
        Tree()->setCurrentItem(ItemOf(handle));
        // Without this the handling would still be pending, and the current device, node and pages
        // would be those from before the click.
        QCoreApplication::processEvents();
    }

private slots:
    // On Linux QSettings takes the per-user folder from this variable, so it must be set before
    // the first app is made. The folder is shared by all tests here and is not emptied between
    // them.
    void initTestCase() {
        QVERIFY(m_configHome.isValid());
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
    }

    void init() {
        m_shell = std::make_unique<RecordingShell>();
        m_app = std::make_unique<CQuillmarkApp>();
        // These pointers are global and outlive an app. Clearing them before the view is built
        // makes each test start with nothing current, not with a pointer into the slots of the app
        // before.
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
        m_view = std::make_unique<CPropView>(*m_app);
    }

    void cleanup() {
        // The view goes first because on its way out it clears the row handles in the slots, which
        // belong to the app. Tests that have already reset the view can still pass through here,
        // as resetting an empty pointer does nothing.
        m_view.reset();
        m_app.reset();
        m_shell.reset();
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
    }

    // Each row gives a device and the root and children expected for it. COM, industrial and
    // TCP/IP devices have their own pair of root images, one for connected and one for not
    // connected.
    void rootAndChildRows_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("rootLabel");
        QTest::addColumn<int>("rootImage");
        QTest::addColumn<QList<Row>>("children");
        // The one subnet node that the test adds, at address 3, whose name SubnetNode makes "N3".
        const QString gatewayChildren = "Node 3 RFID Controller \"N3\"";
        QTest::newRow("COM controller")
            << 3 << true << false << "RFID Controller at Com3 [9600 Baud]" << kTreeImageComConnected
            << QList<Row>{{"RFID Controller \"Press 4\"", kTreeImageHealthy}};
        // A controller's child row stands for the device's own node, so here a lost connection
        // turns it to the stopped image.
        QTest::newRow("COM controller, not connected")
            << 9 << false << false << "RFID Controller at Com3 [9600 Baud]" << kTreeImageComNotConnected
            << QList<Row>{{"RFID Controller \"Press 4\"", kTreeImageStopped}};
        // Being offline changes the root's label only; root and child keep their connected images.
        QTest::newRow("COM controller, offline")
            << 0 << true << true << "OFFLINE RFID Controller at Com3 [9600 Baud]" << kTreeImageComConnected
            << QList<Row>{{"RFID Controller \"Press 4\"", kTreeImageHealthy}};
        // Over TCP the root shows address and name instead of port and baud rate, and the child
        // row gains its node number.
        QTest::newRow("industrial controller")
            << 6 << true << false << "RFID Controller at 10.0.0.5 \"Hall\"" << kTreeImageIndustrialConnected
            << QList<Row>{{"Node 1 RFID Controller \"Hall\"", kTreeImageHealthy}};
        QTest::newRow("industrial controller, not connected")
            << 12 << false << false << "RFID Controller at 10.0.0.5 \"Hall\""
            << kTreeImageIndustrialNotConnected
            << QList<Row>{{"Node 1 RFID Controller \"Hall\"", kTreeImageStopped}};
        QTest::newRow("serial gateway")
            << 13 << true << false << "Gateway at Com3 [9600 Baud] \"Hall\"" << kTreeImageComConnected
            << QList<Row>{{gatewayChildren, kTreeImageHealthy}};
        QTest::newRow("profibus gateway, not connected")
            << 16 << false << false << "Gateway at Com3 [9600 Baud] \"Hall\"" << kTreeImageComNotConnected
            << QList<Row>{{gatewayChildren, kTreeImageHealthy}};
        QTest::newRow("industrial gateway")
            << 15 << true << false << "Gateway at 10.0.0.5 \"Hall\"" << kTreeImageIndustrialConnected
            << QList<Row>{{gatewayChildren, kTreeImageHealthy}};
        QTest::newRow("industrial hub, not connected")
            << 18 << false << false << "Hub at 10.0.0.5 \"Hall\"" << kTreeImageIndustrialNotConnected
            << QList<Row>{{gatewayChildren, kTreeImageHealthy}};
        QTest::newRow("TCP/IP gateway")
            << 17 << true << false << "Gateway at 10.0.0.5 \"Hall\"" << kTreeImageTcpConnected
            << QList<Row>{{gatewayChildren, kTreeImageHealthy}};
        // Offline and not connected are independent of each other: the first sets the prefix, the
        // second the image.
        QTest::newRow("TCP/IP hub, not connected, offline")
            << 19 << false << true << "OFFLINE Hub at 10.0.0.5 \"Hall\"" << kTreeImageTcpNotConnected
            << QList<Row>{{gatewayChildren, kTreeImageHealthy}};
    }
    void rootAndChildRows() {
        QFETCH(int, kind);
        QFETCH(bool, connected);
        QFETCH(bool, offline);
        QFETCH(QString, rootLabel);
        QFETCH(int, rootImage);
        QFETCH(QList<Row>, children);
        // Slot 5 with all slots before it free, so the tree has to pass over free slots and still
        // end up with a single root.
        CDevice& device = Connect(Slot(5), u8(kind), connected);
        device.m_connection.m_bOffline = offline ? 1 : 0;
        // Kinds from 13 on are gateways and hubs, which have no child row until a subnet node is
        // there. Below 13 the child is the controller's own node.
        if (kind >= 13) SubnetNode(device, 3, NODE_HEALTHY);
        // A subnet node's image goes by its status, never by the connection.
        m_view->RebuildTree();
        QCOMPARE(Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* root = Tree()->topLevelItem(0);
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(RowOf(root), (Row{rootLabel, rootImage}));
        QCOMPARE(device.m_hTreeItem, static_cast<void*>(root));
        QCOMPARE(Children(root), children);
        QVERIFY(root->isExpanded());
        QCOMPARE(Tree()->iconSize(), kTreeImageSize);
        // Nothing was current, so nothing is selected.
        QVERIFY(Tree()->selectedItems().isEmpty());
        QVERIFY(g_pCurrentNode == nullptr);
    }

    // Subnet nodes by status; an inactive one is dropped and marked absent, the gateway's own node
    // is the root and never a child.
    void gatewaySubnetNodesByStatus() {
        CDevice& gateway = Connect(Slot(1), 17);
        SubnetNode(gateway, 1, NODE_HEALTHY);
        SubnetNode(gateway, 2, NODE_HAS_PROBLEM);
        SubnetNode(gateway, 3, NODE_EXPECTED_SOON);
        SubnetNode(gateway, 4, NODE_STOPPED_RESPONDING);
        // The node is kept by reference because the rebuild changes the record itself, which is
        // checked below.
        CNode& inactive = SubnetNode(gateway, 5, NODE_INACTIVE);
        CNode& downloading = SubnetNode(gateway, 6, NODE_DOWNLOADING);
        CNode& absent = SubnetNode(gateway, 7, NODE_HEALTHY);
        // Healthy but marked absent: the kind decides before the status, so this node must get no
        // row.
        absent.m_nKind = kNodeKindAbsent;
        m_view->RebuildTree();
        m_view->UpdateNodeItemImage(&inactive); // a dropped node has no row to change

        QTreeWidgetItem* root = Tree()->topLevelItem(0);
        // Two statuses share the problem image: one for a node with a problem and one for a node
        // that is expected soon. Nodes 5, 6 and 7 have no row, each for a different reason.
        QCOMPARE(Children(root), (QList<Row>{{"Node 1 RFID Controller \"N1\"", kTreeImageHealthy},
                                             {"Node 2 RFID Controller \"N2\"", kTreeImageProblem},
                                             {"Node 3 RFID Controller \"N3\"", kTreeImageProblem},
                                             {"Node 4 RFID Controller \"N4\"", kTreeImageStopped}}));
        QCOMPARE(inactive.m_nKind, kNodeKindAbsent);
        QVERIFY(inactive.m_hTreeItem == nullptr);
        // A downloading node has no row either, but unlike the inactive one it keeps its kind.
        QCOMPARE(downloading.m_nKind, kNodeKindBehindGateway);
        QVERIFY(downloading.m_hTreeItem == nullptr);
        // The root's handle is kept in the device, so the gateway's own node holds none.
        QVERIFY(gateway.m_aNodes[kGatewayNodeAddress].m_hTreeItem == nullptr);
        // Addresses 1 to 4 all have a row, so the node at address n is child n - 1; node 4, for
        // example, is child 3.
        for (u8 address = 1; address <= 4; ++address)
            QCOMPARE(gateway.m_aNodes[address].m_hTreeItem, static_cast<void*>(root->child(address - 1)));

        // The dropped node stays out once it is healthy again: its record is absent now.
        inactive.m_nStatus = NODE_HEALTHY;
        // If the status alone decided, the healthy node 5 would bring the count to 5.
        m_view->RebuildTree();
        QCOMPARE(Tree()->topLevelItem(0)->childCount(), 4);
    }

    void unknownKindFreesTheSlot() {
        Connect(Slot(0), 3);
        // The kind is written straight into the slot, bypassing SetKind, to get a value the tree
        // has no label for. The rebuild then changes the slot as well as the tree: it marks it
        // free.
        Slot(4).m_nKind = 50;
        m_view->RebuildTree();
        QCOMPARE(RootLabels(Tree()), QStringList{"RFID Controller at Com3 [9600 Baud]"});
        QCOMPARE(Slot(4).m_nKind, kDeviceKindFree);
    }

    // Each root is judged on its own connection, whichever device is current.
    void offlinePrefixOnlyOnItsOwnRoot() {
        Connect(Slot(0), 3);
        Connect(Slot(1), 17).m_connection.m_bOffline = 1;
        // If the prefix followed the current device, it would be on neither root in the first pass
        // and on both in the second.
        for (CDevice* current : {&Slot(0), &Slot(1)}) {
            g_pCurrentDevice = current;
            m_view->RebuildTree();
            QCOMPARE(RootLabels(Tree()), (QStringList{"RFID Controller at Com3 [9600 Baud]",
                                                      "OFFLINE Gateway at 10.0.0.5 \"Hall\""}));
        }
    }

    void selectionSwitchesThePageSet() {
        ConnectControllerAndGateway();
        m_view->RebuildTree();
        QVERIFY(Sheet());

        // The click sets the current device and node first of all, and the page set then follows
        // the node's kind and its device's kind.
        Select(Slot(0).m_aNodes[1].m_hTreeItem);
        QCOMPARE(g_pCurrentDevice, &Slot(0));
        QCOMPARE(g_pCurrentNode, &Slot(0).m_aNodes[1]);
        QCOMPARE(TabClasses(Sheet()), kSerialHfPages);
        QCOMPARE(TabCaptions(Sheet()),
                 (QStringList{"Configuration", "Read/Write", "Macros", "Triggers", "I/O"}));
        QCOMPARE(Sheet()->currentIndex(), 0);

        // A gateway's root stands for its own node, at kGatewayNodeAddress, so it brings up the
        // gateway pages.
        Select(Slot(2).m_hTreeItem);
        QCOMPARE(g_pCurrentDevice, &Slot(2));
        QCOMPARE(g_pCurrentNode, &Slot(2).m_aNodes[kGatewayNodeAddress]);
        QCOMPARE(TabClasses(Sheet()), kTcpGatewayPages);

        Select(Slot(2).m_aNodes[4].m_hTreeItem);
        QCOMPARE(g_pCurrentNode, &Slot(2).m_aNodes[4]);
        QCOMPARE(TabClasses(Sheet()), kSubnetControllerPages);

        // A change of level shows the set again with the maintenance pages.
        m_app->m_bMaintenance = 1;
        // The node is the same as before, so only the level accounts for the difference: the first
        // page is replaced by its maintenance form and a tuning page is added at the end.
        m_view->ShowPagesForNode(g_pCurrentNode);
        QCOMPARE(TabClasses(Sheet()),
                 (QStringList{"CQuadrelControllerPageEng", "CControllerRFIDPage", "CControllerMacroPage2",
                              "CControllerTriggerPage2", "CRegisterTuningPage"}));
    }

    // Every rebuild selects the current device's root, so its own node becomes current.
    void rebuildMakesTheCurrentDevicesOwnNodeCurrent() {
        ConnectControllerAndGateway();
        m_view->RebuildTree();
        Select(Slot(2).m_aNodes[3].m_hTreeItem);
        QCOMPARE(g_pCurrentNode, &Slot(2).m_aNodes[3]);

        // The selection of subnet node 3 is not kept: the rebuild moves it to the gateway's root,
        // and the pages change with it.
        m_view->RebuildTree();
        QCOMPARE(g_pCurrentNode, &Slot(2).m_aNodes[kGatewayNodeAddress]);
        QCOMPARE(Tree()->selectedItems(), QList<QTreeWidgetItem*>{ItemOf(Slot(2).m_hTreeItem)});
        QCOMPARE(TabClasses(Sheet()), kTcpGatewayPages);

        // A current device that is no longer listed selects nothing and stays current.
        Slot(2).m_nKind = kDeviceKindFree;
        // The kind was freed by hand here. Unlike RemoveDevice, a rebuild does not look for
        // another device to make current.
        m_view->RebuildTree();
        QVERIFY(Tree()->selectedItems().isEmpty());
        QCOMPARE(g_pCurrentDevice, &Slot(2));
    }

    void nodeItemTextAndImage() {
        CDevice& gateway = Connect(Slot(0), 15);
        CNode& node = SubnetNode(gateway, 2, NODE_EXPECTED_SOON);
        m_view->RebuildTree();
        // The item is fetched once and used to the end, because the update calls change the
        // existing row and there is no further rebuild.
        QTreeWidgetItem* item = ItemOf(node.m_hTreeItem);
        QCOMPARE(RowOf(item).image, kTreeImageProblem);

        node.m_strName = "Renamed";
        m_view->UpdateNodeItemText(&node);
        QCOMPARE(item->text(0), QStringLiteral("Node 2 RFID Controller \"Renamed\""));

        // Only statuses 1, 2 and 4 change the image; the rest leave what the row shows.
        const struct {
            u8 status;
            int image;
        } steps[] = {{NODE_EXPECTED_SOON, kTreeImageProblem},
                     {NODE_HEALTHY, kTreeImageHealthy},
                     {NODE_EXPECTED_SOON, kTreeImageHealthy},
                     {NODE_INACTIVE, kTreeImageHealthy},
                     {NODE_DOWNLOADING, kTreeImageHealthy},
                     {NODE_STOPPED_RESPONDING, kTreeImageStopped},
                     {9, kTreeImageStopped},
                     {NODE_HAS_PROBLEM, kTreeImageProblem}};
        // The steps depend on their order, since a status that changes nothing must leave the
        // image of the step before. Expected soon first keeps the problem image from the rebuild,
        // yet after the healthy step it leaves the healthy image, though a rebuild would show it
        // as a problem. Status 9, which has no name here, leaves the stopped image.
        for (const auto& step : steps) {
            node.m_nStatus = step.status;
            m_view->UpdateNodeItemImage(&node);
            QCOMPARE(RowOf(item).image, step.image);
        }

        // The row text has no form for an absent node.
        node.m_nKind = kNodeKindAbsent;
        // The row itself stays in the tree and only its text becomes empty. Both update calls must
        // also accept a null node, as the two calls after this check.
        m_view->UpdateNodeItemText(&node);
        QCOMPARE(item->text(0), QString());
        m_view->UpdateNodeItemText(nullptr);
        m_view->UpdateNodeItemImage(nullptr);
    }

    void removeDeviceMakesTheFirstUsedSlotCurrent() {
        ConnectControllerAndGateway();
        m_view->RebuildTree();
        Select(Slot(0).m_aNodes[1].m_hTreeItem);

        // Removal frees the slot, marks its nodes absent, clears the connection flag and then
        // picks the next device. Slot 1 is free, so the search ends at slot 2 and its own node
        // becomes current.
        m_view->RemoveDevice(&Slot(0));
        QCOMPARE(Slot(0).m_nKind, kDeviceKindFree);
        // This runs over the addresses below the gateway's own, which include address 1, where the
        // removed controller had its node.
        for (u8 address = 1; address < kGatewayNodeAddress; ++address)
            QCOMPARE(Slot(0).m_aNodes[address].m_nKind, kNodeKindAbsent);
        QCOMPARE(Slot(0).m_connection.m_bConnected, u8(0));
        QCOMPARE(g_pCurrentDevice, &Slot(2));
        QCOMPARE(g_pCurrentNode, &Slot(2).m_aNodes[kGatewayNodeAddress]);
        QCOMPARE(RootLabels(Tree()), QStringList{"Gateway at 10.0.0.5 \"Hall\""});
        QCOMPARE(Tree()->selectedItems(), QList<QTreeWidgetItem*>{ItemOf(Slot(2).m_hTreeItem)});
        QCOMPARE(TabClasses(Sheet()), kTcpGatewayPages);
        QVERIFY(!m_view->m_strStatusText.IsEmpty());

        // The last one: nothing current, no pages, no header, no status text, an empty tree.
        m_view->RemoveDevice(&Slot(2));
        // With no used slot left, everything that described a device must be emptied, not left
        // showing the one just removed.
        QVERIFY(g_pCurrentDevice == nullptr);
        QVERIFY(g_pCurrentNode == nullptr);
        QCOMPARE(Tree()->topLevelItemCount(), 0);
        QCOMPARE(Sheet()->GetPageCount(), 0);
        QCOMPARE(m_view->HeaderBand()->text(), QString());
        QCOMPARE(m_view->m_strStatusText, CString());
        QCOMPARE(m_view->StatusControl()->text(), QString());
        for (u8 address = 1; address < kGatewayNodeAddress; ++address)
            QCOMPARE(Slot(2).m_aNodes[address].m_nKind, kNodeKindAbsent);

        // With no device given, the call must return without changing anything.
        m_view->RemoveDevice(nullptr);
        QVERIFY(g_pCurrentDevice == nullptr);
    }

    // Connect > Disconnect Device removes the device of the selected row, a subnet node included.
    void disconnectRemovesTheSelectedDevice() {
        ConnectControllerAndGateway();
        m_view->RebuildTree();
        Select(Slot(2).m_aNodes[4].m_hTreeItem);
        // The selected row is node 4, so the view has to go from the node to its gateway and
        // remove slot 2 as a whole. Slot 0 is then the first used slot.
        m_view->OnDisconnect();
        QCOMPARE(Slot(2).m_nKind, kDeviceKindFree);
        QCOMPARE(Slot(0).m_nKind, u8(3));
        QCOMPARE(g_pCurrentNode, &Slot(0).m_aNodes[1]);
        QCOMPARE(TabClasses(Sheet()), kSerialHfPages);
    }

    void selectedNodeAndDevice() {
        ConnectControllerAndGateway();
        m_view->RebuildTree();
        // Nothing was current at the rebuild, so no row is selected. Both lookups return null, and
        // between them they raise a single message box.
        QVERIFY(m_view->GetSelectedNode() == nullptr);
        QVERIFY(m_view->GetSelectedDevice() == nullptr);
        QCOMPARE(m_shell->messageBoxes, std::vector<CString>{"Nothing Selected - Internal Error"});

        Select(Slot(2).m_hTreeItem);
        QCOMPARE(m_view->GetSelectedNode(), &Slot(2).m_aNodes[kGatewayNodeAddress]);
        QCOMPARE(m_view->GetSelectedDevice(), &Slot(2));
        Select(Slot(2).m_aNodes[3].m_hTreeItem);
        QCOMPARE(m_view->GetSelectedNode(), &Slot(2).m_aNodes[3]);
        QCOMPARE(m_view->GetSelectedDevice(), &Slot(2));
        // Still one box: a lookup that finds its row adds none.
        QCOMPARE(m_shell->messageBoxes.size(), std::size_t(1));
    }

    // The blanks at the end are a fixed number for each form of text, not padding to a common
    // width. The first two rows both end in 75, though their texts are 29 and 21 characters long.
    // A subnet node's text names the gateway first, then the model and the node address.
    void headerBand_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("address");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<QString>("expected");
        QTest::newRow("COM controller") << 3 << 1 << false << "Vexa R-21 at Com3 (9600 Baud)" + Blanks(75);
        QTest::newRow("industrial controller") << 7 << 1 << false << "Vexa R-21 at 10.0.0.5" + Blanks(75);
        QTest::newRow("serial gateway itself")
            << 13 << 32 << false << "Gateway at Com3 (9600 Baud), Node 32" + Blanks(71);
        QTest::newRow("node of a DeviceNet gateway")
            << 14 << 5 << false << "Gateway at Com3 (9600 Baud), Vexa R-21 at Node 5" + Blanks(57);
        QTest::newRow("TCP/IP hub itself") << 19 << 32 << false << "Hub at 10.0.0.5, Node 32" + Blanks(73);
        QTest::newRow("node of an industrial gateway")
            << 15 << 9 << false << "Gateway at 10.0.0.5, Vexa R-21 at Node 9" + Blanks(57);
        QTest::newRow("offline COM controller")
            << 0 << 1 << true << "OFFLINE Vexa R-21 at Com3 (9600 Baud)" + Blanks(75);
    }
    void headerBand() {
        QFETCH(int, kind);
        QFETCH(int, address);
        QFETCH(bool, offline);
        QFETCH(QString, expected);
        CDevice& device = Connect(Slot(3), u8(kind));
        device.m_connection.m_bOffline = offline ? 1 : 0;
        // Address 32 picks the gateway's own node, lower ones a subnet node, and 1 the controller
        // itself.
        CNode& node = device.m_aNodes[address];
        // The type is set on a gateway's own node too, yet the expected text there shows no model
        // name.
        node.m_config.m_nControllerType = 3;
        // The spy must be connected before the pages are shown, or it would miss the signal. The
        // number of signals is left open; the last one has to carry the text of the band.
        QSignalSpy titles(m_view.get(), &CPropView::FrameTitleChanged);
        m_view->ShowPagesForNode(&node);
        QCOMPARE(m_view->HeaderBand()->text(), expected);
        QVERIFY(!titles.isEmpty());
        QCOMPARE(titles.last().at(0).toString(), expected);
    }

    void statusTextFollowsTheCurrentNode() {
        ConnectControllerAndGateway();
        m_view->RebuildTree();
        Select(Slot(0).m_aNodes[1].m_hTreeItem);
        // Only the first 24 characters are fixed: 17 for model and port, two line breaks and "
        // Read". What follows depends on the node's counters.
        QVERIFY(m_view->m_strStatusText.Left(24) == "Vexa R-21 at Com3\n\n Read");
        QCOMPARE(m_view->StatusControl()->text(), Q(m_view->m_strStatusText));

        // Another node's update is neither shown nor counted.
        const CString shown = m_view->m_strStatusText;
        // The current node is the controller in slot 0, so this change to a node behind the
        // gateway must leave the text as it was.
        Slot(2).m_aNodes[3].m_nErrorCount = 5;
        m_view->UpdateStatusText(&Slot(2).m_aNodes[3], TRUE);
        QCOMPARE(m_view->m_strStatusText, shown);
        Slot(0).m_aNodes[1].m_nReadCount = 1;
        Slot(0).m_aNodes[1].m_strLastReadData = "41 42 ";
        m_view->UpdateStatusText(&Slot(0).m_aNodes[1], FALSE);
        // Find returns -1 when the text is missing, so any position counts as found.
        QVERIFY(m_view->m_strStatusText.Find("41 42 ") >= 0);
    }

    // The set is activated once, after it is complete; only the current node's pages refresh.
    void pageActivationAndRefresh() {
        // A view gets its sheet when it is built, so the one made by init has to be replaced after
        // the factory is switched.
        m_view.reset();
        const PropertySheetFactory previous = SetPropertySheetFactory(MakeSpySheet);
        m_view = std::make_unique<CPropView>(*m_app);
        // The factory is global; restoring it at once leaves the real pages for the tests that
        // follow.
        SetPropertySheetFactory(previous);
        auto* sheet = static_cast<SpySheet*>(Sheet());
        ConnectControllerAndGateway();
        CNode& controller = Slot(0).m_aNodes[1];

        m_view->ShowPagesForNode(&controller);
        // The same set as kSerialHfPages, in the same order, given by id.
        const std::vector<PageId> set = {PageId::SerialController, PageId::ControllerRFID,
                                         PageId::ControllerMacro2, PageId::ControllerTrigger2,
                                         PageId::ControllerIO};
        QCOMPARE(sheet->GetPageCount(), int(set.size()));
        // Only the page in front is activated and gets its window. The others wait until their tab
        // is chosen, but all five are refreshed once.
        QCOMPARE(sheet->Spy(set[0])->activations, 1);
        QVERIFY(sheet->Spy(set[0])->IsWindowCreated());
        for (std::size_t i = 1; i < set.size(); ++i) {
            QCOMPARE(sheet->Spy(set[i])->activations, 0);
            QVERIFY(!sheet->Spy(set[i])->IsWindowCreated());
        }
        for (PageId id : set)
            QCOMPARE(sheet->Spy(id)->refreshes, 1);

        // The gateway's node is not current, so neither the pages on show nor the gateway's own
        // pages may be refreshed.
        m_view->RefreshPages(&Slot(2).m_aNodes[kGatewayNodeAddress]);
        for (PageId id : set)
            QCOMPARE(sheet->Spy(id)->refreshes, 1);
        QCOMPARE(sheet->Spy(PageId::GatewayHubInfo)->refreshes, 0);

        m_view->RefreshPages(&controller);
        for (PageId id : set)
            QCOMPARE(sheet->Spy(id)->refreshes, 2);

        // A user's tab change tells the page it has become active.
        sheet->setCurrentIndex(2);
        // Index 2 is the macro page, which had not been activated before.
        QCOMPARE(sheet->Spy(set[2])->activations, 1);

        // An absent node shows nothing and refreshes nothing.
        CNode& absent = Slot(2).m_aNodes[9];
        absent.m_nKind = kNodeKindAbsent;
        m_view->ShowPagesForNode(&absent);
        // The absent node becomes current all the same; it just has no pages.
        QCOMPARE(g_pCurrentNode, &absent);
        QCOMPARE(sheet->GetPageCount(), 0);
        m_view->RefreshPages(&absent);
        // Two is the highest count reached above, so the controller's pages must not have been
        // refreshed again.
        for (int id = 0; id < kPageCount; ++id)
            QVERIFY(sheet->pages[std::size_t(id)]->refreshes <= 2);

        // No current node: the node to refresh has its pages shown first (which refreshes them), then
        // it is refreshed as the current node.
        g_pCurrentNode = nullptr;
        m_view->RefreshPages(&controller);
        QCOMPARE(g_pCurrentNode, &controller);
        QCOMPARE(sheet->GetPageCount(), int(set.size()));
        // The count goes from 2 to 3 when the pages are shown and to 4 with the refresh itself.
        QCOMPARE(sheet->Spy(PageId::SerialController)->refreshes, 4);
    }

    void f12StepsThroughTheThemes() {
        // Eleven presses from 4 go once round the eleven themes: the first gives 5, the seventh
        // wraps to 0 and the eleventh is back at 4.
        m_app->m_nTheme = 4;
        for (int press = 1; press <= 11; ++press) {
            QTest::keyClick(Tree(), Qt::Key_F12);
            QCOMPARE(m_app->m_nTheme, (4 + press) % 11);
            // Each press must also store the theme. The default of -1 is no theme index, so a
            // missing entry can't pass for a stored one.
            QCOMPARE(GetProfileInt("ThemeIndex", -1), m_app->m_nTheme);
        }
        QCOMPARE(m_app->m_nTheme, 4);
    }

    // The slots outlive the view: none keeps a row of a tree that is gone.
    void viewLeavesNoRowsBehind() {
        ConnectControllerAndGateway();
        m_view->RebuildTree();
        // This makes sure there was a handle to clear; otherwise the checks after the reset would
        // prove nothing.
        QVERIFY(Slot(2).m_aNodes[3].m_hTreeItem != nullptr);
        m_view.reset();
        for (int slot = 0; slot < kDeviceSlots; ++slot) {
            QVERIFY(Slot(slot).m_hTreeItem == nullptr);
            for (const CNode& node : Slot(slot).m_aNodes)
                QVERIFY(node.m_hTreeItem == nullptr);
        }
    }

    void networkWindow() {
        // The frame builds its own property view and the global pointer has to refer to that one,
        // so the view made by init goes first.
        m_view.reset();
        // The frame takes the log view as its lower pane, and with it its ownership.
        auto* logView = new CLogView(*m_app, m_app->m_logFile, [] { return false; });
        auto frame = std::make_unique<CNetworkFrame>(*m_app, *logView);
        QCOMPARE(g_pPropView, frame->PropView());
        QCOMPARE(g_pLogView, logView);
        QCOMPARE(frame->Splitter()->widget(0), static_cast<QWidget*>(frame->PropView()));
        QCOMPARE(frame->Splitter()->widget(1), static_cast<QWidget*>(logView));
        // No device is current yet, so there is no header text to take as a title.
        QCOMPARE(frame->windowTitle(), QString());

        frame->resize(1000, 866);
        frame->show();
        // The pane sizes mean something only once the window has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        const QList<int> sizes = frame->Splitter()->sizes();
        QCOMPARE(sizes.size(), 2);
        QVERIFY(sizes[0] < sizes[1]);

        // The user cannot close it.
        QVERIFY(!frame->close());
        QVERIFY(frame->isVisible());

        // The title follows the header band.
        CDevice& gateway = Connect(Slot(0), 13);
        // The rebuild selects the root of the current device, which shows its pages and so sets
        // the header. Without a current device the title would stay empty.
        g_pCurrentDevice = &gateway;
        frame->PropView()->RebuildTree();
        QCOMPARE(frame->windowTitle(), "Gateway at Com3 (9600 Baud), Node 32" + Blanks(71));

        // Destroying the frame still works although closing it is refused. It takes both panes
        // with it, and each must clear its global pointer.
        frame.reset();
        QVERIFY(g_pPropView == nullptr);
        QVERIFY(g_pLogView == nullptr);
    }

    // The main frame's central area takes the window, whose lower pane is the frame's own log view.
    void mainFrameShowsTheNetworkWindow() {
        m_view.reset();
        // As a local variable the frame is gone before cleanup destroys the app it was built on.
        CMainFrame frame(*m_app);
        CLogView* log = frame.LogView();
        QVERIFY(!frame.CommandAction(ID_DISCONNECT_DEVICE)->isEnabled());
        CNetworkFrame* window = frame.OpenNetworkWindow();
        // Asking again returns the window already open; no second one is made.
        QCOMPARE(frame.OpenNetworkWindow(), window);
        QCOMPARE(frame.NetworkWindow(), window);
        QVERIFY(frame.centralWidget()->isAncestorOf(window));
        // The log view is moved into the window, not copied: frame, window and global pointer all
        // refer to the same object.
        QCOMPARE(window->LogView(), log);
        QCOMPARE(frame.LogView(), log);
        QCOMPARE(g_pLogView, log);
        QCOMPARE(g_pPropView, window->PropView());

        Connect(Slot(0), 3);
        Connect(Slot(1), 17);
        g_pCurrentDevice = &Slot(1);
        g_pPropView->RebuildTree();
        QAction* disconnect = frame.CommandAction(ID_DISCONNECT_DEVICE);
        // The command becomes available once the rebuild has a current device. This is checked
        // first because triggering a disabled action does nothing.
        QVERIFY(disconnect->isEnabled());
        disconnect->trigger();
        QCOMPARE(Slot(1).m_nKind, kDeviceKindFree);
        // With slot 1 freed, slot 0 is the first used one and becomes current.
        QCOMPARE(g_pCurrentDevice, &Slot(0));
    }
};

// The test class is defined in this source file, so the code that moc generates for it has to be
// included after it.
QTEST_MAIN(PropViewTest)
#include "prop_view_test.moc"
