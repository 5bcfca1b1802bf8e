#pragma once

// What the two maintenance password dialogs share.

class QDialog;
class QLayout;
class QLineEdit;
class QWidget;

// A masked entry of Latin-1 text of at most maxLength characters.
QLineEdit* MakePasswordEdit(QWidget* parent, const char* name, int maxLength, int minimumWidth);
// The key picture beside the fields, with "OK" and "Cancel" under them.
void LayOutPasswordDialog(QDialog* dialog, QLayout* fields);
