#include "pages/controller_io_page.h"

CControllerIOPage::CControllerIOPage(QWidget* parent) : CPropertyPage("I/O", "controllerIoPage", parent) {}
