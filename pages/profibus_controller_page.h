#pragma once

#include "pages/controller_config_page.h"

// The configuration page of a Profibus controller.
class CProfibusControllerPage : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CProfibusControllerPage(QWidget* parent = nullptr);
};
