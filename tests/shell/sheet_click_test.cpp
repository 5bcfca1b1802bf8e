// The property sheet as a user works it: a mouse click on a tab shows that tab's page, also after
// replies have refreshed the pages.
#include "link/device.h"
#include "shell/page_base.h"
#include "shell/prop_view.h"
#include "shell/property_sheet_base.h"
#include "shell/quillmark_app.h"
#include "tests/support/recording_shell.h"

#include <QTabBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class SheetClickTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_configHome;
    // Each of these is created after the one above it, and cleanup destroys them in the opposite
    // order.
    std::unique_ptr<RecordingShell> m_shell;
    std::unique_ptr<CQuillmarkApp> m_app;
    std::unique_ptr<CPropView> m_view;

    CPropertySheetBase* Sheet() { return m_view->Sheet(); }

    // Clicks where the tab is drawn, on whatever widget the user's pointer would reach there.
    void ClickTab(int index) {
        QTabBar* bar = Sheet()->tabBar();
        // childAt expects view coordinates, so the tab's centre is converted from those of the tab
        // bar.
        const QPoint inView = bar->mapTo(m_view.get(), bar->tabRect(index).center());
        QWidget* target = m_view->childAt(inView);
        QVERIFY(target);
        // A widget lying over the tab bar would take the user's click. Sending the click straight
        // to the bar would hide that.
        QCOMPARE(QString::fromLatin1(target->metaObject()->className()), QStringLiteral("QTabBar"));
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(m_view.get(), inView));
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_configHome.isValid());
        qputenv("XDG_CONFIG_HOME", m_configHome.path().toLocal8Bit());
    }

    // Runs before each data row, so both kinds start with a fresh application and view.
    void init() {
        m_shell = std::make_unique<RecordingShell>();
        m_app = std::make_unique<CQuillmarkApp>();
        m_view = std::make_unique<CPropView>(*m_app);
        m_view->resize(1200, 700);
        m_view->show();
        // The tab positions used by ClickTab are only dependable once the window is shown and laid
        // out.
        QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
    }

    void cleanup() {
        // The view goes first, because it was built on a reference to the application.
        m_view.reset();
        m_app.reset();
        m_shell.reset();
        // These globals could still point into the devices of the application just destroyed, and
        // would carry over into the next row.
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
    }

    void clickedTabShowsItsPage_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("controller on a COM port") << 3;
        QTest::newRow("TCP/IP gateway") << 17;
    }

    void clickedTabShowsItsPage() {
        QFETCH(int, kind);
        CDevice& device = m_app->Devices()[0];
        device.SetKind(u8(kind));
        // The state is put into the device directly, before the tree and the pages are built for
        // it.
        device.m_connection.m_bOffline = 1;
        device.m_connection.m_bConnected = 1;
        device.m_strPort = "Com1";
        CNode* own = &device.m_aNodes[device.m_nNodeAddress];
        own->m_config.m_nControllerType = 3;
        m_view->RebuildTree();
        m_view->ShowPagesForNode(own);
        QCoreApplication::processEvents();
        // ClickTab(1) needs a second tab.
        QVERIFY(Sheet()->count() >= 2);
        QCOMPARE(Sheet()->currentIndex(), 0);

        ClickTab(1);
        QCOMPARE(Sheet()->currentIndex(), 1);
        QVERIFY(Sheet()->currentWidget()->isVisible());

        // Replies refresh the pages and redraw the header; the user's tab stays.
        for (int i = 0; i < 3; ++i)
            m_view->RefreshPages(own);
        m_view->UpdateStatusText(own, TRUE);
        QCOMPARE(Sheet()->currentIndex(), 1);

        // With exactly two tabs this clicks index 1 again; with more it reaches the far end of the
        // bar.
        ClickTab(Sheet()->count() - 1);
        QCOMPARE(Sheet()->currentIndex(), Sheet()->count() - 1);
        ClickTab(0);
        QCOMPARE(Sheet()->currentIndex(), 0);
    }
};

QTEST_MAIN(SheetClickTest)
#include "sheet_click_test.moc"
