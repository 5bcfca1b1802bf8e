#pragma once

#include "shell/page_base.h"

// The fieldbus module of a Profinet controller.
class CFieldbusPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CFieldbusPage(QWidget* parent = nullptr);
};
