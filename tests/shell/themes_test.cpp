/*
 * Checks the colour themes and the image lists of the shell against fixed expectations. The colour
 * tests read the theme table directly, compare it with the expected values above the helpers, and
 * probe how indexes are clamped and stepped. The window tests build a small stand-alone widget
 * tree, let ApplyTheme walk it from the root, and then read the palettes back from the individual
 * widgets. Roles have to be marked before a theme is applied, because the marks decide what a
 * widget is painted as. The image tests render icons to pixels and compare those.
 */
#include "shell/image_lists.h"
#include "shell/themes.h"

#include <QLabel>
#include <QSet>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <array>
#include <functional>
#include <limits>

namespace {

// The published colours, role by role: view background, tree text, log background, log text,
// view text background, view text, page text background, page text, header text.
constexpr std::array<std::array<QRgb, 9>, kThemeCount> kExpected = {{
    {0xFFFFFF, 0x000080, 0xD6D6D6, 0x000080, 0xD6D6D6, 0x000080, 0xFFFFFF, 0x000080, 0x000080},
    {0xFAFFC8, 0x000000, 0xFAFFC8, 0x000000, 0xFAFF96, 0x000000, 0xFAFFC8, 0x000000, 0x008000},
    {0x38251D, 0xFFFFCE, 0x38251D, 0xFFFFCE, 0x25130E, 0xFFFFCE, 0xFFFFCE, 0x25130E, 0xFFFFCE},
    {0x161640, 0xFFFFFF, 0x283744, 0xFFFFFF, 0x7B8784, 0xFFFFFF, 0xFFFFCE, 0x161640, 0xFFFFFF},
    {0x400000, 0xFFFFFF, 0x000040, 0xFFFFFF, 0x004000, 0xFFFFFF, 0x004040, 0xFFFFFF, 0xFFFFFF},
    {0x000000, 0x00FF00, 0x000000, 0x00FF00, 0x000000, 0x00FF00, 0x000000, 0x00FF00, 0xFFFFFF},
    {0x000080, 0xFFFFFF, 0x800080, 0xFFFFFF, 0x008000, 0xFFFFFF, 0x008080, 0xFFFFFF, 0xFFFFFF},
    {0xC0C0C0, 0x000040, 0xD2D2D2, 0x000040, 0xAAAAAA, 0x000040, 0xC0C0C0, 0x000040, 0x000040},
    {0x008C00, 0xFFFFFF, 0xB40000, 0xFFFFFF, 0xFFFFFF, 0x004000, 0xFFFFFF, 0x004000, 0xFFFFFF},
    {0x0050E6, 0xFFFFFF, 0x00508C, 0xFFFFFF, 0x000080, 0xFFFFFF, 0xFFFFCE, 0x161640, 0xFFFFFF},
    {0xB5C001, 0x000000, 0x3CA0B3, 0x000000, 0xF35F11, 0x000000, 0xF8DD2E, 0x000000, 0x000000},
}};

// Lists a theme's colours in the column order of kExpected, so index r means the same role in
// both; index 4, for instance, is the view text background. A change of order here needs the same
// change in the table.
std::array<QColor, 9> Roles(const ColourTheme& t) {
    return {t.viewBackground, t.treeText,           t.logBackground, t.logText,   t.viewTextBackground,
            t.viewText,       t.pageTextBackground, t.pageText,      t.headerText};
}

// Renders the icon so that single pixels can be read. QIcon may return a smaller pixmap than asked
// for, so a caller that depends on the size has to check it.
QImage ImageOf(const QIcon& icon, QSize size) {
    return icon.pixmap(size).toImage();
}

// A widget tree shaped like the device network window: tree, status text, header band and log, and a
// property sheet host whose page carries a table of its own and the page's information text.
struct NetworkWindow {
    // Declared first because the initialisers below pass its address as parent. The raw pointers
    // need no delete: root destroys its children when the struct goes.
    QWidget root;
    QTreeWidget* tree = new QTreeWidget(&root);
    QLabel* status = new QLabel(QStringLiteral("status"), &root);
    QLabel* header = new QLabel(QStringLiteral("header"), &root);
    QTableView* log = new QTableView(&root);
    QTabWidget* sheet = new QTabWidget(&root);
    // Starts without a parent and belongs to nobody until addTab hands it to the sheet in the
    // constructor.
    QWidget* page = new QWidget;
    QTableWidget* tagList = new QTableWidget(2, 2, page);
    QLabel* info = new QLabel(QStringLiteral("info"), page);

