#pragma once

#include "shell/page_sets.h"

#include <QTabWidget>

class CPropertyPage;

// The host of the property pages: one tab per page of the current node's set. The pages library
// derives the sheet that owns one object of every page class; the property view adds and removes
// the tabs as the selection changes.
class CPropertySheetBase : public QTabWidget {
    Q_OBJECT
public:
    explicit CPropertySheetBase(QWidget* parent = nullptr);

    // The sheet's object of that page class.
    virtual CPropertyPage* Page(PageId id) = 0;

    // Adding and removing tabs activates nothing: the set is activated once it is complete.
    void AddPage(PageId id);
    void RemovePage(int index);
    void RemoveAllPages();
    // Makes the tab active and tells its page; an index without a tab does nothing.
    void SetActivePage(int index);

    int GetPageCount() const { return count(); }
    CPropertyPage* GetPage(int index) const;

private:
    void OnCurrentChanged(int index);
};

// Makes the program's sheet as a child of parent; the pages library installs it.
using PropertySheetFactory = CPropertySheetBase* (*)(QWidget* parent);
// Returns the factory installed before.
PropertySheetFactory SetPropertySheetFactory(PropertySheetFactory factory);
// Null while no factory is installed.
CPropertySheetBase* CreatePropertySheet(QWidget* parent);

// The frame beside the device tree that holds the sheet.
class CPropertyFrame : public QWidget {
    Q_OBJECT
public:
    explicit CPropertyFrame(QWidget* parent = nullptr);

    CPropertySheetBase* m_pSheet = nullptr;
};
