#include "pages/profibus_controller_page.h"

CProfibusControllerPage::CProfibusControllerPage(QWidget* parent)
    : CPropertyPage("Configuration", "profibusControllerPage", parent) {}
