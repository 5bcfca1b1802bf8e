/*
 * Sets up the shared gateway information page for the Profibus family.
 */
#include "pages/profibus_gateway_info_page.h"

CProfibusGatewayInfoPage::CProfibusGatewayInfoPage(QWidget* parent)
    : CGatewayInfoPage(GatewayInfoFamily::Profibus, "profibusGatewayInfoPage", parent) {}
