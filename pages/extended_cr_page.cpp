#include "pages/extended_cr_page.h"

CExtendedCRPage::CExtendedCRPage(QWidget* parent) : CPropertyPage("Extended CR", "extendedCrPage", parent) {}
