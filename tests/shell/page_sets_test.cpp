// The page set of a node by its kind, controller model code, user level and switches, read back as
// the classes and tab captions of the program's sheet.
#include "shell/page_sets.h"

#include "link/app_state.h"
#include "link/node.h"
#include "pages/property_sheet.h"

#include <QtTest>

namespace {

// Short names keep an expected page list on one line. A second letter E marks the Eng variant of a
// configuration page, so SE is the Eng form of S and EE that of E.
const QString S = "CSerialControllerPage", SE = "CSerialControllerPageEng";
const QString P = "CProfibusControllerPage", PE = "CProfibusControllerPageEng";
const QString D = "CDeviceNetControllerPage", DE = "CDeviceNetControllerPageEng";
const QString E = "CEthernetControllerPage", EE = "CEthernetControllerPageEng";
const QString Q = "CQuadrelControllerPage", QE = "CQuadrelControllerPageEng";
const QString RW = "CControllerRFIDPage", MAC = "CControllerMacroPage2", TRG = "CControllerTriggerPage2";
const QString IO = "CControllerIOPage", RT = "CRegisterTuningPage", MT = "CControllerMultitagRFIDPage";
const QString LK = "CLoadKeyPage", XCR = "CExtendedCRPage";
const QString FB = "CFieldbusPage", FBL = "CFieldbusLegacyPage";
const QString UHF = "CUHFSpecificPage", UHFE = "CUHFSpecificPageEng", UMT = "CUHFMultitagRFIDPage";
const QString CTL = "GatewayHubControlPage", TP = "CTagPresencePage", HIO = "CHubIOPage";

enum Level { Normal, Maintenance };
// These are bits to be combined. LoadKey | Crx is 3, an int and no longer a Switches value, which
// is why AddRow takes the switches as int.
enum Switches { None = 0, LoadKey = 1, Crx = 2 };

// Asks the page objects for their run-time class, so a list shows what the sheet really holds
// under an id. The order of the ids is kept, because the order of the tabs is part of what is
// tested.
QStringList ClassesOf(const std::vector<PageId>& ids, CMyPropertySheet& sheet) {
    QStringList classes;
    for (PageId id : ids)
        classes << QString::fromLatin1(sheet.Page(id)->metaObject()->className());
    return classes;
}

} // namespace

