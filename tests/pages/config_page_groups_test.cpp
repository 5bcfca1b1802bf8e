// What each configuration page shows: over device kinds and user levels, the node's page set holds
// the configuration, fieldbus and UHF pages it should, and each shows exactly its groups and rows;
// over controller types and versions, the option boxes each variant shows.
#include "pages/controller_config_page.h"
#include "shell/page_sets.h"
#include "tests/pages/page_test_support.h"

#include <QGroupBox>
#include <QtTest>

#include <algorithm>
#include <map>
#include <set>

using namespace page_test;

namespace {

using Parts = std::set<QString>;

// Prepare connects this kind in place of kNodeKindBehindGateway, since a node behind a gateway is
// reached by connecting the gateway and then selecting the node.
constexpr u8 kTcpGateway = 17;

// The controls whose showing differs between the members; the groups are found by their type.
const char* const kRows[] = {"tagType",   "serialBaud", "closeCom", "disconnect", "protocol",
                             "specialSw", "afi",        "acMode",   "modulation", "session"};

// The filter applied to a node's page set before it is compared with a case. Pages outside this
// list are ignored, so a new configuration page goes unchecked until it is added here. It then
// needs a case in PartsOf too, or the default there expects it to show nothing but the tag type
// row.
const std::set<PageId> kConfigPages = {PageId::SerialController,
                                       PageId::SerialControllerEng,
                                       PageId::QuadrelController,
                                       PageId::QuadrelControllerEng,
                                       PageId::DeviceNetController,
                                       PageId::DeviceNetControllerEng,
                                       PageId::EthernetController,
                                       PageId::EthernetControllerEng,
                                       PageId::ProfibusController,
                                       PageId::ProfibusControllerEng,
                                       PageId::Fieldbus,
                                       PageId::FieldbusLegacy,
                                       PageId::UHFSpecific,
                                       PageId::UHFSpecificEng};

// Takes the first set by value, so the shared constants passed in stay unchanged. A name present
// in both sets is kept once.
Parts Join(Parts a, const Parts& b) {
    a.insert(b.begin(), b.end());
    return a;
}

const Parts kCore = {"nodeInfoGroup", "nodeNameGroup", "nodeConfigGroup", "continuousReadGroup", "miscGroup"};
// Mixes group boxes with single rows: afi and acMode are found only because they are also listed
// in kRows. A row expected here but absent from kRows would never be reported as shown, and the
// comparison would fail.
const Parts kEng = {"multitagGroup", "optionByte1Group", "optionByte2Group", "afi", "acMode"};
const Parts kComPort = {"serialBaud", "closeCom"};

// The groups and rows of each page for a controller type other than 11 and 12.
Parts PartsOf(PageId id) {
    // Gives the base expectation only; the caller adds tagType and then the case's own changes.
    // For DeviceNetControllerEng the joins give 5 core groups, 2 port rows, deviceNetGroup and 5
    // maintenance parts, 13 names in all, and tagType makes it 14.
    switch (id) {
    case PageId::SerialController: return Join(kCore, kComPort);
    case PageId::SerialControllerEng: return Join(Join(kCore, kComPort), kEng);
    case PageId::QuadrelController: return Join(kCore, {"subnetIdGroup"});
    case PageId::QuadrelControllerEng: return Join(Join(kCore, {"subnetIdGroup"}), kEng);
    case PageId::DeviceNetController: return Join(Join(kCore, kComPort), {"deviceNetGroup"});
    case PageId::DeviceNetControllerEng: return Join(Join(Join(kCore, kComPort), {"deviceNetGroup"}), kEng);
    case PageId::EthernetController: return Join(kCore, {"disconnect"});
    case PageId::EthernetControllerEng: return Join(Join(kCore, {"disconnect"}), kEng);
    case PageId::ProfibusController: return Join(Join(kCore, kComPort), {"profibusGroup"});
    case PageId::ProfibusControllerEng: return Join(Join(Join(kCore, kComPort), {"profibusGroup"}), kEng);
    case PageId::Fieldbus: return {"profinetGroup"};
    case PageId::FieldbusLegacy: return {"generalGroup", "networkGroup"};
    case PageId::UHFSpecific: return {"epcGroup", "uhfConfigGroup"};
    case PageId::UHFSpecificEng: return {"epcGroup", "uhfConfigGroup", "modulation", "session"};
    default: return {};
    }
}

// True for the ten controller pages, normal and maintenance alike. Cases where the controller type
// hides the row on such a page list tagType under removed rather than being excepted here.
bool HasTagTypeRow(PageId id) {
    return kConfigPages.count(id) && id != PageId::Fieldbus && id != PageId::FieldbusLegacy &&
           id != PageId::UHFSpecific && id != PageId::UHFSpecificEng;
}

// Visibility is asked relative to the page, so the result does not depend on the page itself being
// on screen, while a control inside a hidden container counts as not shown.
Parts ShownParts(QWidget* page) {
    Parts shown;
    // Takes in every group box at any depth, so a group nobody expected makes the comparison fail
    // as surely as a missing one.
    for (QGroupBox* group : page->findChildren<QGroupBox*>())
        if (group->isVisibleTo(page)) shown.insert(group->objectName());
    // Rows are looked up by name instead, so only those in kRows can be noticed. A page that lacks
    // the control is treated the same as one that hides it.
    for (const char* row : kRows)
        if (QWidget* control = page->findChild<QWidget*>(row); control && control->isVisibleTo(page))
            shown.insert(row);
    return shown;
}

// One device kind at one user level with one controller type, and what the node should then show.
// The added and removed rows apply to the first page only; later pages must match PartsOf exactly.
struct KindCase {
    u8 kind;
    bool maintenance;
    u8 controllerType;
    // Must not be empty, because the test reads its front element as the expected first tab.
    std::vector<PageId> pages; // the pages of this family in the set, in tab order
    Parts added;               // rows the controller type adds to the first page
    Parts removed;             // and those it takes away
};

// Worked example, kind 9 in maintenance with type 11: the first page is still the normal
// SerialController, expecting 5 core groups and 2 port rows, with tagType added and then removed,
// so 7 names. The second page, UHFSpecificEng, expects its 4 names. Maintenance therefore does not
// always mean the Eng controller page, as kinds 10, 12, 97 and 98 also show.
const KindCase kKindCases[] = {
    {0, false, 2, {PageId::SerialController}, {}, {}},
    {0, true, 2, {PageId::SerialControllerEng}, {}, {}},
    {3, false, 12, {PageId::SerialController}, {"specialSw"}, {}},
    {3, true, 12, {PageId::SerialControllerEng}, {"protocol", "specialSw"}, {}},
    {9, false, 11, {PageId::SerialController, PageId::UHFSpecific}, {}, {"tagType"}},
    {9, true, 11, {PageId::SerialController, PageId::UHFSpecificEng}, {}, {"tagType"}},
    {10, true, 2, {PageId::SerialController}, {}, {}},
    {8, false, 2, {PageId::SerialController, PageId::Fieldbus}, {}, {}},
    {8, true, 2, {PageId::SerialControllerEng, PageId::Fieldbus}, {}, {}},
    {23, false, 13, {PageId::SerialController, PageId::FieldbusLegacy}, {}, {}},
    {20, true, 3, {PageId::SerialControllerEng}, {}, {}},
    {4, false, 14, {PageId::ProfibusController}, {}, {}},
    {4, true, 14, {PageId::ProfibusControllerEng}, {}, {}},
    {22, true, 14, {PageId::ProfibusControllerEng}, {}, {}},
    {98, true, 11, {PageId::ProfibusController, PageId::UHFSpecificEng}, {}, {}},
    {5, false, 2, {PageId::DeviceNetController}, {}, {}},
    {5, true, 2, {PageId::DeviceNetControllerEng}, {}, {}},
    {97, true, 11, {PageId::DeviceNetController, PageId::UHFSpecificEng}, {}, {}},
    {6, true, 2, {PageId::EthernetControllerEng}, {}, {}},
    {7, false, 2, {PageId::EthernetController}, {}, {}},
    {11, true, 11, {PageId::EthernetController, PageId::UHFSpecificEng}, {}, {"tagType"}},
    {12, true, 12, {PageId::EthernetController}, {}, {}},
    {99, false, 2, {PageId::QuadrelController}, {}, {}},
    {99, true, 11, {PageId::QuadrelControllerEng, PageId::UHFSpecificEng}, {}, {"tagType"}},
};

// Which option boxes a page shows for a controller type and software version.
struct OptionCase {
    const char* name;
    // Shown directly, without going through the page set, so a case may pair a page with a kind
    // and type of its own choosing.
    PageId page;
    u8 kind;
    u8 controllerType;
    const char* version;
    bool multipleTagTypes; // bit 1.1
    bool conveyorAntenna;  // bit 2.6
    // One value for three boxes, which must all agree.
    bool idFormats;        // bits 1.0, 2.0, 2.1
};

const OptionCase kOptionCases[] = {
    {"serial below 2.2.D", PageId::SerialController, 3, 2, "2.2.C.1", false, false, true},
    {"serial at 2.2.D", PageId::SerialController, 3, 2, "2.2.D.0", true, false, true},
    {"serial type 1", PageId::SerialController, 3, 1, "3.3.0.0", false, false, true},
    {"serial UHF", PageId::SerialController, 9, 11, "3.3.0.0", false, false, false},
    {"serial 3.2.9", PageId::SerialController, 3, 2, "3.2.9.0", true, false, true},
    {"serial 3.3.0", PageId::SerialController, 3, 2, "3.3.0.0", true, true, true},
    {"serial type 13", PageId::SerialController, 23, 13, "3.3.0.0", true, true, true},
    {"serial type 14", PageId::SerialController, 3, 14, "3.3.0.0", true, true, true},
    {"serial type 4", PageId::SerialController, 3, 4, "3.3.0.0", true, false, true},
    {"gateway type 13", PageId::QuadrelController, 99, 13, "3.3.0.0", true, false, true},
    {"gateway type 2", PageId::QuadrelController, 99, 2, "3.3.0.0", true, true, true},
    {"gateway UHF", PageId::QuadrelController, 99, 11, "3.3.0.0", false, false, false},
    {"DeviceNet type 13", PageId::DeviceNetController, 5, 13, "3.3.0.0", true, false, true},
    {"DeviceNet UHF", PageId::DeviceNetController, 97, 11, "3.3.0.0", false, false, true},
    {"Ethernet type 2", PageId::EthernetController, 7, 2, "3.3.0.0", true, true, true},
    {"Ethernet type 14", PageId::EthernetController, 7, 14, "3.3.0.0", true, false, true},
    {"Profibus type 13", PageId::ProfibusController, 4, 13, "3.3.0.0", true, true, true},
    {"Profibus type 14", PageId::ProfibusController, 4, 14, "3.3.0.0", true, false, true},
    {"Profibus UHF", PageId::ProfibusController, 98, 11, "3.3.0.0", false, false, true},
    {"maintenance, type 1 below 2.2.D", PageId::SerialControllerEng, 3, 1, "2.0.A.0", true, true, true},
    {"maintenance gateway UHF", PageId::QuadrelControllerEng, 99, 11, "2.0.A.0", true, true, false},
    {"maintenance Ethernet UHF", PageId::EthernetControllerEng, 6, 11, "2.0.A.0", true, true, false},
    {"maintenance DeviceNet UHF", PageId::DeviceNetControllerEng, 5, 11, "2.0.A.0", true, true, true},
};

} // namespace

class ConfigPageGroupsTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PageBench> m_bench;

    // An offline device of the kind with its node current: a controller behind a gateway is node 1
    // of an offline gateway.
    CNode& Prepare(u8 kind, u8 controllerType) {
        // The controller type goes to the gateway's connection here, and the node is selected
        // afterwards, so the current node is the controller and not the gateway.
        if (kind == kNodeKindBehindGateway) {
            m_bench->ConnectOffline(kTcpGateway, controllerType);
            m_bench->Select(1);
        } else {
            m_bench->ConnectOffline(kind, controllerType);
        }
        // Dereferenced without a check, so this relies on the connection or selection above having
        // set the global current node.
        return *g_pCurrentNode;
    }

private slots:
    // Qt Test runs init before and cleanup after every data row, so each case gets a new bench and
    // nothing held in the old one carries over.
    void init() { m_bench = std::make_unique<PageBench>(true); }
    void cleanup() { m_bench.reset(); }

    void eachKindAndLevelShowsItsGroups_data() {
        // Only the index travels through the data table, which spares registering the case struct
        // as a Qt metatype.
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kKindCases)); ++i) {
            const KindCase& c = kKindCases[i];
            QTest::newRow(qPrintable(QStringLiteral("kind %1 %2 type %3")
                                         .arg(c.kind)
                                         .arg(c.maintenance ? "maintenance" : "normal")
                                         .arg(c.controllerType)))
                << i;
        }
    }
    void eachKindAndLevelShowsItsGroups() {
        QFETCH(int, index);
        const KindCase& c = kKindCases[index];
        CNode& node = Prepare(c.kind, c.controllerType);
        // Set before the query is built, because the query is made from the node and the
        // application together.
        m_bench->App().m_bMaintenance = c.maintenance;
        PageSetQuery query = PageSetQueryFor(node, m_bench->App());
        std::vector<PageId> set = PageSetFor(query);
        std::vector<PageId> ours;
        std::copy_if(set.begin(), set.end(), std::back_inserter(ours),
                     [](PageId id) { return kConfigPages.count(id); });
        // Compares vectors, so the tab order and the number of pages count as well as their
        // identity.
        QCOMPARE(ours, c.pages);
        // The unfiltered set is checked here, so a page of another family placed ahead of the
        // configuration page also fails.
        QVERIFY(!set.empty() && set.front() == c.pages.front()); // the configuration page comes first

        for (std::size_t i = 0; i < ours.size(); ++i) {
            CPropertyPage& page = m_bench->Show<CPropertyPage>(ours[i]);
            page.RefreshFromNode();
            Parts expected = PartsOf(ours[i]);
            // Inserted before the removals below; in the other order, a case that removes tagType
            // would have no effect.
            if (HasTagTypeRow(ours[i])) expected.insert("tagType");
            if (i == 0) {
                expected = Join(expected, c.added);
                for (const QString& part : c.removed)
                    expected.erase(part);
            }
            const Parts shown = ShownParts(&page);
            // Fails with both lists spelled out. Sets iterate in sorted order, so the two lists
            // line up and the differing name is easy to spot.
            if (shown != expected) {
                QStringList got(shown.begin(), shown.end()), want(expected.begin(), expected.end());
                QFAIL(qPrintable(QStringLiteral("page %1 shows [%2], expected [%3]")
                                     .arg(page.objectName(), got.join(", "), want.join(", "))));
            }
        }
    }

    void optionBoxesFollowTypeAndVersion_data() {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kOptionCases)); ++i)
            QTest::newRow(kOptionCases[i].name) << i;
    }
    void optionBoxesFollowTypeAndVersion() {
        QFETCH(int, index);
        const OptionCase& c = kOptionCases[index];
        CNode& node = Prepare(c.kind, c.controllerType);
        // Must precede RefreshFromNode, which is what brings the page in line with the node's
        // version.
        node.m_strSoftwareVersion = c.version;
        auto& page = m_bench->Show<CControllerConfigPage>(c.page);
        page.RefreshFromNode();
        // Read from the page's own traits and not from the case table, so the last check below
        // adapts to whichever variant was shown.
        const bool eng = page.Traits().eng;
        // A box counts as shown only when it is both visible and enabled; an expected false is met
        // by hiding or by disabling it.
        auto shown = [&](const char* name) {
            QWidget* box = Find<QWidget>(&page, name);
            return box->isVisibleTo(&page) && box->isEnabled();
        };
        QCOMPARE(shown("option1Bit1"), c.multipleTagTypes);
        QCOMPARE(shown("option2Bit6"), c.conveyorAntenna);
        for (const char* id : {"option1Bit0", "option2Bit0", "option2Bit1"})
            QCOMPARE(shown(id), c.idFormats);
        for (const char* always : {"option1Bit5", "option1Bit6"})
            QVERIFY(shown(always));
        // With the boxes checked above, these nine complete the sixteen bits of the two option
        // bytes, so each box is checked in every case.
        for (const char* hidden : {"option1Bit2", "option1Bit3", "option1Bit4", "option1Bit7", "option2Bit2",
                                   "option2Bit3", "option2Bit4", "option2Bit5", "option2Bit7"})
            QCOMPARE(shown(hidden), eng);
    }
};

// Supplies main and the application object that widgets need. The moc output is included after it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(ConfigPageGroupsTest)
#include "config_page_groups_test.moc"
