#include "pages/profibus_controller_page_eng.h"

CProfibusControllerPageEng::CProfibusControllerPageEng(QWidget* parent)
    : CPropertyPage("Configuration", "profibusControllerPageEng", parent) {}
