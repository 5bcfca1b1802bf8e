#pragma once

#include "pages/controller_config_page.h"

// The maintenance-level configuration page of a Profibus controller.
class CProfibusControllerPageEng : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CProfibusControllerPageEng(QWidget* parent = nullptr);
};
