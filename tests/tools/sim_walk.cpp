// Simulated devices for a walk through the program by hand: a gateway and a hub on loopback TCP, a
// serial gateway and a controller on pseudo-terminals. Prints where each one listens, with the port
// table to start the program with, and runs until interrupted.
#include "tests/support/sim_controller.h"
#include "tests/support/sim_gateway.h"

#include <csignal>
#include <cstdio>

int main() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr); // the simulators' threads inherit the mask

    SimGateway gateway;
    SimGateway hub;
    SimGateway serialGateway(SimLine::Pty);
    SimController controller;
    if (!gateway.IsOpen() || !hub.IsOpen() || !serialGateway.IsOpen() || !controller.IsOpen()) {
        std::fprintf(stderr, "sim_walk: a simulator could not be opened\n");
        return 1;
    }
    gateway.Update([](SimGatewayState& s) {
        s.errors = {SimLoggedError{0x8A, 2, 9, 41, 7, "Node 2 did not answer"}};
    });
    hub.Update([](SimGatewayState& s) {
        s.kind = SimHubKind::Hub;
        s.name = "Sim Hub";
        s.softwareVersion = "NHA-TCP v1.4.0";
    });
    serialGateway.Update([](SimGatewayState& s) { s.softwareVersion = "NGA-232 v2.1.0"; });

    std::printf("gateway 127.0.0.1:%u\nhub 127.0.0.1:%u\n", unsigned(gateway.Port()), unsigned(hub.Port()));
    std::printf("QUILLMARK_SERIAL_PORTS=%s:%s\n", serialGateway.SlavePath().c_str(),
                controller.SlavePath().c_str());
    std::printf("(COM1 the serial gateway, COM2 the controller)\n");
    std::fflush(stdout);

    int signal = 0;
    sigwait(&stop, &signal);
    return 0;
}
