#pragma once

#include "shell/page_base.h"

// Loads and tests the keys of Mifare tags.
class CLoadKeyPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CLoadKeyPage(QWidget* parent = nullptr);
};
