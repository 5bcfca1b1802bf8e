#pragma once

#include "shell/page_base.h"

// The information page of a serial gateway.
class CSerialGatewayHubInfoPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CSerialGatewayHubInfoPage(QWidget* parent = nullptr);
};
