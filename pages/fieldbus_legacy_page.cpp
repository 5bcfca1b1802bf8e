#include "pages/fieldbus_legacy_page.h"

CFieldbusLegacyPage::CFieldbusLegacyPage(QWidget* parent)
    : CPropertyPage("Fieldbus", "fieldbusLegacyPage", parent) {}