    NetworkWindow() {
        auto* layout = new QVBoxLayout(&root);
        // The element type is spelled out because the pointers have different types and a bare
        // braced list could not settle on one.
        for (QWidget* w : std::initializer_list<QWidget*>{tree, status, header, log, sheet})
            layout->addWidget(w);
        auto* pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(tagList);
        pageLayout->addWidget(info);
        sheet->addTab(page, QStringLiteral("Page"));
        // These three are all plain QLabels, so only a mark can tell them apart. The tree and the
        // log stay unmarked and are recognised by their widget type.
        SetThemeRole(status, ThemeRole::StatusText);
        SetThemeRole(header, ThemeRole::HeaderBand);
        SetThemeRole(info, ThemeRole::PageInfoText);
    }
};

} // namespace

class ThemesTest : public QObject {
    Q_OBJECT

private slots:
    void themesHoldThePublishedColours() {
        for (int n = 0; n < kThemeCount; ++n) {
            const std::array<QColor, 9> roles = Roles(Theme(n));
            for (int r = 0; r < 9; ++r) {
                // An invalid QColor reads as black, so without this check a missing colour would
                // pass wherever the table expects 0x000000, as in theme 5.
                QVERIFY2(roles[r].isValid(), qPrintable(QStringLiteral("theme %1 role %2").arg(n).arg(r)));
                // rgb() always carries alpha 255 while the table holds none, so the expected value
                // is rebuilt with qRgb: 0xFAFF96 becomes 0xFFFAFF96.
                QCOMPARE(roles[r].rgb(),
                         qRgb(qRed(kExpected[n][r]), qGreen(kExpected[n][r]), qBlue(kExpected[n][r])));
            }
        }
    }

    void everyThemeIsDistinctAndKeepsItsTextsReadable() {
        QSet<QString> seen;
        for (int n = 0; n < kThemeCount; ++n) {
            // Nine names of the form #rrggbb joined together, so two themes collide only when all
            // nine roles agree.
            QString key;
            for (const QColor& c : Roles(Theme(n)))
                key += c.name();
            QVERIFY2(!seen.contains(key), qPrintable(QStringLiteral("theme %1 repeats another").arg(n)));
            seen.insert(key);
            const ColourTheme& t = Theme(n);
            QVERIFY(t.treeText != t.viewBackground);
            QVERIFY(t.logText != t.logBackground);
            QVERIFY(t.viewText != t.viewTextBackground);
            QVERIFY(t.pageText != t.pageTextBackground);
            // The header band has no background role of its own; it is drawn on the view
            // background, hence this pairing.
            QVERIFY(t.headerText != t.viewBackground);
        }
    }

