#include "pages/fieldbus_page.h"

CFieldbusPage::CFieldbusPage(QWidget* parent) : CPropertyPage("Profinet", "fieldbusPage", parent) {}
