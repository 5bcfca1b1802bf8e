/*
 * Selects the maintenance level by passing true to CUhfConfigPage.
 */
#include "pages/uhf_specific_page_eng.h"

CUHFSpecificPageEng::CUHFSpecificPageEng(QWidget* parent)
    : CUhfConfigPage(true, "uhfSpecificPageEng", parent) {}
