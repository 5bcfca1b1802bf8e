/*
 * Sets up the shared gateway information page for the DeviceNet family.
 */
#include "pages/devicenet_gateway_hub_info_page.h"

CDevicenetGatewayHubInfoPage::CDevicenetGatewayHubInfoPage(QWidget* parent)
    : CGatewayInfoPage(GatewayInfoFamily::DeviceNet, "devicenetGatewayHubInfoPage", parent) {}
