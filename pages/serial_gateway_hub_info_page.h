#pragma once

#include "pages/gateway_info_page.h"

// The information page of a serial gateway.
class CSerialGatewayHubInfoPage : public CGatewayInfoPage {
    Q_OBJECT
public:
    explicit CSerialGatewayHubInfoPage(QWidget* parent = nullptr);
};
