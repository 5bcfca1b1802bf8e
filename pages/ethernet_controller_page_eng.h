#pragma once

#include "shell/page_base.h"

// The maintenance-level configuration page of an industrial Ethernet controller.
class CEthernetControllerPageEng : public CPropertyPage {
    Q_OBJECT
public:
    explicit CEthernetControllerPageEng(QWidget* parent = nullptr);
};
