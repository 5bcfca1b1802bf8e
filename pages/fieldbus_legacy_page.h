#pragma once

#include "shell/page_base.h"

// The fieldbus module of a kind-23 Profinet controller.
class CFieldbusLegacyPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CFieldbusLegacyPage(QWidget* parent = nullptr);
};
