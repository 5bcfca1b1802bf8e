#pragma once

#include "shell/page_base.h"

// Tag presence, inputs and outputs of a hub.
class CHubIOPage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CHubIOPage(QWidget* parent = nullptr);
};
