#include "shell/exit_path.h"

#include "link/app_state.h"
#include "link/device.h"
#include "shell/quillmark_app.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Static destructors are skipped on purpose: the Qt objects still live on main's stack, and tearing
// Qt's globals down under them is what the original's end of process never had to survive. Every
// log line and every setting has already reached the disk when it was written.
void EndNow(int status) {
    std::fflush(nullptr);
    std::_Exit(status);
}

ProcessEnd g_processEnd = EndNow;

} // namespace

void SetProcessEnd(ProcessEnd end) {
    g_processEnd = end ? std::move(end) : ProcessEnd(EndNow);
}

void EndProcess(int status) {
    g_processEnd(status);
}

void CloseCurrentConnection() {
    if (!g_pCurrentDevice) return;
    CDeviceConnection& connection = g_pCurrentDevice->m_connection;
    if (!connection.m_bConnected) return;
    if (connection.m_nTransport == TRANSPORT_COM)
        connection.CloseCom();
    else if (connection.m_nTransport == TRANSPORT_TCP_INDUSTRIAL ||
             connection.m_nTransport == TRANSPORT_TCP_GATEWAY)
        connection.CloseTcp();
}

void CQuillmarkApp::OnAppExit() {
    CloseCurrentConnection();
    if (m_logFile.m_pLogFile) std::fflush(m_logFile.m_pLogFile);
    EndProcess(kExitStatus);
}
