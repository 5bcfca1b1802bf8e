/*
 * Sets up the shared configuration page for Quadrel, maintenance flag on.
 */
#include "pages/quadrel_controller_page_eng.h"

CQuadrelControllerPageEng::CQuadrelControllerPageEng(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Quadrel, true, "quadrelControllerPageEng", parent) {}
