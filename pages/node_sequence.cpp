/*
 * Fixes device, node, address and kind when a command sequence starts, so that the code after a
 * wait can compare them with the current selection before it goes on.
 */
#include "pages/node_sequence.h"

#include "link/app_state.h"
#include "link/device.h"
#include "shell/page_base.h"

CNodeSequence::CNodeSequence(CPropertyPage& page) : m_page(&page) {
    CNode* node = CPropertyPage::CurrentNode();
    if (!node) return;
    m_pDevice = g_pCurrentDevice;
    m_pNode = node;
    m_nAddress = node->m_nAddress;
    m_nKind = node->m_nKind;
}

bool CNodeSequence::Continues() const {
    // The null tests come first: without a node m_pDevice is null too and must not be
    // dereferenced.
    return m_page && m_pNode && m_pDevice->m_nKind != kDeviceKindFree &&
           m_pDevice->m_connection.m_bConnected && m_pNode->m_nKind == m_nKind &&
           m_pNode->m_nAddress == m_nAddress && g_pCurrentDevice == m_pDevice && g_pCurrentNode == m_pNode;
}

CDeviceConnection& CNodeSequence::Connection() const {
    return m_pDevice->m_connection;
}

bool CNodeSequence::IsOffline() const {
    return m_pDevice && m_pDevice->m_connection.m_bOffline;
}

CBusyScope::CBusyScope(CPropertyPage& page, bool& busy) : m_page(&page), m_pBusy(&busy), m_bEntered(!busy) {
    busy = true;
}

CBusyScope::~CBusyScope() {
    // A nested scope leaves the flag to the outer handler.
    if (m_bEntered && m_page) *m_pBusy = false;
}
