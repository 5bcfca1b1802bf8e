#include "link/connection.h"

#include "link/device.h"
#include "link/shell_services.h"

u8 CDeviceConnection::OnConnect(u8 error) {
    if (error != 0) {
        Shell().AddMiscInfo(0, "Connection Failed");
        Shell().MessageBox("Connection Failed");
        Shell().RebuildTree();
        Shell().UpdateStatusText(nullptr, false);
        Shell().RemoveDevice(m_pDevice);
        return 1;
    }
    Shell().AddMiscInfo(0, "Connection Successful!");
    m_bConnected = 1;
    return 2;
}
