/*
 * Sets up the shared controller configuration page for Ethernet, maintenance-level flag on.
 */
#include "pages/ethernet_controller_page_eng.h"

CEthernetControllerPageEng::CEthernetControllerPageEng(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Ethernet, true, "ethernetControllerPageEng", parent) {}
