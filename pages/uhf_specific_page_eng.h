#pragma once

#include "shell/page_base.h"

// The maintenance-level UHF radio settings of a UHF controller.
class CUHFSpecificPageEng : public CPropertyPage {
    Q_OBJECT
public:
    explicit CUHFSpecificPageEng(QWidget* parent = nullptr);
};
