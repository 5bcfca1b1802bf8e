#pragma once

#include "link/device.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/settle.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

// A test connected over loopback TCP to a simulated gateway in slot 0, with the start-up reads and
// the controller list's re-reads finished and forgotten.
class SimGatewaySessionTest : public ::testing::Test {
protected:
    void Connect(u8 kind = 17, int slots = 1, bool virtualTime = false) {
        loop = std::make_unique<TestLoop>(shell, virtualTime, slots);
        // On the virtual clock a reply the simulator's thread is slow to write must not look late.
        if (virtualTime) loop->SettleWith([this] { return NothingInFlight(connection(), sim); });
        device().SetKind(kind);
        device().m_strPort = "127.0.0.1";
        ASSERT_EQ(connection().ConnectTcp("127.0.0.1", sim.Port()), 2);
        ASSERT_TRUE(sim.WaitForClient(std::chrono::seconds(5)));
        ASSERT_TRUE(loop->RunUntil([&] { return connection().m_bConnected == 1; }, 30.0));
        Settle();
        shell.Clear();
        sim.ClearReceivedFrames();
    }

    // Until the exchanges stop: for commands sent without a wait and the replies they bring.
    void Settle() {
        loop->RunUntilSettled([&] { return sim.ReceivedFrames().size(); });
    }

    // Feeds a whole reply frame to the network engine and dispatches its oldest packet, as a tick
    // inside a wait would.
    void DispatchNow(const std::vector<u8>& frame) {
        for (u8 byte : frame)
            connection().m_ruv.ReceiveChar(byte);
        connection().m_ruv.ProcessNextPacket();
    }

    // A command that no builder sends, to the gateway itself: its bare frame with the given opcode.
    void SendBare(u8 opcode) {
        const u8 params[6] = {};
        CRuvProtocol& ruv = connection().m_ruv;
        ruv.m_strParamText.Empty();
        ASSERT_TRUE(ruv.BuildFrame(kGatewayNodeAddress, opcode, params, nullptr, 0));
        ruv.SendCommand(kGatewayNodeAddress);
    }

    // The opcodes the simulator received for one node, in order.
    std::vector<u8> OpcodesTo(u8 node) const {
        std::vector<u8> opcodes;
        for (const auto& frame : sim.ReceivedFrames())
            if (frame.size() > 5 && frame[1] == node) opcodes.push_back(frame[5]);
        return opcodes;
    }

    CDevice& device() { return loop->Slot(0); }
    CDeviceConnection& connection() { return device().m_connection; }
    CNode& record(u8 node) { return device().m_aNodes[node]; }

    SimGateway sim;
    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
};
