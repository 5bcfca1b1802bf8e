#pragma once

class QMessageBox;
class QWidget;

// The width a window needs for the window manager to show its whole title: the title in about
// the window's font, made bold, beside an icon and three buttons.
int TitleBarWidth(const QWidget& window);

// Widens a message box to its whole title; a short text would otherwise cut the title off. Call it
// after the box's icon is set: setting the icon lays the box out anew.
void FitMessageBoxToTitle(QMessageBox& box);
