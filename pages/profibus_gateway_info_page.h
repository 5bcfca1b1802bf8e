#pragma once

#include "pages/gateway_info_page.h"

// The information page of a Profibus gateway.
class CProfibusGatewayInfoPage : public CGatewayInfoPage {
    Q_OBJECT
public:
    explicit CProfibusGatewayInfoPage(QWidget* parent = nullptr);
};
