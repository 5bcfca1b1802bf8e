/*
 * Sets up the shared configuration page for Quadrel, maintenance flag off.
 */
#include "pages/quadrel_controller_page.h"

CQuadrelControllerPage::CQuadrelControllerPage(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Quadrel, false, "quadrelControllerPage", parent) {}
