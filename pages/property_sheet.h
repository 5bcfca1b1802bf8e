#pragma once

#include "shell/page_base.h"
#include "shell/property_sheet_base.h"

#include <memory>

// The program's property sheet: one object of every page class, made when first asked for and kept
// until the device network window goes; the property view shows some of them as tabs.
class CMyPropertySheet : public CPropertySheetBase {
    Q_OBJECT
public:
    explicit CMyPropertySheet(QWidget* parent = nullptr);
    ~CMyPropertySheet() override;

    CPropertyPage* Page(PageId id) override;

private:
    // A session shows the pages of a few node kinds only.
    std::unique_ptr<CPropertyPage> m_pages[kPageCount];
};

// The factory the property view makes its sheet with.
CPropertySheetBase* CreateMyPropertySheet(QWidget* parent);
