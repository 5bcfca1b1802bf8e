#pragma once

#include "shell/page_base.h"

// The maintenance-level configuration page of a controller behind a gateway or hub.
class CQuadrelControllerPageEng : public CPropertyPage {
    Q_OBJECT
public:
    explicit CQuadrelControllerPageEng(QWidget* parent = nullptr);
};
