/*
 * Fixes the shared controller page to the serial family, maintenance flag on.
 */
#include "pages/serial_controller_page_eng.h"

CSerialControllerPageEng::CSerialControllerPageEng(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Serial, true, "serialControllerPageEng", parent) {}
