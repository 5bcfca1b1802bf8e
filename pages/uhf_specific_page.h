#pragma once

#include "pages/uhf_config_page.h"

// The UHF radio settings of a UHF controller.
class CUHFSpecificPage : public CUhfConfigPage {
    Q_OBJECT
public:
    explicit CUHFSpecificPage(QWidget* parent = nullptr);
};
