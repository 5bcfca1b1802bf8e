/*
 * Sets the shared fieldbus page up in its Profinet variant.
 */
#include "pages/fieldbus_page.h"

CFieldbusPage::CFieldbusPage(QWidget* parent)
    : CFieldbusConfigPage(FieldbusVariant::Profinet, "Profinet", "fieldbusPage", parent) {}
