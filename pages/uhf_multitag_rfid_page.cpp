#include "pages/uhf_multitag_rfid_page.h"

CUHFMultitagRFIDPage::CUHFMultitagRFIDPage(QWidget* parent)
    : CPropertyPage("UHF Multi-Tag", "uhfMultitagRfidPage", parent) {}
