#pragma once

#include "shell/page_base.h"

// The controller's extended continuous read mode.
class CExtendedCRPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CExtendedCRPage(QWidget* parent = nullptr);
};
