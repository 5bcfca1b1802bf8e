#pragma once

#include "pages/controller_config_page.h"

// The configuration page of a DeviceNet controller.
class CDeviceNetControllerPage : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CDeviceNetControllerPage(QWidget* parent = nullptr);
};
