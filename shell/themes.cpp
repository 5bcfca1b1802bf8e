/*
 * Holds the colour themes and paints widgets from them. ApplyTheme gives the root its role, then
 * ApplyBelow walks down the widget tree, takes a child's role from its mark or else from its type,
 * and has ApplyThemeRole turn role and index into a palette. SetThemeRole just stores the mark as
 * a dynamic property, so nothing changes on screen until a role is applied. Theme indexes are
 * clamped in Theme before they reach the table.
 */
#include "shell/themes.h"

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QPalette>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QTreeView>
#include <QVariant>
#include <QWidget>

#include <array>
#include <optional>

namespace {

// RRGGBB per role, in the order of ColourTheme's members.
constexpr QRgb kThemeValues[kThemeCount][9] = {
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
};

// Built once, on the first call, and kept for the rest of the run, so references handed out by
// Theme stay valid.
const std::array<ColourTheme, kThemeCount>& ThemeTable() {
    static const std::array<ColourTheme, kThemeCount> table = [] {
        std::array<ColourTheme, kThemeCount> themes;
        // kThemeCount sizes both arrays. Raising it without adding a row to kThemeValues would
        // leave a theme of zeros, black on black.
        for (int n = 0; n < kThemeCount; ++n) {
            const QRgb* v = kThemeValues[n];
            // The values are matched to ColourTheme's members by position alone: v[4] becomes
            // viewTextBackground. Reordering the members would swap colours without a compile
            // error.
            themes[n] = ColourTheme{QColor(v[0]), QColor(v[1]), QColor(v[2]), QColor(v[3]), QColor(v[4]),
                                    QColor(v[5]), QColor(v[6]), QColor(v[7]), QColor(v[8])};
        }
        return themes;
    }();
    return table;
}

constexpr char kRoleProperty[] = "quillmarkThemeRole";

// A property that was never set reads as an invalid QVariant. Testing for that keeps "no mark"
// apart from PropertyView, whose number is 0.
std::optional<ThemeRole> MarkedRole(const QWidget* widget) {
    const QVariant value = widget->property(kRoleProperty);
    if (!value.isValid()) return std::nullopt;
    return static_cast<ThemeRole>(value.toInt());
}

// Role of an unmarked widget by its type; none means it simply inherits its parent's palette.
std::optional<ThemeRole> RoleByType(const QWidget* widget) {
    // The casts also match subclasses: a QTreeWidget counts as the device tree, a QTableWidget as
    // the log and a QMessageBox as a dialog.
    if (qobject_cast<const QTabWidget*>(widget) || qobject_cast<const QMenuBar*>(widget) ||
        qobject_cast<const QStatusBar*>(widget) || qobject_cast<const QToolBar*>(widget) ||
        qobject_cast<const QDialog*>(widget))
        return ThemeRole::Unthemed;
    if (qobject_cast<const QTreeView*>(widget)) return ThemeRole::DeviceTree;
    if (qobject_cast<const QTableView*>(widget)) return ThemeRole::LogList;
    return std::nullopt;
}

// Every role fixed to the application's colours, so nothing of a themed parent shows through.
QPalette ApplicationPalette(const QWidget* widget) {
    QPalette palette = QApplication::palette(widget);
    for (int group = 0; group < QPalette::NColorGroups; ++group) {
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto g = static_cast<QPalette::ColorGroup>(group);
            const auto r = static_cast<QPalette::ColorRole>(role);
            // Setting a brush to the value it already has is not idle: it marks the role as set
            // explicitly, and roles left unmarked would be taken from the parent's palette.
            palette.setBrush(g, r, palette.brush(g, r));
        }
    }
    return palette;
}

// Goes down one level at a time, since a child's role depends on whether some ancestor is
// unthemed. Below such an ancestor the type no longer counts but a mark still does: in a dialog, a
// plain table view gets no role here, while a marked label takes its colours.
void ApplyBelow(QWidget* parent, int index, bool belowUnthemed) {
    for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        std::optional<ThemeRole> role = MarkedRole(child);
        if (!role && !belowUnthemed) role = RoleByType(child);
        if (role) ApplyThemeRole(child, *role, index);
        // Once true, the flag stays true for the whole subtree, even under a marked and themed
        // child. An empty role compares unequal to Unthemed.
        ApplyBelow(child, index, belowUnthemed || role == ThemeRole::Unthemed);
    }
}

} // namespace

int ClampThemeIndex(int index) {
    return index >= 0 && index < kThemeCount ? index : 0;
}

// Clamps before stepping, so 10 leads to 0, and a stray 50 counts as 0 and leads to 1.
int NextThemeIndex(int index) {
    return (ClampThemeIndex(index) + 1) % kThemeCount;
}

const ColourTheme& Theme(int index) {
    return ThemeTable()[ClampThemeIndex(index)];
}

void SetThemeRole(QWidget* widget, ThemeRole role) {
    if (widget) widget->setProperty(kRoleProperty, static_cast<int>(role));
}

void ApplyThemeRole(QWidget* widget, ThemeRole role, int index) {
    if (!widget) return;
    const ColourTheme& theme = Theme(index);
    // Handled ahead of the switch because it needs a palette with its roles fixed, not an
    // unresolved one.
    if (role == ThemeRole::Unthemed) {
        widget->setPalette(ApplicationPalette(widget));
        return;
    }
    // Starts from an unresolved palette so that only this role's colours are fixed; the rest follows
    // the parent, and the colours of an earlier theme do not linger.
    QPalette palette;
    bool fillsBackground = true;
    switch (role) {
    case ThemeRole::PropertyView:
        palette.setColor(QPalette::Window, theme.viewBackground);
        palette.setColor(QPalette::WindowText, theme.viewText);
        break;
    case ThemeRole::DeviceTree:
        palette.setColor(QPalette::Base, theme.viewBackground);
        // Same colour as Base, so a view with alternating rows shows no stripes.
        palette.setColor(QPalette::AlternateBase, theme.viewBackground);
        palette.setColor(QPalette::Text, theme.treeText);
        fillsBackground = false; // the viewport fills itself with Base
        break;
    case ThemeRole::LogList:
        palette.setColor(QPalette::Base, theme.logBackground);
        palette.setColor(QPalette::AlternateBase, theme.logBackground);
        palette.setColor(QPalette::Text, theme.logText);
        fillsBackground = false;
        break;
    case ThemeRole::StatusText:
        palette.setColor(QPalette::Window, theme.viewTextBackground);
        palette.setColor(QPalette::WindowText, theme.viewText);
        break;
    case ThemeRole::HeaderBand:
        palette.setColor(QPalette::Window, theme.viewBackground);
        palette.setColor(QPalette::WindowText, theme.headerText);
        break;
    case ThemeRole::PageInfoText:
        palette.setColor(QPalette::Window, theme.pageTextBackground);
        palette.setColor(QPalette::WindowText, theme.pageText);
        break;
    case ThemeRole::Unthemed: break;
    }
    widget->setPalette(palette);
    // A plain child widget lets its parent show through by default, so without this its Window
    // colour would not appear.
    if (fillsBackground) widget->setAutoFillBackground(true);
}

void ApplyTheme(QWidget* root, int index) {
    if (!root) return;
    // The root's type is not consulted: an unmarked dialog passed as root is painted as the
    // property view, though the same dialog further down would stay unthemed.
    ApplyThemeRole(root, MarkedRole(root).value_or(ThemeRole::PropertyView), index);
    ApplyBelow(root, index, MarkedRole(root) == ThemeRole::Unthemed);
}
