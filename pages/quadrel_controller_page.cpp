#include "pages/quadrel_controller_page.h"

CQuadrelControllerPage::CQuadrelControllerPage(QWidget* parent)
    : CPropertyPage("Configuration", "quadrelControllerPage", parent) {}
