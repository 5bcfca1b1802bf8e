#include "pages/register_tuning_page.h"

CRegisterTuningPage::CRegisterTuningPage(QWidget* parent)
    : CPropertyPage("RC632 Tuning", "registerTuningPage", parent) {}
