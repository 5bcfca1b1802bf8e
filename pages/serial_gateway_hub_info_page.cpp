/*
 * Fixes the shared gateway information page to the serial family.
 */
#include "pages/serial_gateway_hub_info_page.h"

CSerialGatewayHubInfoPage::CSerialGatewayHubInfoPage(QWidget* parent)
    : CGatewayInfoPage(GatewayInfoFamily::Serial, "serialGatewayHubInfoPage", parent) {}
