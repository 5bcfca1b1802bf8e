/*
 * Tests a number against the largest value of its network frame field and logs a refusal.
 */
#include "link/connection_commands_routing.h"

namespace command_routing {

bool FitsNetworkField(CRuvProtocol& engine, u8 node, const char* field, u32 value, u32 max) {
    // The limit itself fits: 65535 passes for a 16-bit field, 65536 is refused.
    if (value <= max) return true;
    engine.LogDetail(node, FormatText("Command not sent: %s out of range (%u)", field, value));
    return false;
}

} // namespace command_routing
