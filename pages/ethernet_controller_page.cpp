#include "pages/ethernet_controller_page.h"

CEthernetControllerPage::CEthernetControllerPage(QWidget* parent)
    : CPropertyPage("Configuration", "ethernetControllerPage", parent) {}
