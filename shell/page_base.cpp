#include "shell/page_base.h"

CPropertyPage::CPropertyPage(const char* caption, const char* objectName, QWidget* parent)
    : QWidget(parent), m_strCaption(caption) {
    setObjectName(QString::fromLatin1(objectName));
}

void CPropertyPage::OnSetActive() {}

void CPropertyPage::RefreshFromNode() {}
