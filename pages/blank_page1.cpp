/*
 * Constructs a property page with an empty title and no controls.
 */
#include "pages/blank_page1.h"

CBlankPage1::CBlankPage1(QWidget* parent) : CPropertyPage("", "blankPage1", parent) {}
