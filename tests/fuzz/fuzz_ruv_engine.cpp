// Arbitrary bytes into the network engine's receive state machine, dispatcher and record parsers.
#include "link/app_state.h"
#include "link/device.h"
#include "tests/support/recording_shell.h"

#include <cstdint>

namespace {

// Dispatches the oldest packet, then runs the record parsers over it as the reply handlers would.
void DispatchOne(CRuvProtocol& ruv) {
    CProtocolPacket* packet = ruv.m_apPackets[ruv.m_nReadPos];
    ruv.ProcessNextPacket();
    ruv.ParseControllerConfiguration(*packet);
    ruv.ParseControllerInfo(*packet);
    ruv.ParseTriggers(*packet);
    ruv.ParseTrigger(*packet);
    ruv.ParseUhfConfiguration(*packet);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static RecordingShell* shell = new RecordingShell();
    static CDevice* device = [] {
        auto* d = new CDevice();
        d->SetKind(17);
        d->m_connection.m_nTransport = 0; // nothing written, nothing waited for
        return d;
    }();
    shell->Clear();
    shell->rows.shrink_to_fit();
    g_pCurrentDevice = device;
    // The first byte picks the node setup the replies are judged by, and whether the connection
    // is up (a healthy node is then read again) and the nodes are being identified.
    if (size) {
        g_pCurrentNode = &device->m_aNodes[data[0] % kNodesPerDevice];
        device->m_connection.m_bConnected = data[0] & 0x40 ? 1 : 0;
        for (CNode& node : device->m_aNodes) {
            node.m_config.m_nControllerType = data[0] % 16;
            node.m_config.m_nOptions2 = data[0] & 0x80 ? 0x01 : 0x00;
            node.m_bIdentifying = data[0] & 0x20 ? 1 : 0;
            node.m_nTagIndex = data[0];
            node.m_nMacroInProgress = data[0] % 10;
            node.m_nTriggerInProgress = (data[0] >> 4) % 10;
        }
    }
    CRuvProtocol& ruv = device->m_connection.m_ruv;
    // A configuration segment in transfer, so that segment replies can be stored; and a connection
    // that Start Host Bus can close.
    ruv.m_bConfigBlockPending = 1;
    ruv.m_nConfigBlockRequested = size ? data[0] % 4 : 0;
    device->m_connection.m_bConnected = 1;
    for (std::size_t i = 1; i < size; ++i) {
        ruv.ReceiveChar(data[i]);
        if (ruv.m_nQueued > 200) DispatchOne(ruv);
    }
    while (ruv.m_nQueued)
        DispatchOne(ruv);
    return 0;
}
