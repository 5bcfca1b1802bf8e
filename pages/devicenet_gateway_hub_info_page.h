#pragma once

#include "pages/gateway_info_page.h"

// The information page of a DeviceNet gateway.
class CDevicenetGatewayHubInfoPage : public CGatewayInfoPage {
    Q_OBJECT
public:
    explicit CDevicenetGatewayHubInfoPage(QWidget* parent = nullptr);
};
