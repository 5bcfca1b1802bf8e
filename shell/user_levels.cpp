// Options > Switch User Level: the maintenance login, the return to the normal level and the change
// of the maintenance password, kept in its protected form.
#include "shell/quillmark_app.h"

#include "link/shell_services.h"
#include "shell/main_frame.h"
#include "shell/password.h"
#include "shell/prop_view.h"
#include "shell/tools/change_password_dlg.h"
#include "shell/tools/maintenance_password_dlg.h"

namespace {

// The pages of the current node again, for the level now in force.
void ShowPagesForLevel() {
    if (!g_pPropView) return;
    g_pPropView->ShowPagesForNode(g_pCurrentNode);
    g_pPropView->RefreshPages(g_pCurrentNode);
}

} // namespace

void CQuillmarkApp::OnMaintenanceLogin() {
    LoadMaintenancePassword(); // puts the installation's initial password in place when none is stored
    m_bMaintenance = 0;
    CMaintenancePasswordDlg dialog(m_pMainWnd.get());
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return;
        if (VerifyMaintenancePassword(dialog.m_strPassword)) break;
        Shell().MessageBox("Invalid Password", MB_ICONSTOP);
    }
    m_bMaintenance = 1;
    Shell().MessageBox("Maintenance Login Successful", MB_ICONINFORMATION);
    m_pMainWnd->SetShowDsfidItemPresent(true);
    ShowPagesForLevel();
}

void CQuillmarkApp::OnNormalLevel() {
    m_bMaintenance = 0;
    m_pMainWnd->SetShowDsfidItemPresent(false);
    ShowPagesForLevel();
}

void CQuillmarkApp::OnChangePassword() {
    CChangePasswordDlg dialog(m_pMainWnd.get());
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return;
        if (!VerifyMaintenancePassword(dialog.m_strOldPassword)) {
            Shell().MessageBox("Old password does not match - new password not set", MB_ICONSTOP);
            continue;
        }
        if (dialog.m_strNewPassword != dialog.m_strVerifyPassword) {
            Shell().MessageBox("New Password differs from Verify Password - new password not set",
                               MB_ICONSTOP);
            continue;
        }
        if (!StoreMaintenancePassword(dialog.m_strNewPassword)) {
            Shell().MessageBox("The new password could not be stored - new password not set", MB_ICONSTOP);
            continue;
        }
        Shell().MessageBox("Password Change Successful", MB_ICONINFORMATION);
        return;
    }
}
