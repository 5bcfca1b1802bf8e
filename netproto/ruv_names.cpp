/*
 * Turns command opcodes and error codes into the wording used in messages. Each lookup has its own
 * constant table and writes into a string supplied by the caller. Command names also depend on
 * context: the device decides whether the Profibus entries are named, and some entries carry a
 * second wording for UHF readers. The dispatcher looks up the command name before it calls a
 * handler, and uses it for its default completion message.
 */
#include "netproto/ruv_protocol.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/name_tables.h"
#include "link/node.h"

#include <algorithm>
#include <iterator>

namespace {

// Compared with the kind stored in the record at the gateway's address, not with a field of the
// device itself.
constexpr u8 kDeviceKindProfibusGateway = 16;

// The table rows fill these fields by position, so adding or reordering a field means checking
// every row. Rows stand in ascending opcode order and no opcode appears twice; keep it so when
// adding one, because a lookup yields a single row.
struct CommandName {
    // The search key. Gaps are normal: 0x0B, for example, has no row, and GetCommandName then
    // reports failure.
    u8 opcode;
    // Not unique, so a name cannot be turned back into an opcode: 0x09 and 0x74 are both "Download
    // Software".
    const char* name;
    // Null where the UHF reader has no wording of its own, as in most rows. Where it is set, the
    // text speaks of an EPC or TID instead of an ID: 0x0E has "Tag Read ID and Data" and "Tag Read
    // EPC and Data".
    const char* uhfName; // wording used while the current node is a UHF reader
    // Set for 0x18 and 0x28 only, the commands that get and set the Profibus info. The Devicenet
    // pair 0x1F and 0x2F is named on every device.
    bool profibusOnly;   // named only on a Profibus gateway
};

// clang-format off
constexpr CommandName kCommandNames[] = {
    {0x00, "Command Idle", nullptr, false},
    {0x01, "Tag Write Timestamp", nullptr, false},
    {0x02, "Tag Lock Blocks", nullptr, false},
    {0x03, "Tag Get Block Status", nullptr, false},
    {0x04, "Tag Fill", nullptr, false},
    {0x05, "Tag Read", nullptr, false},
    {0x06, "Tag Write", nullptr, false},
    {0x07, "Tag Read ID", "Tag Read TID", false},
    {0x08, "Tag Search", nullptr, false},
    {0x09, "Download Software", nullptr, false},
    {0x0A, "Finalize Download", nullptr, false},
    {0x0C, "Execute Macro", nullptr, false},
    {0x0D, "Continuous Read", nullptr, false},
    {0x0E, "Tag Read ID and Data", "Tag Read EPC and Data", false},
    {0x0F, "Continuous Read ID and Data", "Continuous Read EPC and Data", false},
    {0x10, "Get Software Version", nullptr, false},
    {0x11, "Get Name", nullptr, false},
    {0x12, "Get Dipswitch Settings", nullptr, false},
    {0x13, "Get Controller List", nullptr, false},
    {0x14, "Get Notifications Settings", nullptr, false},
    {0x15, "Get/Clear Error Info", nullptr, false},
    {0x16, "Get Time", nullptr, false},
    {0x18, "Get Profibus Info", nullptr, true},
    {0x1A, "Get Hub Inputs", nullptr, false},
    {0x1B, "Get Hub Outputs", nullptr, false},
    {0x1C, "Get Subnet Baud Rate", nullptr, false},
    {0x1E, "Get Serial Baud Rate", nullptr, false},
    {0x1F, "Get Devicenet Info", nullptr, false},
    {0x21, "Set Name", nullptr, false},
    {0x24, "Set Notifications Settings", nullptr, false},
    {0x26, "Set Time", nullptr, false},
    {0x28, "Set Profibus Info", nullptr, true},
    {0x2A, "Set Hub Outputs", nullptr, false},
    {0x2C, "Set Subnet Baud Rate", nullptr, false},
    {0x2E, "Set Serial Baud Rate", nullptr, false},
    {0x2F, "Set Devicenet Info", nullptr, false},
    {0x30, "Get Controller Name", nullptr, false},
    {0x31, "Get Controller Status", nullptr, false},
    {0x33, "Get Controller Configuration", nullptr, false},
    {0x35, "Get Macro List", nullptr, false},
    {0x36, "Get Macro", nullptr, false},
    {0x38, "Get Controller Info", nullptr, false},
    {0x39, "Get Triggers", nullptr, false},
    {0x3A, "Get Trigger", nullptr, false},
    {0x3B, "Get Controller Inputs", nullptr, false},
    {0x3C, "Get Controller Outputs", nullptr, false},
    {0x3D, "Get Macro Name", nullptr, false},
    {0x40, "Set Controller Name", nullptr, false},
    {0x43, "Set Controller Configuration", nullptr, false},
    {0x46, "Set Macro", nullptr, false},
    {0x49, "Set Trigger", nullptr, false},
    {0x4C, "Set Controller Outputs", nullptr, false},
    {0x4D, "Set Macro Name", nullptr, false},
    {0x4E, "Set Controller Time", nullptr, false},
    {0x53, "Initialize Controller", nullptr, false},
    {0x54, "Reset Controller", nullptr, false},
    {0x55, "Delete Macro", nullptr, false},
    {0x56, "Delete All Macros", nullptr, false},
    {0x57, "Disable Trigger", nullptr, false},
    {0x58, "Disable All Triggers", nullptr, false},
    {0x59, "Reset RC632", nullptr, false},
    {0x5F, "Tag Reset Counter", nullptr, false},
    {0x60, "Initialize", nullptr, false},
    {0x61, "Reset", nullptr, false},
    {0x62, "Initialize All Controllers", nullptr, false},
    {0x63, "Delete All Controller Macros", nullptr, false},
    {0x70, "Start Subnet", nullptr, false},
    {0x71, "Move Controller", nullptr, false},
    {0x72, "Reinitialize Subnet", nullptr, false},
    {0x73, "Start Download", nullptr, false},
    {0x74, "Download Software", nullptr, false},
    {0x75, "Finalize Update", nullptr, false},
    {0x76, "Begin Download Mode", nullptr, false},
    {0x77, "End Download Mode", nullptr, false},
    {0x78, "Set IP Address", nullptr, false},
    {0x79, "Clear Pending Responses", nullptr, false},
    {0x7A, "ZEL Passthrough", nullptr, false},
    {0x7B, "Set Inactive ID Scanning Mode", nullptr, false},
    {0x7C, "Get Registers", nullptr, false},
    {0x7D, "Set Registers", nullptr, false},
    {0x7E, "Save Register Value(s)", nullptr, false},
    {0x7F, "Restore Default Registers Values", nullptr, false},
    {0x80, "Start Configuration Download", nullptr, false},
    {0x81, "Download Configuration Segment", nullptr, false},
    {0x82, "Finalize Configuration", nullptr, false},
    {0x83, "Get Configuration Segment", nullptr, false},
    {0x84, "Test Opcode", nullptr, false},
    {0x85, "Start Host Bus", nullptr, false},
    {0x90, "Tag Get Block Status ALL", nullptr, false},
    {0x91, "Tag Lock Blocks ALL", nullptr, false},
    {0x92, "Tag Read ID and Data All", nullptr, false},
    {0x94, "Tag Fill All", nullptr, false},
    {0x95, "Tag Read All", nullptr, false},
    {0x96, "Tag Write All", nullptr, false},
    {0x97, "Inventory", nullptr, false},
    {0x98, "Multitag Search All", nullptr, false},
    {0x9D, "Multitag Continuous Read Data", nullptr, false},
    {0x9E, "Multitag Continuous Read ID and Data", "Multitag Continuous Read EPC and Data", false},
    {0x9F, "Tag Left", nullptr, false},
    {0xA0, "Tag Get Block Status By ID", nullptr, false},
    {0xA1, "Tag Lock Blocks By ID", nullptr, false},
    {0xA4, "Tag Fill Data By ID", "Tag Fill Data By EPC", false},
    {0xA5, "Tag Read Data By ID", "Tag Read Data By EPC", false},
    {0xA6, "Tag Write Data By ID", "Tag Write Data By EPC", false},
    {0xA7, "Tag Read TID By EPC", nullptr, false},
    {0xB0, "Tag Set EAS Bit", nullptr, false},
    {0xB1, "Tag Clear EAS Bit", nullptr, false},
    {0xB2, "Tag Lock EAS Bit", nullptr, false},
    {0xB3, "Tag EAS Alarm", nullptr, false},
    {0xB4, "Tag Set EAS Bit ALL", nullptr, false},
    {0xB5, "Tag Clear EAS Bit ALL", nullptr, false},
    {0xB6, "Tag Lock EAS Bit ALL", nullptr, false},
    {0xB7, "Tag EAS Alarm ALL", nullptr, false},
    {0xB8, "Tag Write AFI", nullptr, false},
    {0xB9, "Tag Lock AFI", nullptr, false},
    {0xBA, "Tag Write AFI ALL", nullptr, false},
    {0xBB, "Tag Lock AFI ALL", nullptr, false},
    {0xBC, "Tag Get Info By ID", nullptr, false},
    {0xBD, "Tag Get Info ALL", nullptr, false},
    {0xC0, "Set UHF Configuration", nullptr, false},
    {0xC1, "Get UHF Configuration", nullptr, false},
    {0xC2, "Tag Read EPC", nullptr, false},
    {0xC3, "Tag Write EPC", nullptr, false},
    {0xC4, "Tag Read EPC ALL", nullptr, false},
    {0xD0, "Tag Increment Memory", nullptr, false},
    {0xD1, "Tag Decrement Memory", nullptr, false},
    {0xEE, "Custom String", nullptr, false},
};
// clang-format on

// clang-format off
constexpr ErrorName kErrorNames[] = {
    {0x04, "Fill"},
    {0x05, "Read"},
    {0x06, "Write"},
    {0x21, "General Syntax"},
    {0x23, "Invalid Tag Type"},
    {0x30, "Internal"},
    {0x31, "Invalid Controller Type"},
    {0x32, "Invalid Programming Address"},
    {0x33, "Invalid CRC"},
    {0x34, "Invalid Software Version"},
    {0x61, "Non Specific RF Failure"},
    {0x62, "Host Command Timeout"},
    {0x63, "Tag Authentication"},
    {0x64, "Internal Tranceive"},
    {0x65, "Tag Responce CRC"},
    {0x66, "Tag Not Found"},
    {0x67, "Tag Write Failure"},
    {0x68, "Tag Write Verify Failure"},
    {0x69, "Improper Tag Memory Access"},
    {0x6A, "Tag Read Failure"},
    {0x6B, "Tag Reported Error"},
    {0x6C, "Tag Response Framing"},
    {0x6D, "Tag Collision"},
    {0x6E, "Authentication Key"},
    {0x6F, "Improper EEPROM Access"},
    {0x70, "RC632 FIFO Overflow"},
    {0x71, "Tag Response Parity"},
    {0x72, "Command Parameter"},
    {0x73, "Buffer Overflow"},
    {0x74, "Response Length"},
    {0x75, "Response Length"},
    {0x76, "Unsupported Tag Type"},
    {0x77, "Unsupported Command"},
    {0x78, "Tag ID Mismatch"},
    {0x79, "Bitcount Error"},
    {0x7A, "RC632 Interface Failure"},
    {0x7B, "RC632 Tag File"},
    {0x7C, "NVM Write Failure"},
    {0x7D, "Devicenet Interface"},
    {0x80, "Unknown"},
    {0x81, "Command Malformed"},
    {0x83, "Invalid Opcode"},
    {0x84, "Invalid Parameter"},
    {0x85, "Invalid Controller ID"},
    {0x86, "Inactive Controller ID"},
    {0x87, "Subnet Device Failed To \"Select\""},
    {0x88, "Subnet Device Failed To \"Acknowledge\""},
    {0x89, "Subnet Response Badly Formed"},
    {0x8A, "Subnet Response Timeout"},
    {0x8B, "Subnet Response Checksum"},
    {0x8C, "Subnet Device ID Conflict"},
    {0x8D, "Node Response Buffer Overflow"},
    {0x8E, "Flash Memory"},
    {0x93, "Node ID Mismatch"},
    {0x94, "Modbus Module CRC/Reset"},
    {0x95, "Modbus Module Communication/Reset"},
    {0xC0, "Invalid Parameter Combination"},
};
// clang-format on

bool IsProfibusGateway(const CDevice* device) {
    // The null test must come first, as a connection may have no device. A missing device counts
    // as not being a Profibus gateway, so the Profibus-only names are withheld then too.
    return device && device->m_aNodes[kGatewayNodeAddress].m_nKind == kDeviceKindProfibusGateway;
}

} // namespace

