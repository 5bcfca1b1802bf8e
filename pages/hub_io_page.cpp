#include "pages/hub_io_page.h"

CHubIOPage::CHubIOPage(QWidget* parent) : CPropertyPage("I/O", "hubIoPage", parent) {}
