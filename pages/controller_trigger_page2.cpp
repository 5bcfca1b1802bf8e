#include "pages/controller_trigger_page2.h"

CControllerTriggerPage2::CControllerTriggerPage2(QWidget* parent)
    : CPropertyPage("Triggers", "controllerTriggerPage2", parent) {}
