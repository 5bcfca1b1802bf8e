#pragma once

#include "shell/page_base.h"

// The controller's input and two outputs.
class CControllerIOPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerIOPage(QWidget* parent = nullptr);
};
