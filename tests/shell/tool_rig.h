#pragma once

// What the transfer tool tests run on: one device slot on the virtual clock, connected to the
// simulated controller on a pseudo-terminal or to the simulated gateway on loopback TCP, with the
// flags of the download replies set as they are logged. Time stands still while bytes are on their
// way, so the simulators answer in real time and every fixed pause of a tool passes at once.
#include "link/app_state.h"
#include "link/device.h"
#include "tests/support/pty_pair.h"
#include "tests/support/settle.h"
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"
#include "tests/support/test_loop.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<u8>;

inline Bytes RandomImage(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes image(size);
    for (u8& byte : image)
        byte = u8(random());
    return image;
}

// What a split download sends of an image: 0x0000-0x0FFF, then 0x7000 to the end.
inline Bytes SplitStream(const Bytes& image) {
    Bytes stream(image.begin(), image.begin() + 0x1000);
    if (image.size() > 0x7000) stream.insert(stream.end(), image.begin() + 0x7000, image.end());
    return stream;
}

inline bool WriteFile(const std::string& path, const Bytes& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool whole = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && whole;
}

inline Bytes ReadFile(const std::string& path) {
    Bytes bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return bytes;
    u8 chunk[4096];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return bytes;
}

// The shell's pump with a hook the test runs after every message, where it plays the user.
class ToolRig {
public:
    ToolRig() = default;
    virtual ~ToolRig() = default;

    RecordingShell shell;
    std::unique_ptr<TestLoop> loop;
    std::function<void()> afterEachMessage;

    CDevice& Device() { return loop->Slot(0); }
    CDeviceConnection& Connection() { return Device().m_connection; }
    CNode& Node(u8 address) { return Device().m_aNodes[address]; }

protected:
    void StartLoop(const std::function<bool()>& settled) {
        loop = std::make_unique<TestLoop>(shell, /*virtualTime=*/true, 1);
        loop->SettleWith(settled);
        shell.pump = [this] {
            loop->PumpOne();
            if (afterEachMessage) afterEachMessage();
        };
    }
};

// A controller of the given type and version on COM1.
class DirectRig : public ToolRig {
public:
    SimController sim;

    bool Open(u8 controllerType, const u8 (&version)[4] = {2, 2, 'D', 5}) {
        if (!sim.IsOpen()) return false;
        SetSerialPortsEnv({CString(sim.SlavePath())});
        StartLoop([this] { return NothingInFlight(Connection(), sim); });
        Device().SetKind(2);
        Device().m_strPort = "Com1";
        if (!Connection().OpenCom(1, 115200)) return false;
        Connection().m_bConnected = 1;
        CNode& node = Node(kControllerNodeAddress);
        node.m_config.m_nControllerType = controllerType;
        for (int i = 0; i < 4; ++i)
            node.m_config.m_aVersion[i] = version[i];
        node.m_strSoftwareVersion = FormatSoftwareVersion(node.m_config);
        g_pCurrentDevice = &Device();
        g_pCurrentNode = &node;
        return true;
    }
    ~DirectRig() override { loop.reset(); }
};

// A TCP/IP gateway (kind 17) or hub (kind 19) connected and read, its present nodes listed.
class GatewayRig : public ToolRig {
public:
    SimGateway sim;

    bool Open(u8 kind = 17) {
        if (!sim.IsOpen()) return false;
        StartLoop([this] { return NothingInFlight(Connection(), sim); });
        Device().SetKind(kind);
        Device().m_strPort = "127.0.0.1";
        if (Connection().ConnectTcp("127.0.0.1", sim.Port()) != 2) return false;
        if (!sim.WaitForClient(std::chrono::seconds(5))) return false;
        if (!loop->RunUntil([&] { return Connection().m_bConnected == 1; }, 60.0)) return false;
        loop->RunUntilSettled([&] { return sim.ReceivedFrames().size(); });
        g_pCurrentDevice = &Device();
        g_pCurrentNode = &Node(kGatewayNodeAddress);
        shell.Clear();
        sim.ClearReceivedFrames();
        return true;
    }
    // The gateway tells the program that node n is healthy again, as it does after an update.
    void ReportHealthy(u8 node) { sim.SendNotification(node, 0x01); }
    ~GatewayRig() override { loop.reset(); }
};
