#include "pages/devicenet_gateway_hub_info_page.h"

CDevicenetGatewayHubInfoPage::CDevicenetGatewayHubInfoPage(QWidget* parent)
    : CPropertyPage("Configuration", "devicenetGatewayHubInfoPage", parent) {}
