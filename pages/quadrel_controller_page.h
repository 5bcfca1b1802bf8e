#pragma once

#include "pages/controller_config_page.h"

// The configuration page of a controller behind a gateway or hub.
class CQuadrelControllerPage : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CQuadrelControllerPage(QWidget* parent = nullptr);
};
