/*
 * Fixes the shared controller page to the serial family, maintenance flag off.
 */
#include "pages/serial_controller_page.h"

CSerialControllerPage::CSerialControllerPage(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Serial, false, "serialControllerPage", parent) {}
