#include "pages/controller_multitag_rfid_page.h"

CControllerMultitagRFIDPage::CControllerMultitagRFIDPage(QWidget* parent)
    : CPropertyPage("Multi-Tag", "controllerMultitagRfidPage", parent) {}
