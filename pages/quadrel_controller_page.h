#pragma once

#include "shell/page_base.h"

// The configuration page of a controller behind a gateway or hub.
class CQuadrelControllerPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CQuadrelControllerPage(QWidget* parent = nullptr);
};
