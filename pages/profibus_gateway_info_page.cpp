#include "pages/profibus_gateway_info_page.h"

CProfibusGatewayInfoPage::CProfibusGatewayInfoPage(QWidget* parent)
    : CPropertyPage("Configuration", "profibusGatewayInfoPage", parent) {}
