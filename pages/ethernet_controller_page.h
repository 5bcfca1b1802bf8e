#pragma once

#include "pages/controller_config_page.h"

// The configuration page of an industrial Ethernet controller.
class CEthernetControllerPage : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CEthernetControllerPage(QWidget* parent = nullptr);
};
