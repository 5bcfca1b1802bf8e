#include "pages/gateway_hub_info_page.h"

GatewayHubInfoPage::GatewayHubInfoPage(QWidget* parent)
    : CPropertyPage("Configuration", "gatewayHubInfoPage", parent) {}
