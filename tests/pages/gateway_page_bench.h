#pragma once

// A gateway's or hub's pages in the real property sheet against the simulated gateway: the COM
// gateways on a pseudo-terminal, the others on loopback TCP, or an offline device. The device's
// own record (32) is the current node, as when its root is selected in the tree.

#include "link/controller_records.h"
#include "link/device.h"
#include "tests/pages/page_test_support.h"
#include "tests/support/pty_pair.h"
#include "tests/support/sim_gateway.h"

#include <chrono>
#include <memory>
#include <vector>

namespace page_test {

inline bool IsComGatewayKind(u8 kind) {
    return kind == 13 || kind == 14 || kind == 16;
}

class GatewayPageBench : public PageBench {
public:
    // A gateway or hub of this kind on the simulator. A COM gateway's port is opened at 115200 bit/s
    // without the start-up reads (the pages' own reads fill the record); a TCP one connects through
    // its whole start-up. The simulator's state may be set up first through Sim().
    bool Connect(u8 kind) {
        SimGateway& sim = Sim(kind);
        if (!sim.IsOpen()) return false;
        Device().SetKind(kind);
        MakeCurrent();
        CDeviceConnection& connection = Device().m_connection;
        if (IsComGatewayKind(kind)) {
            SetSerialPortsEnv({sim.SlavePath()});
            Device().m_strPort = "Com1";
            if (!connection.OpenCom(1, 115200)) return false;
            connection.m_dwBaud = 115200;
            connection.m_bConnected = 1;
            Gateway().m_nSerialBaud = 4;
        } else {
            Device().m_strPort = "127.0.0.1";
            if (connection.ConnectTcp("127.0.0.1", sim.Port()) != 2) return false;
            if (!sim.WaitForClient(std::chrono::seconds(5))) return false;
            if (!loop->RunUntil([&connection] { return connection.m_bConnected == 1; }, 60.0)) return false;
        }
        Settle();
        Forget();
        return true;
    }
    void ConnectOffline(u8 kind) {
        Device().SetKind(kind);
        MakeCurrent();
        Device().m_strPort = IsComGatewayKind(kind) ? "Com1" : "127.0.0.1";
        Device().m_connection.m_bOffline = 1;
        Device().m_connection.m_bConnected = 1;
    }

    // Shows the page and refreshes it from the current node, as selecting the device's root does.
    template <class Page> Page& ShowPage(PageId id) {
        Page& page = Show<Page>(id);
        page.RefreshFromNode();
        return page;
    }

    // The simulator, made at the first use; a hub for the hub kinds.
    SimGateway& Sim(u8 kind = 17) {
        if (!gateway) {
            gateway = std::make_unique<SimGateway>(IsComGatewayKind(kind) ? SimLine::Pty : SimLine::Tcp);
            if (kind == 18 || kind == 19)
                gateway->Update([](SimGatewayState& s) { s.kind = SimHubKind::Hub; });
        }
        return *gateway;
    }
    CNode& Gateway() { return Device().m_aNodes[kGatewayNodeAddress]; }
    CDeviceConnection& Connection() { return Device().m_connection; }
    void MakeCurrent() {
        g_pCurrentDevice = &Device();
        g_pCurrentNode = &Gateway();
    }

    // Until the exchanges stop, for commands sent without a wait and what their replies bring.
    void Settle() {
        if (gateway) loop->RunUntilSettled([this] { return gateway->ReceivedFrames().size(); });
    }
    void Forget() {
        shell.Clear();
        if (gateway) gateway->ClearReceivedFrames();
    }

    // The frames the simulator received for this destination with this opcode.
    std::vector<std::vector<u8>> FramesTo(u8 destination, u8 opcode) const {
        std::vector<std::vector<u8>> found;
        if (!gateway) return found;
        for (const auto& frame : gateway->ReceivedFrames())
            if (frame.size() > 5 && frame[1] == destination && frame[5] == opcode) found.push_back(frame);
        return found;
    }
    std::vector<std::vector<u8>> GatewayFrames(u8 opcode) const {
        return FramesTo(kGatewayNodeAddress, opcode);
    }
    // The opcodes the simulator received for the gateway itself, in order.
    std::vector<u8> GatewayOpcodes() const {
        std::vector<u8> opcodes;
        if (!gateway) return opcodes;
        for (const auto& frame : gateway->ReceivedFrames())
            if (frame.size() > 5 && frame[1] == kGatewayNodeAddress) opcodes.push_back(frame[5]);
        return opcodes;
    }
    bool Logged(u8 kind, const char* detail) const { return shell.HasRow(kind, detail); }

    std::unique_ptr<SimGateway> gateway;
};

// Parameter byte i of a network command frame.
inline u8 Param(const std::vector<u8>& frame, std::size_t i) {
    return frame.size() > 8 + i ? frame[8 + i] : 0;
}

} // namespace page_test
