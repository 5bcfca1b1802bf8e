#pragma once

#include "shell/page_base.h"

// The empty page the sheet is made with; it has no controls.
class CBlankPage1 : public CPropertyPage {
    Q_OBJECT
public:
    explicit CBlankPage1(QWidget* parent = nullptr);
};
