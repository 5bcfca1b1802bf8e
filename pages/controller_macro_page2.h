#pragma once

#include "shell/page_base.h"

// The controller's eight macros.
class CControllerMacroPage2 : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerMacroPage2(QWidget* parent = nullptr);
};
