#include "pages/device_net_controller_page.h"

CDeviceNetControllerPage::CDeviceNetControllerPage(QWidget* parent)
    : CPropertyPage("Configuration", "deviceNetControllerPage", parent) {}
