#pragma once

#include "shell/page_base.h"

// The configuration page of a controller on a COM port.
class CSerialControllerPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CSerialControllerPage(QWidget* parent = nullptr);
};
