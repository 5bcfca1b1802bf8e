#pragma once

#include <QDialog>

// The texts of the dialog, in order.
extern const char* const kTagPresenceDetectTexts[3];

// The confirmation asked for before a controller's configuration is sent with the option "Tag
// Presence Detect": OK goes on, Cancel (also Escape or closing the window) sends nothing.
class CTagPresenceDetectDlg : public QDialog {
    Q_OBJECT
public:
    explicit CTagPresenceDetectDlg(QWidget* parent = nullptr);
};
