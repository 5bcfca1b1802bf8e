/*
 * Sets the shared gateway information page up for the Network family.
 */
#include "pages/gateway_hub_info_page.h"

GatewayHubInfoPage::GatewayHubInfoPage(QWidget* parent)
    : CGatewayInfoPage(GatewayInfoFamily::Network, "gatewayHubInfoPage", parent) {}
