#include "pages/gateway_hub_control_page.h"

GatewayHubControlPage::GatewayHubControlPage(QWidget* parent)
    : CPropertyPage("Control", "gatewayHubControlPage", parent) {}
