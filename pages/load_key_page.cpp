#include "pages/load_key_page.h"

CLoadKeyPage::CLoadKeyPage(QWidget* parent) : CPropertyPage("Load Key", "loadKeyPage", parent) {}
