/*
 * Sets up the shared controller configuration page for Ethernet, maintenance-level flag off.
 */
#include "pages/ethernet_controller_page.h"

CEthernetControllerPage::CEthernetControllerPage(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Ethernet, false, "ethernetControllerPage", parent) {}
