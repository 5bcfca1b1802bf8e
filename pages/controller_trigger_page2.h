#pragma once

#include "shell/page_base.h"

// The controller's eight triggers.
class CControllerTriggerPage2 : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerTriggerPage2(QWidget* parent = nullptr);
};
