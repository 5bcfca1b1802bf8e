#pragma once

#include "pages/gateway_info_page.h"

// The information page of an industrial or TCP/IP gateway or hub.
class GatewayHubInfoPage : public CGatewayInfoPage {
    Q_OBJECT
public:
    explicit GatewayHubInfoPage(QWidget* parent = nullptr);
};
