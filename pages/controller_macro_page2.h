#pragma once

#include "link/node.h"
#include "shell/page_base.h"

// The controller's eight macros: read back, descriptions, a compiled macro file loaded into a slot
// and sent, run, halt, delete one or all, and the macro compiler tool.
class CControllerMacroPage2 : public CPropertyPage {
    Q_OBJECT
public:
    explicit CControllerMacroPage2(QWidget* parent = nullptr);

    void OnInitDialog() override;
    void RefreshFromNode() override;

    void OnGetAllMacros();
    void OnDeleteAllMacros();
    void OnHaltMacro();
    void OnLaunchCuesmith();
    void SetMacroDescription(u8 macro);
    void LoadMacroFile(u8 macro);
    void RunMacro(u8 macro);
    void DeleteMacro(u8 macro);

    // Index = macro number; 0 unused.
    CString m_strDescription[kMacroSlots + 1];
    CString m_strSize[kMacroSlots + 1];

private:
    void CopyFromNode();
    bool m_bBusy = false; // a command handler of the page is running
};
