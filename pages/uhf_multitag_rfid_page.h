#pragma once

#include "shell/page_base.h"

// Work on the UHF tags in front of a UHF controller.
class CUHFMultitagRFIDPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CUHFMultitagRFIDPage(QWidget* parent = nullptr);
};
