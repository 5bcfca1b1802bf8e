#pragma once

#include <QPixmap>

class QLabel;
class QWidget;

// The pictures of the tool dialogs, drawn by the program itself.
enum class ToolPicture {
    Application, // the About box
    Key,         // the password dialogs
    Network,     // the gateway configuration and multiple update dialogs
};

QPixmap DrawToolPicture(ToolPicture picture, int size = 64);
QLabel* ToolPictureLabel(ToolPicture picture, QWidget* parent);
