#include "pages/controller_macro_page2.h"

CControllerMacroPage2::CControllerMacroPage2(QWidget* parent)
    : CPropertyPage("Macros", "controllerMacroPage2", parent) {}
