// Arbitrary bytes into the direct engine's receive state machine and dispatcher.
#include "link/app_state.h"
#include "link/device.h"
#include "tests/support/recording_shell.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RecordingShell* shell = new RecordingShell();
    static CDevice* device = [] {
        auto* d = new CDevice();
        d->SetKind(2);
        return d;
    }();
    shell->Clear();
    shell->rows.shrink_to_fit();
    g_pCurrentDevice = device;
    g_pCurrentNode = &device->m_aNodes[1];
    CZelProtocol& zel = device->m_connection.m_zel;
    // The first byte picks the node setup the replies are judged by.
    if (size) {
        device->m_aNodes[1].m_config.m_nControllerType = data[0] % 16;
        device->m_aNodes[1].m_config.m_nOptions2 = data[0] & 0x80 ? 0x01 : 0x00;
        device->m_aNodes[1].m_nTriggerInProgress = data[0] % 10;
        device->m_aNodes[1].m_nMacroInProgress = (data[0] >> 4) % 10;
        device->m_aNodes[1].m_nTagIndex = data[0];
    }
    for (std::size_t i = 1; i < size; ++i) {
        zel.ReceiveChar(data[i]);
        if (zel.m_nQueued > 200) zel.ProcessNextPacket();
    }
    while (zel.m_nQueued) zel.ProcessNextPacket();
    return 0;
}
