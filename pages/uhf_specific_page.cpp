#include "pages/uhf_specific_page.h"

CUHFSpecificPage::CUHFSpecificPage(QWidget* parent)
    : CPropertyPage("UHF Config", "uhfSpecificPage", parent) {}
