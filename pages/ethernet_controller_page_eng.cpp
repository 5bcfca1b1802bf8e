#include "pages/ethernet_controller_page_eng.h"

CEthernetControllerPageEng::CEthernetControllerPageEng(QWidget* parent)
    : CPropertyPage("Configuration", "ethernetControllerPageEng", parent) {}
