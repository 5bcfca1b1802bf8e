#pragma once

#include "shell/page_base.h"

// The maintenance-level configuration page of a DeviceNet controller.
class CDeviceNetControllerPageEng : public CPropertyPage {
    Q_OBJECT
public:
    explicit CDeviceNetControllerPageEng(QWidget* parent = nullptr);
};