// Checks the choice of pages in three steps that build on one another. pageSet runs a table of
// node kinds, model codes, levels and switches through PageSetFor and compares class names;
// sheetPages pins down which class and caption stand behind an id, which the first comparison
// depends on; queryFromNodeAndApplication covers how the query is filled from live objects.
class PageSetsTest : public QObject {
    Q_OBJECT

private:
    static void AddRow(const char* name, int kind, int type, Level level, int switches,
                       QStringList expected) {
        // The values must follow the order and types of the addColumn calls in pageSet_data. With
        // switches 3 both tests give true, and with 2 only the crx column does. Qt Test copies the
        // row name, so names built from temporary strings are fine.
        QTest::newRow(name) << kind << type << (level == Maintenance) << bool(switches & LoadKey)
                            << bool(switches & Crx) << expected;
    }

private slots:
    void pageSet_data() {
        QTest::addColumn<int>("nodeKind");
        QTest::addColumn<int>("controllerType");
        QTest::addColumn<bool>("maintenance");
        QTest::addColumn<bool>("loadKey");
        QTest::addColumn<bool>("crx");
        QTest::addColumn<QStringList>("expected");

        // The first pages of every kind at both levels; model code 0 (HF, below 2) and no switches.
        for (int kind : {0, 1, 2, 20, 21}) {
            AddRow(qPrintable(QString("serial %1 normal").arg(kind)), kind, 0, Normal, None,
                   {S, RW, MAC, TRG});
            AddRow(qPrintable(QString("serial %1 maintenance").arg(kind)), kind, 0, Maintenance, None,
                   {SE, RW, MAC, TRG, RT});
        }
        AddRow("serial 3 normal", 3, 0, Normal, None, {S, RW, MAC, TRG, IO});
        AddRow("serial 3 maintenance", 3, 0, Maintenance, None, {SE, RW, MAC, TRG, IO, RT});
        // The fieldbus page comes straight after the configuration page, FB for kind 8 and FBL for
        // kind 23.
        AddRow("profinet 8 normal", 8, 0, Normal, None, {S, FB, RW, MAC, TRG});
        AddRow("profinet 8 maintenance", 8, 0, Maintenance, None, {SE, FB, RW, MAC, TRG, RT});
        AddRow("profinet 23 normal", 23, 0, Normal, None, {S, FBL, RW, MAC, TRG});
        AddRow("profinet 23 maintenance", 23, 0, Maintenance, None, {SE, FBL, RW, MAC, TRG, RT});
        AddRow("serial 9 normal", 9, 0, Normal, None, {S, RW, MAC, TRG});
        // For some kinds maintenance adds RT but leaves the configuration page plain: 9 and 10
        // here, and 98, 97, 11 and 12 further down. The Eng page and the tuning page therefore
        // can't hang on one shared condition.
        AddRow("serial 9 maintenance keeps plain", 9, 0, Maintenance, None, {S, RW, MAC, TRG, RT});
        AddRow("serial 10 normal", 10, 0, Normal, None, {S, RW, MAC, TRG, IO});
        AddRow("serial 10 maintenance keeps plain", 10, 0, Maintenance, None, {S, RW, MAC, TRG, IO, RT});
        for (int kind : {4, 22}) {
            AddRow(qPrintable(QString("profibus %1 normal").arg(kind)), kind, 0, Normal, None,
                   {P, RW, MAC, TRG});
            AddRow(qPrintable(QString("profibus %1 maintenance").arg(kind)), kind, 0, Maintenance, None,
                   {PE, RW, MAC, TRG, RT});
        }
        AddRow("profibus 98 normal", 98, 0, Normal, None, {P, RW, MAC, TRG});
        AddRow("profibus 98 maintenance keeps plain", 98, 0, Maintenance, None, {P, RW, MAC, TRG, RT});
        AddRow("devicenet 5 normal", 5, 0, Normal, None, {D, RW, MAC, TRG});
        AddRow("devicenet 5 maintenance", 5, 0, Maintenance, None, {DE, RW, MAC, TRG, RT});
        AddRow("devicenet 97 normal", 97, 0, Normal, None, {D, RW, MAC, TRG});
        AddRow("devicenet 97 maintenance keeps plain", 97, 0, Maintenance, None, {D, RW, MAC, TRG, RT});
        AddRow("ethernet 6 normal", 6, 0, Normal, None, {E, RW, MAC, TRG});
        AddRow("ethernet 6 maintenance", 6, 0, Maintenance, None, {EE, RW, MAC, TRG, RT});
        AddRow("ethernet 7 normal", 7, 0, Normal, None, {E, RW, MAC, TRG, IO});
        AddRow("ethernet 7 maintenance", 7, 0, Maintenance, None, {EE, RW, MAC, TRG, IO, RT});
        AddRow("ethernet 11 normal", 11, 0, Normal, None, {E, RW, MAC, TRG});
        AddRow("ethernet 11 maintenance keeps plain", 11, 0, Maintenance, None, {E, RW, MAC, TRG, RT});
        AddRow("ethernet 12 normal", 12, 0, Normal, None, {E, RW, MAC, TRG, IO});
        AddRow("ethernet 12 maintenance keeps plain", 12, 0, Maintenance, None, {E, RW, MAC, TRG, IO, RT});
        AddRow("behind gateway 99 normal", 99, 0, Normal, None, {Q, RW, MAC, TRG});
        AddRow("behind gateway 99 maintenance", 99, 0, Maintenance, None, {QE, RW, MAC, TRG, RT});

        // Gateways and hubs: the same pages at both levels, whatever the model code and switches.
        for (Level level : {Normal, Maintenance}) {
            const char* suffix = level == Normal ? "normal" : "maintenance";
            AddRow(qPrintable(QString("serial gateway 13 ") + suffix), 13, 11, level, LoadKey | Crx,
                   {"CSerialGatewayHubInfoPage", CTL, TP});
            AddRow(qPrintable(QString("devicenet gateway 14 ") + suffix), 14, 3, level, LoadKey | Crx,
                   {"CDevicenetGatewayHubInfoPage", CTL, TP});
            AddRow(qPrintable(QString("industrial gateway 15 ") + suffix), 15, 0, level, None,
                   {"GatewayHubInfoPage", CTL, TP});
            AddRow(qPrintable(QString("profibus gateway 16 ") + suffix), 16, 0, level, None,
                   {"CProfibusGatewayInfoPage", CTL, TP});
            AddRow(qPrintable(QString("tcp gateway 17 ") + suffix), 17, 0, level, None,
                   {"GatewayHubInfoPage", CTL, TP});
            AddRow(qPrintable(QString("industrial hub 18 ") + suffix), 18, 0, level, None,
                   {"GatewayHubInfoPage", CTL, HIO});
            AddRow(qPrintable(QString("tcp hub 19 ") + suffix), 19, 0, level, None,
                   {"GatewayHubInfoPage", CTL, HIO});
        }

        // Kinds outside the known ones give an empty list even with maintenance and both switches
        // on, so a caller has to cope with no pages at all.
        AddRow("absent node", 255, 0, Maintenance, LoadKey | Crx, {});
        AddRow("unknown kind 24", 24, 3, Maintenance, LoadKey | Crx, {});
        AddRow("unknown kind 96", 96, 3, Normal, None, {});

        // The controller pages by model code, level and switches.
        AddRow("UHF serial 9 normal", 9, 11, Normal, None, {S, UHF, MAC, TRG, UMT});
        // The configuration page stays plain for kind 9 while the UHF page turns into its Eng
        // form, so the level acts on the two separately.
        AddRow("UHF serial 9 maintenance, both switches", 9, 11, Maintenance, LoadKey | Crx,
               {S, UHFE, MAC, TRG, UMT});
        AddRow("UHF serial 0 maintenance", 0, 11, Maintenance, None, {SE, UHFE, MAC, TRG, UMT});
        AddRow("UHF profinet 8 normal", 8, 11, Normal, None, {S, UHF, FB, MAC, TRG, UMT});
        AddRow("UHF profinet 23 maintenance", 23, 11, Maintenance, None, {SE, UHFE, FBL, MAC, TRG, UMT});
        AddRow("UHF behind gateway normal", 99, 11, Normal, None, {Q, UHF, MAC, TRG, UMT});
        AddRow("UHF ethernet 7 maintenance", 7, 11, Maintenance, Crx, {EE, UHFE, MAC, TRG, IO, UMT});
        // This row fixes the full order of the maintenance extras: RT, MT, LK, XCR. The next row
        // has the same node and switches at normal level and gets none of them.
        AddRow("HF 3 on kind 3 maintenance, both switches", 3, 3, Maintenance, LoadKey | Crx,
               {SE, RW, MAC, TRG, IO, RT, MT, LK, XCR});
        AddRow("HF 3 on kind 3 normal, both switches", 3, 3, Normal, LoadKey | Crx, {S, RW, MAC, TRG, IO});
        // Multi-tag depends on the model code: the rows here have it for 2, 3, 5 and 12 but not
        // for 0, 1 or 9, so a plain "2 or more" would be wrong.
        AddRow("model 1 maintenance: no multi-tag", 0, 1, Maintenance, None, {SE, RW, MAC, TRG, RT});
        AddRow("model 2 maintenance: multi-tag", 0, 2, Maintenance, None, {SE, RW, MAC, TRG, RT, MT});
        AddRow("model 9 maintenance: no multi-tag", 0, 9, Maintenance, None, {SE, RW, MAC, TRG, RT});
        AddRow("model 12 maintenance: multi-tag", 12, 12, Maintenance, None, {E, RW, MAC, TRG, IO, RT, MT});
        // One switch at a time, to show that neither page needs the other. The crx row also has no
        // MT, since its model code is 0.
        AddRow("loadkey alone", 0, 2, Maintenance, LoadKey, {SE, RW, MAC, TRG, RT, MT, LK});
        AddRow("crx alone", 0, 0, Maintenance, Crx, {SE, RW, MAC, TRG, RT, XCR});
        AddRow("behind gateway maintenance, both switches", 99, 5, Maintenance, LoadKey | Crx,
               {QE, RW, MAC, TRG, RT, MT, LK, XCR});
    }
    void pageSet() {
        // QFETCH looks a column up by name and needs the type it was declared with. Kind and model
        // code travel as int and are narrowed to u8 only when the query is built.
        QFETCH(int, nodeKind);
        QFETCH(int, controllerType);
        QFETCH(bool, maintenance);
        QFETCH(bool, loadKey);
        QFETCH(bool, crx);
        QFETCH(QStringList, expected);
        CMyPropertySheet sheet;
        const PageSetQuery query{u8(nodeKind), u8(controllerType), maintenance, loadKey, crx};
        QCOMPARE(ClassesOf(PageSetFor(query), sheet), expected);
    }

