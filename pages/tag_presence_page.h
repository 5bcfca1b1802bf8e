#pragma once

#include "shell/page_base.h"

// Tag presence at the subnet nodes of a gateway.
class CTagPresencePage : public CPropertyPage {
    Q_OBJECT
public:
    explicit CTagPresencePage(QWidget* parent = nullptr);
};
