#pragma once

#include "pages/controller_config_page.h"

// The maintenance-level configuration page of a controller on a COM port.
class CSerialControllerPageEng : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CSerialControllerPageEng(QWidget* parent = nullptr);
};
