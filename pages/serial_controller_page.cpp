#include "pages/serial_controller_page.h"

CSerialControllerPage::CSerialControllerPage(QWidget* parent)
    : CPropertyPage("Configuration", "serialControllerPage", parent) {}
