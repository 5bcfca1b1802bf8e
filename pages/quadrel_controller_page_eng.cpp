#include "pages/quadrel_controller_page_eng.h"

CQuadrelControllerPageEng::CQuadrelControllerPageEng(QWidget* parent)
    : CPropertyPage("Configuration", "quadrelControllerPageEng", parent) {}
