/*
 * Maps opcodes and error codes to their display names. Two constant tables hold the rows, and one
 * static lookup for each copies the text into the caller's string, so neither needs an engine or
 * touches its state. Opcodes and error codes are separate number spaces: 0x21 is Get Registers as
 * a command and General Syntax as an error, so a value must go to the lookup that fits it.
 */
#include "link/zel_protocol.h"

#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/name_tables.h"
#include "link/node.h"

#include <algorithm>
#include <iterator>

namespace {
// uhfName is null where the reader type makes no difference to the wording, while name is set in
// every row. Both point to string literals, so a row owns nothing and can be a compile-time
// constant.
struct CommandName {
    u8 opcode;
    const char* name;
    const char* uhfName; // wording used while the current node is a UHF reader
};

// Each opcode appears once, in ascending order; a new row should keep to both, so that an opcode
// has one name. The names are not unique: 0x08 and 0x88 are both Tag Search, 0x8F and 0x9D both
// Tag Left, so a name cannot be turned back into an opcode. Gaps such as 0x83 have no name, nor
// has the error opcode 0xFF.
constexpr CommandName kCommandNames[] = {
    {0x00, "Get Software Version", nullptr},
    {0x04, "Tag Fill", nullptr},
    {0x05, "Tag Read", nullptr},
    {0x06, "Tag Write", nullptr},
    {0x07, "Tag Read ID", "Tag Read TID"},
    {0x08, "Tag Search", nullptr},
    {0x0A, "Set Baud Rate", nullptr},
    {0x0D, "Start/Stop Continuous Read Mode", nullptr},
    {0x0E, "Tag Read ID and Data", "Tag Read EPC and Data"},
    {0x0F, "Continuous Read ID and Data", "Continuous Read EPC and Data"},
    {0x10, "Set Controller Outputs", nullptr},
    {0x11, "Get Controller Inputs", nullptr},
    {0x12, "Get Controller Outputs", nullptr},
    {0x20, "Set Registers", nullptr},
    {0x21, "Get Registers", nullptr},
    {0x27, "Tag Lock Blocks", nullptr},
    {0x29, "Tag Get Block Status", nullptr},
    {0x35, "Reset Controller", nullptr},
    {0x36, "Set Controller Configuration", nullptr},
    {0x37, "Get Controller Configuration", nullptr},
    {0x38, "Get Controller Info", nullptr},
    {0x51, "Set Controller Time", nullptr},
    {0x56, "Set Trigger", nullptr},
    {0x57, "Get Trigger", nullptr},
    {0x59, "Reset RC6362", nullptr},
    {0x5A, "Set Devicenet Info", nullptr},
    {0x5B, "Get Devicenet Info", nullptr},
    {0x5C, "Set Profibus Info", nullptr},
    {0x5D, "Get Profibus Info", nullptr},
    {0x5F, "Reset Tag Counter", nullptr},
    {0x60, "Set CCLInk Info", nullptr},
    {0x61, "Get CCLink Info", nullptr},
    {0x6E, "Get Profinet Info", nullptr},
    {0x6F, "Set Profinet Info", nullptr},
    {0x70, "Set Macro", nullptr},
    {0x71, "Get Macro", nullptr},
    {0x72, "Execute Macro", nullptr},
    {0x73, "Set Bluetooth MAC Address", nullptr},
    {0x74, "Get Bluetooth MAC Address", nullptr},
    {0x75, "Create Bluetooth MAC Tag", nullptr},
    {0x76, "Set Bluetooth Configuration", nullptr},
    {0x77, "Power Off", nullptr},
    {0x78, "Get Bluetooth Configuration", nullptr},
    {0x79, "Block Read With Timestamp", nullptr},
    {0x80, "Tag Get Block Status ALL", nullptr},
    {0x81, "Tag Lock Blocks ALL", nullptr},
    {0x82, "Tag Read ID And Data ALL", nullptr},
    {0x84, "Tag Fill ALL", nullptr},
    {0x85, "Tag Read ALL", nullptr},
    {0x86, "Tag Write ALL", nullptr},
    {0x87, "Tag Inventory", nullptr},
    {0x88, "Tag Search", nullptr},
    {0x8D, "Multitag Continuous Read", nullptr},
    {0x8E, "Multitag Continuous Read ID and Data", "Multitag Continuous Read EPC and Data"},
    {0x8F, "Tag Left", nullptr},
    {0x90, "Tag Get Block Status By ID", nullptr},
    {0x91, "Tag Lock Blocks By ID", nullptr},
    {0x92, "Tag Write Timestamp", nullptr},
    {0x94, "Tag Fill By ID", "Tag Fill By EPC"},
    {0x95, "Tag Read Data By ID", "Tag Read Data By EPC"},
    {0x96, "Tag Write Data By ID", "Tag Write Data By EPC"},
    {0x97, "Tag Read TID By EPC", nullptr},
    {0x9D, "Tag Left", nullptr},
    {0x9F, "Extended Continuous Read", nullptr},
    {0xA0, "Download Software", nullptr},
    {0xA2, "Finalize Update", nullptr},
    {0xA4, "Load Mifare Key", nullptr},
    {0xA5, "Test Mifare Key", nullptr},
    {0xA6, "Read Flash", nullptr},
    {0xA7, "Set IP Address", nullptr},
    {0xA8, "Get IP Address", nullptr},
    {0xB0, "Tag Set EAS Bit", nullptr},
    {0xB1, "Tag Clear EAS Bit", nullptr},
    {0xB2, "Tag Lock EAS Bit", nullptr},
    {0xB3, "Tag EAS Alarm", nullptr},
    {0xB4, "Tag Set EAS Bit ALL", nullptr},
    {0xB5, "Tag Clear EAS Bit ALL", nullptr},
    {0xB6, "Tag Lock EAS Bit ALL", nullptr},
    {0xB7, "Tag EAS Alarm ALL", nullptr},
    {0xB8, "Tag Write AFI", nullptr},
    {0xB9, "Tag Lock AFI", nullptr},
    {0xBA, "Tag Write AFI ALL", nullptr},
    {0xBB, "Tag Lock AFI ALL", nullptr},
    {0xBC, "Tag Get Info By ID", nullptr},
    {0xBD, "Tag Get Info ALL", nullptr},
    {0xBE, "Tag Write DSFID", nullptr},
    {0xBF, "Tag Lock DSFID", nullptr},
    {0xC0, "Set UHF Config", nullptr},
    {0xC1, "Get UHF Config", nullptr},
    {0xC2, "Tag Read EPC", nullptr},
    {0xC3, "Tag Write EPC", nullptr},
    {0xC4, "EPC Inventory", nullptr},
    {0xD0, "Tag Increment Memory", nullptr},
    {0xD1, "Tag Decrement Memory", nullptr},
    {0xDC, "Save Register Value(s)", nullptr},
    {0xDD, "Restore Default Register Values", nullptr},
    {0xEE, "Custom String", nullptr},
    {0xF3, "Invalidate Software", nullptr},
    {0xF8, "Beep", nullptr},
};

// Codes ascend without repeats, but 0x74 and 0x75 share the text Response Length, so a message
// that must tell them apart needs the code as well. These rows have no second wording for a UHF
// reader.
constexpr ErrorName kErrorNames[] = {
    {0x04, "Fill"},
    {0x05, "Read"},
    {0x06, "Write"},
    {0x21, "General Syntax"},
    {0x23, "Invalid Tag Type"},
    {0x30, "Legacy Internal"},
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
    {0x67, "Tag Write"},
    {0x68, "Tag Write Verify"},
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
    {0xC0, "Invalid Parameter Combination"},
};

} // namespace

// For an unlisted opcode, name keeps whatever it held, so a caller that ignores the result should
// pass an empty string, as ProcessNextPacket does with the fresh commandName of its reply.
bool CZelProtocol::GetCommandName(u8 opcode, CString& name) {
    const CommandName* entry = FindByOpcode(kCommandNames, opcode);
    if (!entry) return false;
    // The wording is chosen at each call and not stored: 0x94 can read Tag Fill By ID or, for a
    // UHF reader, Tag Fill By EPC, since both builders send the same opcode.
    name = CommandWording(entry->name, entry->uhfName);
    return true;
}

// Takes an error code, not the opcode 0xFF that marks an error reply, and passes on the result of
// LookupErrorName unchanged.
bool CZelProtocol::GetErrorName(u8 code, CString& name) {
    return LookupErrorName(kErrorNames, code, name);
}
