#pragma once

#include "shell/page_base.h"

// The configuration page of a Profibus controller.
class CProfibusControllerPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CProfibusControllerPage(QWidget* parent = nullptr);
};
