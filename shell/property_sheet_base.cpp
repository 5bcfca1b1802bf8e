/*
 * Hosts the pages as tabs and tells a page when it is initialised and shown. Tabs come and go with
 * the sheet's signals blocked, so the caller first completes the set and then calls SetActivePage,
 * which leads to OnCurrentChanged and from there to the page. The sheet itself comes from an
 * installed factory, and the frame stays empty without one.
 */
#include "shell/property_sheet_base.h"

#include "shell/latin1.h"
#include "shell/page_base.h"

#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

PropertySheetFactory& InstalledFactory() {
    // A function's static, since the pages library installs its factory during static
    // initialisation.
    static PropertySheetFactory factory = nullptr;
    return factory;
}

} // namespace

CPropertySheetBase::CPropertySheetBase(QWidget* parent) : QTabWidget(parent) {
    setObjectName(QStringLiteral("propertySheet"));
    setWindowTitle(QStringLiteral("Property Sheet"));
    connect(this, &QTabWidget::currentChanged, this, &CPropertySheetBase::OnCurrentChanged);
}

void CPropertySheetBase::AddPage(PageId id) {
    CPropertyPage* page = Page(id);
    // A page that already has a tab is left alone, so adding it twice neither doubles nor resets
    // it.
    if (!page || indexOf(page) >= 0) return;
    // QTabWidget makes the first tab current by itself; unblocked, that would activate a page of
    // an unfinished set.
    const QSignalBlocker blocker(this);
    page->SetWindowCreated(false);
    addTab(page, Latin1(page->Caption()));
}

void CPropertySheetBase::RemovePage(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page) return;
    const QSignalBlocker blocker(this);
    // Takes the tab away without deleting the page, which can be added again; the cleared flag
    // then makes OnInitDialog run anew.
    removeTab(index);
    page->SetWindowCreated(false);
}

void CPropertySheetBase::RemoveAllPages() {
    // Runs from the last tab down, since removing a tab shifts those after it and an ascending
    // loop would skip some.
    for (int index = count() - 1; index >= 0; --index)
        RemovePage(index);
}

void CPropertySheetBase::SetActivePage(int index) {
    if (!GetPage(index)) return;
    if (currentIndex() != index)
        setCurrentIndex(index); // tells the page through currentChanged
    else
        OnCurrentChanged(index);
}

CPropertyPage* CPropertySheetBase::GetPage(int index) const {
    return qobject_cast<CPropertyPage*>(widget(index));
}

void CPropertySheetBase::OnCurrentChanged(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page) return;
    // Initialisation runs once per adding of the page and comes before OnSetActive, which runs at
    // each activation.
    if (!page->IsWindowCreated()) {
        page->SetWindowCreated(true);
        page->OnInitDialog();
    }
    page->OnSetActive();
}

PropertySheetFactory SetPropertySheetFactory(PropertySheetFactory factory) {
    PropertySheetFactory previous = InstalledFactory();
    InstalledFactory() = factory;
    return previous;
}

CPropertySheetBase* CreatePropertySheet(QWidget* parent) {
    PropertySheetFactory factory = InstalledFactory();
    return factory ? factory(parent) : nullptr;
}

CPropertyFrame::CPropertyFrame(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("propertyFrame"));
    setWindowTitle(QStringLiteral("Property Sheet"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pSheet = CreatePropertySheet(this);
    if (!m_pSheet) return;
    layout->addWidget(m_pSheet);
    // The sheet is made with its blank page, which only gave it its size.
    m_pSheet->RemoveAllPages();
}
