#pragma once

#include "pages/controller_config_page.h"

// The maintenance-level configuration page of an industrial Ethernet controller.
class CEthernetControllerPageEng : public CControllerConfigPage {
    Q_OBJECT
public:
    explicit CEthernetControllerPageEng(QWidget* parent = nullptr);
};
