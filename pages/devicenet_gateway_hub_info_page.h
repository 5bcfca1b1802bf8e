#pragma once

#include "shell/page_base.h"

// The information page of a DeviceNet gateway.
class CDevicenetGatewayHubInfoPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CDevicenetGatewayHubInfoPage(QWidget* parent = nullptr);
};
