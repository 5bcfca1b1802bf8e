/*
 * Sets the shared fieldbus page up in its Legacy variant.
 */
#include "pages/fieldbus_legacy_page.h"

CFieldbusLegacyPage::CFieldbusLegacyPage(QWidget* parent)
    : CFieldbusConfigPage(FieldbusVariant::Legacy, "Fieldbus", "fieldbusLegacyPage", parent) {}
