#pragma once

#include <QColor>

class QWidget;

inline constexpr int kThemeCount = 11;

// One colour theme of the device network window. The backgrounds that the views fill as brushes
// (view background, view text background, page text background) are solid fills of these colours.
struct ColourTheme {
    QColor viewBackground;     // device tree background, property view and the header band above the pages
    QColor treeText;           // device tree text
    QColor logBackground;      // I/O log background and text background
    QColor logText;            // I/O log text
    QColor viewTextBackground; // the property view's static texts (the status text under the tree)
    QColor viewText;           // text of those static texts
    QColor pageTextBackground; // information text of the configuration and information pages
    QColor pageText;           // text of that information text
    QColor headerText;         // text of the header band
};

// What a widget shows, which decides the theme colours it takes.
enum class ThemeRole {
    PropertyView, // background of the view; its texts in the view text colour
    DeviceTree,
    LogList,
    StatusText,
    HeaderBand,
    PageInfoText,
    Unthemed, // keeps the application's palette, whatever its parent shows (the property sheet host)
};

// A stored index outside 0..10 (a hand-edited "ThemeIndex") becomes 0.
int ClampThemeIndex(int index);
// The theme after this one, 0 after 10 (the F12 key).
int NextThemeIndex(int index);
const ColourTheme& Theme(int index);

// Marks a widget for ApplyTheme; without a mark ApplyTheme goes by the widget's type (see there).
void SetThemeRole(QWidget* widget, ThemeRole role);
// Gives one widget the colours of its role in theme index (clamped); for widgets made after the last
// ApplyTheme, such as the information text of a page built on a node change.
void ApplyThemeRole(QWidget* widget, ThemeRole role, int index);

// Recolours root and everything under it with theme index (clamped). Root counts as the property view
// unless marked otherwise. Unmarked descendants: a tree view is the device tree, a table view the I/O
// log; tab widgets (the property sheet host), menu bars, status bars, tool bars and dialogs keep the
// application's palette, and below them only marked widgets are recoloured.
void ApplyTheme(QWidget* root, int index);
