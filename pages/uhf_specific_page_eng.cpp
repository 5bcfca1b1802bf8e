#include "pages/uhf_specific_page_eng.h"

CUHFSpecificPageEng::CUHFSpecificPageEng(QWidget* parent)
    : CPropertyPage("UHF Config", "uhfSpecificPageEng", parent) {}
