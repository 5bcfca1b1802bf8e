#pragma once

#include "pages/controller_config_page.h"

// The maintenance-level configuration page of a controller behind a gateway or hub.
class CQuadrelControllerPageEng : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CQuadrelControllerPageEng(QWidget* parent = nullptr);
};
