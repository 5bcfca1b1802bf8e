#pragma once

#include "shell/page_base.h"

// The information page of a Profibus gateway.
class CProfibusGatewayInfoPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CProfibusGatewayInfoPage(QWidget* parent = nullptr);
};
