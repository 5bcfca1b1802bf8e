#pragma once

#include "shell/page_base.h"

// The maintenance-level configuration page of a Profibus controller.
class CProfibusControllerPageEng : public CPropertyPage {
    Q_OBJECT
public:
    explicit CProfibusControllerPageEng(QWidget* parent = nullptr);
};
