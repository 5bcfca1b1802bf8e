#pragma once

#include "shell/page_base.h"

// The maintenance-level configuration page of a controller on a COM port.
class CSerialControllerPageEng : public CPropertyPage {
    Q_OBJECT
public:
    explicit CSerialControllerPageEng(QWidget* parent = nullptr);
};
