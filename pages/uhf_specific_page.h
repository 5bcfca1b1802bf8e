#pragma once

#include "shell/page_base.h"

// The UHF radio settings of a UHF controller.
class CUHFSpecificPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CUHFSpecificPage(QWidget* parent = nullptr);
};
