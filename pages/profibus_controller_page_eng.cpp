/*
 * Sets up the shared configuration page for Profibus, maintenance flag on.
 */
#include "pages/profibus_controller_page_eng.h"

CProfibusControllerPageEng::CProfibusControllerPageEng(QWidget* parent)
    : CControllerConfigPage(ConfigFamily::Profibus, true, "profibusControllerPageEng", parent) {}
