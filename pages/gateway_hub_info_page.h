#pragma once

#include "shell/page_base.h"

// The information page of an industrial or TCP/IP gateway or hub.
class GatewayHubInfoPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit GatewayHubInfoPage(QWidget* parent = nullptr);
};
