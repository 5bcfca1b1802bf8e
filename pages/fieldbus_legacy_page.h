#pragma once

#include "pages/fieldbus_config_page.h"

// The fieldbus module of a kind-23 Profinet controller.
class CFieldbusLegacyPage : public CFieldbusConfigPage {
    Q_OBJECT
public:
    explicit CFieldbusLegacyPage(QWidget* parent = nullptr);
};
