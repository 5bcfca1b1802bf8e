#pragma once

#include "shell/page_base.h"

// The configuration page of a DeviceNet controller.
class CDeviceNetControllerPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CDeviceNetControllerPage(QWidget* parent = nullptr);
};
