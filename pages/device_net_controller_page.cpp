/*
 * Sets up the shared controller configuration page for DeviceNet, maintenance-level flag off.
 */
#include "pages/device_net_controller_page.h"

CDeviceNetControllerPage::CDeviceNetControllerPage(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::DeviceNet, false, "deviceNetControllerPage", parent) {}
