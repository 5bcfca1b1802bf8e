/*
 * Gives property pages their default field refresh, access to the current selection, and the loop
 * that repeats a command. The selection is read from the process-wide device and node pointers at
 * each use, because dispatched messages can change it. CPageLoop remembers the device and address
 * it started with and compares them with the live selection after a dispatched message;
 * RepeatCommand() goes on only while they agree.
 */
#include "shell/page_base.h"

#include "link/app_state.h"
#include "link/device.h"
#include "link/shell_services.h"

#include <QLineEdit>

namespace {

constexpr double kOfflineRepeatPause = 0.5;

// The generation of the latest loop; a loop runs only while it holds the latest.
unsigned g_nLoopGeneration = 0;

bool DeviceUsable(const CDevice* device) {
    return device && device->m_nKind != kDeviceKindFree && device->m_connection.m_bConnected;
}

} // namespace

CPropertyPage::CPropertyPage(const char* caption, const char* objectName, QWidget* parent)
    : QWidget(parent), m_strCaption(caption) {
    setObjectName(QString::fromLatin1(objectName));
}

void CPropertyPage::OnInitDialog() {
    UpdateData(FALSE);
}

void CPropertyPage::OnSetActive() {}

void CPropertyPage::RefreshFromNode() {
    if (IsWindowCreated()) UpdateData(FALSE);
}

// A free slot yields null even when g_pCurrentNode is still set, so callers test one result before
// touching device or node.
CNode* CPropertyPage::CurrentNode() {
    if (!g_pCurrentDevice || g_pCurrentDevice->m_nKind == kDeviceKindFree) return nullptr;
    return g_pCurrentNode;
}

CDeviceConnection* CPropertyPage::CurrentConnection() {
    return CurrentNode() ? &g_pCurrentDevice->m_connection : nullptr;
}

bool CPropertyPage::RefuseInput(const char* control, const CString& message) {
    Shell().MessageBox(message);
    QWidget* widget = findChild<QWidget*>(QString::fromLatin1(control));
    if (!widget) return false;
    widget->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) edit->selectAll();
    return false;
}

bool CPropertyPage::SendToCurrentNode(const Command& command) {
    CNode* node = CurrentNode();
    if (!node) return false;
    return command(g_pCurrentDevice->m_connection, node->m_nAddress);
}

bool CPropertyPage::RepeatCommand(const BOOL& repeat, const Command& command, bool offlinePause) {
    // Constructing the loop already ends any earlier one, even if this call sends only once.
    CPageLoop loop(*this);
    // A device that is not connected still gets its one try, which reports the closed port.
    if (!loop.Continues()) return SendToCurrentNode(command);
    if (!command(loop.Connection(), loop.Address())) return false;
    // The page's members are read only while the loop says the page still exists.
    while (loop.Continues() && repeat == TRUE) {
        // A false result may follow a prompt during which the page went away, so the short circuit
        // keeps repeat from being read then.
        if (!UpdateData(TRUE) || repeat != TRUE) break;
        if (!loop.PumpOne()) break;
        if (offlinePause && !loop.OfflinePause()) break;
        // A handler dispatched in the two calls above may have cleared the field.
        if (repeat != TRUE) break;
        if (!command(loop.Connection(), loop.Address())) return false;
    }
    return true;
}

// An outer loop stays ended after the nested one returns, since its number is never current again.
// Without a current node m_pDevice stays null and Continues() is false from the start.
CPageLoop::CPageLoop(CPropertyPage& page) : m_page(&page), m_nGeneration(++g_nLoopGeneration) {
    if (CPropertyPage::CurrentNode()) {
        m_pDevice = g_pCurrentDevice;
        m_nAddress = g_pCurrentNode->m_nAddress;
    }
}

// The order matters: the QPointer is tested before the page is used, and m_pDevice is dereferenced
// only once it equals the current device.
bool CPageLoop::Continues() const {
    return m_page && m_page->IsWindowCreated() && m_nGeneration == g_nLoopGeneration && m_pDevice &&
           g_pCurrentDevice == m_pDevice && DeviceUsable(m_pDevice) && g_pCurrentNode &&
           g_pCurrentNode->m_nAddress == m_nAddress;
}

bool CPageLoop::PumpOne() {
    Shell().PumpOneMessage();
    return Continues();
}

bool CPageLoop::OfflinePause() {
    if (m_pDevice && m_pDevice->m_connection.m_bOffline) m_pDevice->m_connection.Delay(kOfflineRepeatPause);
    return Continues();
}

CDeviceConnection& CPageLoop::Connection() const {
    return m_pDevice->m_connection;
}