    // Every page of the sheet: its class, in member order, and its tab caption.
    void sheetPages() {
        // Position in this table is the numeric value of the PageId. A new page needs its row at
        // the same place: too many rows don't compile, while a missing one leaves null pointers at
        // the end, which fail the class name comparison.
        const struct {
            const char* className;
            const char* caption;
        } expected[kPageCount] = {
            {"CSerialGatewayHubInfoPage", "Configuration"},
            {"GatewayHubInfoPage", "Configuration"},
            {"GatewayHubControlPage", "Control"},
            {"CDevicenetGatewayHubInfoPage", "Configuration"},
            {"CProfibusGatewayInfoPage", "Configuration"},
            {"CHubIOPage", "I/O"},
            {"CTagPresencePage", "Tag Presence"},
            {"CEthernetControllerPage", "Configuration"},
            {"CQuadrelControllerPage", "Configuration"},
            {"CDeviceNetControllerPage", "Configuration"},
            {"CSerialControllerPage", "Configuration"},
            {"CEthernetControllerPageEng", "Configuration"},
            {"CQuadrelControllerPageEng", "Configuration"},
            {"CDeviceNetControllerPageEng", "Configuration"},
            {"CSerialControllerPageEng", "Configuration"},
            {"CControllerRFIDPage", "Read/Write"},
            {"CControllerMacroPage2", "Macros"},
            {"CControllerTriggerPage2", "Triggers"},
            {"CControllerMultitagRFIDPage", "Multi-Tag"},
            {"CRegisterTuningPage", "RC632 Tuning"},
            {"CLoadKeyPage", "Load Key"},
            {"CProfibusControllerPage", "Configuration"},
            {"CProfibusControllerPageEng", "Configuration"},
            {"CFieldbusLegacyPage", "Fieldbus"},
            {"CFieldbusPage", "Profinet"},
            {"CControllerIOPage", "I/O"},
            {"CBlankPage1", ""},
            {"CExtendedCRPage", "Extended CR"},
            {"CUHFSpecificPage", "UHF Config"},
            {"CUHFSpecificPageEng", "UHF Config"},
            {"CUHFMultitagRFIDPage", "UHF Multi-Tag"},
        };
        CMyPropertySheet sheet;
        for (int id = 0; id < kPageCount; ++id) {
            CPropertyPage* page = sheet.Page(static_cast<PageId>(id));
            QVERIFY(page);
            // QCOMPARE compares two const char* values as text, not as addresses.
            QCOMPARE(page->metaObject()->className(), expected[id].className);
            QCOMPARE(page->Caption(), CString(expected[id].caption));
            QVERIFY(!page->objectName().isEmpty());
        }
        // The sheet is made holding its blank page only.
        QCOMPARE(sheet.GetPageCount(), 1);
        // The same object must come back by position and by id, so the sheet hands out its own
        // member and not a second blank page.
        QCOMPARE(sheet.GetPage(0), sheet.Page(PageId::Blank1));
    }

    // The query takes the node's kind and model code and the application's level and switches.
    void queryFromNodeAndApplication() {
        CNode node;
        // Kind and model code get different values, so that mixing them up in the query would
        // show.
        node.m_nKind = 3;
        node.m_config.m_nControllerType = 7;
        CAppState app;
        app.m_bMaintenance = 1;
        app.m_bLoadKeySwitch = 1;
        PageSetQuery query = PageSetQueryFor(node, app);
        QCOMPARE(query.nodeKind, u8(3));
        QCOMPARE(query.controllerType, u8(7));
        QVERIFY(query.maintenance);
        QVERIFY(query.loadKey);
        QVERIFY(!query.crx);
        // One setting is switched off and another on before the query is built again, so
        // maintenance and crx are seen in both states and neither can be a fixed value.
        app.m_bMaintenance = 0;
        app.m_bCrxSwitch = 1;
        query = PageSetQueryFor(node, app);
        QVERIFY(!query.maintenance);
        QVERIFY(query.crx);
    }
};

// Page objects are widgets and need the application object that this main() creates before the
// tests run.
QTEST_MAIN(PageSetsTest)
#include "page_sets_test.moc"