// There are three outcomes. An unknown opcode returns false and leaves the string alone; a
// Profibus-only opcode on another device returns true with an empty string; any other known opcode
// returns true with its wording. True therefore means that the opcode is in the table, not that
// there is text to show, and a caller that needs text must test the string as well.
bool CRuvProtocol::GetCommandName(u8 opcode, CString& name, const CDevice* device) {
    const CommandName* entry = FindByOpcode(kCommandNames, opcode);
    // The caller's string keeps its old content here, so one that is reused should be emptied
    // before the call. The dispatcher passes a freshly built, empty name and ignores the result.
    if (!entry) return false;
    // The device matters only for the flagged rows. For 0x05 it is not examined, and a null device
    // gives the same name as a real one.
    if (entry->profibusOnly && !IsProfibusGateway(device)) {
        // Emptying the string removes any name left from an earlier lookup, which would otherwise
        // be taken for the name of this opcode. On a device that is not a Profibus gateway, 0x18
        // gives an empty name and true; on a Profibus gateway it goes on to "Get Profibus Info".
        name.Empty();
        return true;
    }
    // Both wordings are passed on, and the second may be null. For 0x07 the choice lies between
    // "Tag Read ID" and "Tag Read TID"; for 0x05 there is only "Tag Read".
    name = CommandWording(entry->name, entry->uhfName);
    return true;
}

// Error codes are numbered apart from opcodes, so the two tables must not be mixed: 0x33 is
// "Invalid CRC" here but "Get Controller Configuration" as a command. No device is needed, because
// these names do not vary with the hardware. Codes 0x74 and 0x75 share the name "Response Length",
// so only the number tells them apart.
bool CRuvProtocol::GetErrorName(u8 code, CString& name) {
    return LookupErrorName(kErrorNames, code, name);
}
