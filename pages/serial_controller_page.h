#pragma once

#include "pages/controller_config_page.h"

// The configuration page of a controller on a COM port.
class CSerialControllerPage : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CSerialControllerPage(QWidget* parent = nullptr);
};
