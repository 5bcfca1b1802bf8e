#pragma once

#include "shell/page_base.h"

// Work on several HF tags at once.
class CControllerMultitagRFIDPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerMultitagRFIDPage(QWidget* parent = nullptr);
};
