#pragma once

#include "link/app_state.h"
#include "link/device.h"
#include "shell/page_base.h"

// The gateway or hub a page handler works on, taken when the handler starts. Every command waits and
// pumps, and the replies handled meanwhile may free the slot or take the link down: the commands
// after that are not sent, since a closed port would only report itself again for each of them.
class CGatewayRun {
public:
    CGatewayRun() {
        if (!CPropertyPage::CurrentNode()) return;
        m_pDevice = g_pCurrentDevice;
        m_nKind = m_pDevice->m_nKind;
    }

    explicit operator bool() const { return m_pDevice != nullptr; }
    CDevice& Device() const { return *m_pDevice; }
    CDeviceConnection& Connection() const { return m_pDevice->m_connection; }
    // The gateway's or hub's own record.
    CNode& Record() const { return m_pDevice->m_aNodes[kGatewayNodeAddress]; }

    // The device still holds its slot and, once a command went out, its link.
    bool Usable() const {
        return m_pDevice && m_pDevice->m_nKind == m_nKind &&
               (!m_bSent || m_pDevice->m_connection.m_bConnected);
    }
    // Runs command(connection) while the device is usable; false when it did not run.
    template <class Command> bool Send(Command&& command) {
        if (!Usable()) return false;
        m_bSent = true;
        command(m_pDevice->m_connection);
        return true;
    }

private:
    CDevice* m_pDevice = nullptr;
    u8 m_nKind = 0;
    bool m_bSent = false;
};
