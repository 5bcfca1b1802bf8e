#include "pages/serial_controller_page_eng.h"

CSerialControllerPageEng::CSerialControllerPageEng(QWidget* parent)
    : CPropertyPage("Configuration", "serialControllerPageEng", parent) {}
