#pragma once

#include "pages/uhf_config_page.h"

// The maintenance-level UHF radio settings of a UHF controller.
class CUHFSpecificPageEng : public CUhfConfigPage {
    Q_OBJECT
public:
    explicit CUHFSpecificPageEng(QWidget* parent = nullptr);
};
