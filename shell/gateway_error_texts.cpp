#include "shell/gateway_error_texts.h"

#include <array>

namespace {

constexpr u8 kFirstFixedCode = 0x80;

// Codes 0x80..0x95 in order. Two texts stand twice, as the gateways report them.
constexpr std::array<const char*, 0x16> kFixedTexts = {
    "Unknown Error",                     // 0x80
    "Improperly Formatted Command",      // 0x81
    "Protocol Mismatch",                 // 0x82
    "Invalid Opcode in Command",         // 0x83
    "Invalid Parameter in Command",      // 0x84
    "Invalid Controller ID in Command",  // 0x85
    "Inactive Controller ID in Command", // 0x86
    "Subnet Select Failure",             // 0x87
    "Subnet ACK Failure",                // 0x88
    "Subnet Packet Malformed",           // 0x89
    "Subnet Timeout",                    // 0x8A
    "Invalid Subnet Response Checksum",  // 0x8B
    "Subnet Device Conflict Detected",   // 0x8C
    "Buffer Overflow",                   // 0x8D
    "Unknown Error",                     // 0x8E
    "Protocol Mismatch",                 // 0x8F
    "Internal Update Error",             // 0x90
    "Internal Update CRC Error",         // 0x91
    "Quadrel mode Disabled",             // 0x92
    "Node ID Mismatch in Command",       // 0x93
    "CRC Error",                         // 0x94
    "Protocol Error",                    // 0x95
};

} // namespace

CString GatewayErrorText(u8 code) {
    if (code == 0) return "No Error";
    if (code >= kFirstFixedCode && code - kFirstFixedCode < int(kFixedTexts.size()))
        return kFixedTexts[code - kFirstFixedCode];
    return {};
}
