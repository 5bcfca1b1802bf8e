#include "pages/tag_presence_page.h"

CTagPresencePage::CTagPresencePage(QWidget* parent)
    : CPropertyPage("Tag Presence", "tagPresencePage", parent) {}
