/*
 * Selects the normal level by passing false to CUhfConfigPage.
 */
#include "pages/uhf_specific_page.h"

CUHFSpecificPage::CUHFSpecificPage(QWidget* parent) : CUhfConfigPage(false, "uhfSpecificPage", parent) {}
