// Arbitrary bytes from a device into both engines of one connection whose commands wait for their
// replies. Every wait pumps, and each pump feeds the next piece of the input to one engine or the
// other and runs a service tick, so reply handlers that send are entered again from inside their own
// waits, as with a live peer that keeps talking.
#include "link/app_state.h"
#include "link/device.h"
#include "platform/clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_shell.h"

#include <cstdint>
#include <cstdlib>

namespace {

struct Harness {
    RecordingShell shell;
    CAppState state;
    VirtualClock clock;
    PtyPair pty;
    CDevice device;
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;
    bool toNetwork = true;

    Harness() {
        SetAppState(&state);
        SetClock(&clock);
        SetSerialPortsEnv({pty.SlavePath()});
        // A serial gateway: the network engine sends over the COM port and waits; the direct engine
        // of the same connection receives what the input gives it.
        device.SetKind(13);
        if (!device.m_connection.OpenCom(1, 115200)) std::abort();
        device.m_connection.m_bConnected = 1;
        shell.pump = [this] { Tick(); };
    }

    // One service tick: the next piece of the input to one engine, then one packet off each queue.
    void Tick() {
        pty.ReadAvailable(0, 0); // what the program sent; a full pty would block its writes
        if (pos < size) {
            clock.AdvanceMs(10);
            const std::size_t piece = data[pos++] % 64;
            CDeviceConnection& connection = device.m_connection;
            for (std::size_t i = 0; i < piece && pos < size; ++i) {
                if (toNetwork)
                    connection.m_ruv.ReceiveChar(data[pos++]);
                else
                    connection.m_zel.ReceiveChar(data[pos++]);
            }
            toNetwork = !toNetwork;
        } else {
            clock.AdvanceMs(500); // the input is spent: let the waits above run out
        }
        device.m_connection.m_ruv.ProcessNextPacket();
        device.m_connection.m_zel.ProcessNextPacket();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Harness* harness = new Harness();
    Harness& h = *harness;
    h.shell.Clear();
    h.shell.rows.shrink_to_fit();
    h.data = data;
    h.size = size;
    h.pos = 0;
    h.toNetwork = true;
    g_pCurrentDevice = &h.device;
    g_pCurrentNode = &h.device.m_aNodes[kGatewayNodeAddress];
    while (h.pos < h.size)
        h.Tick();
    CDeviceConnection& connection = h.device.m_connection;
    while (connection.m_ruv.m_nQueued || connection.m_zel.m_nQueued)
        h.Tick();
    if (PacketQueue::DispatchDepth() != 0 || connection.m_ruv.m_nHeldPackets ||
        connection.m_zel.m_nHeldPackets)
        std::abort();
    return 0;
}
