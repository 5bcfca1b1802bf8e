#pragma once

#include "pages/controller_config_page.h"

// The maintenance-level configuration page of a DeviceNet controller.
class CDeviceNetControllerPageEng : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CDeviceNetControllerPageEng(QWidget* parent = nullptr);
};
