/*
 * Sets up the shared configuration page for Profibus, maintenance flag off.
 */
#include "pages/profibus_controller_page.h"

CProfibusControllerPage::CProfibusControllerPage(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Profibus, false, "profibusControllerPage", parent) {}
