#pragma once

#include "pages/fieldbus_config_page.h"

// The fieldbus module of a Profinet controller.
class CFieldbusPage : public CFieldbusConfigPage {
    Q_OBJECT
public:
    explicit CFieldbusPage(QWidget* parent = nullptr);
};
