#pragma once

#include "shell/page_base.h"

// Commands to a gateway or hub as a whole.
class GatewayHubControlPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit GatewayHubControlPage(QWidget* parent = nullptr);
};
