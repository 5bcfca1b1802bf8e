#pragma once

#include "shell/page_base.h"

// The registers of the controller's RC632 reader chip.
class CRegisterTuningPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CRegisterTuningPage(QWidget* parent = nullptr);
};
