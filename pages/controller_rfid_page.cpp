#include "pages/controller_rfid_page.h"

CControllerRFIDPage::CControllerRFIDPage(QWidget* parent)
    : CPropertyPage("Read/Write", "controllerRfidPage", parent) {}
