/*
 * Sets up the shared controller configuration page for DeviceNet, maintenance-level flag on.
 */
#include "pages/device_net_controller_page_eng.h"

CDeviceNetControllerPageEng::CDeviceNetControllerPageEng(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::DeviceNet, true, "deviceNetControllerPageEng", parent) {}
