#pragma once

#include "shell/page_base.h"

// Work on the one tag in front of the controller.
class CControllerRFIDPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerRFIDPage(QWidget* parent = nullptr);
};
