#pragma once

#include "link/connection.h"
#include "tests/support/sim_line_script.h"

// True when nothing is on its way between the connection and the simulator: the simulator has
// taken and answered every byte the program sent, and the program has read every byte the
// simulator wrote.
inline bool NothingInFlight(const CDeviceConnection& connection, const SimLineScript& sim) {
    return sim.BytesTaken() == connection.m_nTotalBytesSent &&
           connection.m_nTotalBytesReceived == sim.BytesWritten();
}