    void indexesOutsideTheTableFallBackToTheFirstTheme() {
        // 11 is the first index past the end. It has to give 0, not the nearest valid index 10.
        for (const int bad :
             {-1, 11, 20, 1000, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
            QCOMPARE(ClampThemeIndex(bad), 0);
            // Compares addresses, not colours: a bad index must yield the very table entry of
            // theme 0, so Theme has to return a reference.
            QCOMPARE(&Theme(bad), &Theme(0));
        }
        for (int n = 0; n < kThemeCount; ++n)
            QCOMPARE(ClampThemeIndex(n), n);
    }

    void steppingElevenTimesReturnsToTheStart() {
        int index = 0;
        for (int step = 1; step <= kThemeCount; ++step) {
            index = NextThemeIndex(index);
            // Step 10 expects index 10 and step 11 expects 0, which is the wrap back to the start.
            QCOMPARE(index, step % kThemeCount);
        }
        QCOMPARE(NextThemeIndex(10), 0);
        QCOMPARE(NextThemeIndex(99), 1); // a bad stored value counts as theme 0
    }

    void applyThemeColoursEachPartOfTheWindow() {
        NetworkWindow window;
        // Taken before the first ApplyTheme, as the reference for the parts a theme must leave
        // alone.
        const QPalette untouched = window.tagList->palette();
        // Of these three only theme 0 gives the log another background (0xD6D6D6) than the tree
        // (0xFFFFFF), so a mix-up of the two shows in the last pass.
        for (const int n : {5, 2, 0}) { // re-applying must replace, not accumulate
            ApplyTheme(&window.root, n);
            const ColourTheme& t = Theme(n);
            QCOMPARE(window.root.palette().color(QPalette::Window), t.viewBackground);
            QVERIFY(window.root.autoFillBackground());
            QCOMPARE(window.tree->palette().color(QPalette::Base), t.viewBackground);
            QCOMPARE(window.tree->palette().color(QPalette::Text), t.treeText);
            QCOMPARE(window.log->palette().color(QPalette::Base), t.logBackground);
            QCOMPARE(window.log->palette().color(QPalette::Text), t.logText);
            // Labels draw with Window and WindowText, whereas the item views above use Base and
            // Text, so each kind is checked through its own pair.
            QCOMPARE(window.status->palette().color(QPalette::Window), t.viewTextBackground);
            QCOMPARE(window.status->palette().color(QPalette::WindowText), t.viewText);
            QCOMPARE(window.header->palette().color(QPalette::Window), t.viewBackground);
            QCOMPARE(window.header->palette().color(QPalette::WindowText), t.headerText);
            // The information text sits on the shielded page but is marked, so it is coloured
            // while its neighbours are not.
            QCOMPARE(window.info->palette().color(QPalette::Window), t.pageTextBackground);
            QCOMPARE(window.info->palette().color(QPalette::WindowText), t.pageText);
            // The pages keep the application's colours: the sheet host shields them from the view.
            QCOMPARE(window.tagList->palette().color(QPalette::Base), untouched.color(QPalette::Base));
            QCOMPARE(window.page->palette().color(QPalette::Window), untouched.color(QPalette::Window));
        }
    }

    void applyThemeClampsABadIndex() {
        NetworkWindow window;
        ApplyTheme(&window.root, 1000);
        QCOMPARE(window.tree->palette().color(QPalette::Text), Theme(0).treeText);
        // There is nothing to compare here; the test passes if the call returns.
        ApplyTheme(nullptr, 3); // no window yet: nothing to do
    }

    void markedRoleOverridesTheWidgetType() {
        NetworkWindow window;
        auto* second = new QTreeWidget(&window.root);
        SetThemeRole(second, ThemeRole::LogList);
        // Theme 4 suits this test because its log background 0x000040 differs from its view
        // background 0x400000; in theme 5 both are black and the check would prove nothing.
        ApplyTheme(&window.root, 4);
        QCOMPARE(second->palette().color(QPalette::Base), Theme(4).logBackground);
        QCOMPARE(window.tree->palette().color(QPalette::Base), Theme(4).viewBackground);
    }

    void everyImageExistsAndOnlyThose() {
        struct List {
            const char* name;
            std::function<QIcon(int)> image;
            int count;
            QSize size;
        };
        const List lists[] = {
            {"tree", TreeImage, kTreeImageCount, kTreeImageSize},
            {"log", LogEntryImage, kLogImageCount, kListImageSize},
            {"tag list", TagListImage, kTagImageCount, kListImageSize},
        };
        for (const List& list : lists) {
            // Starts anew for each list, so pictures must differ within a list but may recur in
            // another.
            QSet<QByteArray> pictures;
            for (int i = 0; i < list.count; ++i) {
                const QIcon icon = list.image(i);
                QVERIFY2(!icon.isNull(), qPrintable(QStringLiteral("%1 image %2").arg(list.name).arg(i)));
                const QImage image = ImageOf(icon, list.size);
                QCOMPARE(image.size(), list.size);
                // This constructor copies the pixels, so the set stays valid after the image is
                // gone.
                const QByteArray bytes(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
                QVERIFY2(!pictures.contains(bytes),
                         qPrintable(QStringLiteral("%1 image %2 looks like another").arg(list.name).arg(i)));
                pictures.insert(bytes);
            }
            // Outside its range an image function returns a null icon, unlike a theme index, which
            // falls back to 0.
            for (const int bad : {-1, list.count, 1000})
                QVERIFY2(list.image(bad).isNull(),
                         qPrintable(QStringLiteral("%1 image %2").arg(list.name).arg(bad)));
        }
    }

    void imagesShowTheirColours() {
        // Connected labels green, not-connected red (beside the text), tag squares in their colours.
        const auto centre = [](const QIcon& icon, QSize size) {
            return ImageOf(icon, size).pixelColor(size.width() / 2, size.height() / 2);
        };
        const auto labelFill = [](int index) {
            return ImageOf(TreeImage(index), kTreeImageSize).pixelColor(2, 6);
        };
        const QColor connected = labelFill(kTreeImageComConnected);
        const QColor notConnected = labelFill(kTreeImageComNotConnected);
        // Only the stronger channel matters, so the exact shade may change without breaking the
        // test.
        QVERIFY(connected.green() > connected.red());
        QVERIFY(notConnected.red() > notConnected.green());
        const QColor magenta = centre(TagListImage(kTagImageMagenta), kListImageSize);
        QVERIFY(magenta.red() > 200 && magenta.blue() > 200 && magenta.green() < 60);
        const QColor grey = centre(LogEntryImage(kLogImageMiscInfo), kListImageSize);
        // The alpha check is needed because a fully transparent pixel reads as 0, 0, 0 and would
        // pass for grey.
        QVERIFY(grey.red() == grey.green() && grey.green() == grey.blue() && grey.alpha() == 255);
        // The images leave the corners clear so the row's own background shows around them.
        QCOMPARE(ImageOf(TreeImage(kTreeImageStopped), kTreeImageSize).pixelColor(0, 0).alpha(), 0);
    }
};

QTEST_MAIN(ThemesTest)
#include "themes_test.moc"
