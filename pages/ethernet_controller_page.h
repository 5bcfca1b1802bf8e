#pragma once

#include "shell/page_base.h"

// The configuration page of an industrial Ethernet controller.
class CEthernetControllerPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CEthernetControllerPage(QWidget* parent = nullptr);
};
