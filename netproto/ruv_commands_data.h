#pragma once

// Shared by the network command builders only: the parameter bytes and data of a command being
// built, and the one way a builder hands them to the engine.

#include "netproto/ruv_protocol.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>

class CNode;

inline constexpr u32 kRuvTagIdSize = 8;
inline constexpr u32 kRuvEpcSize = 12;

// The data bytes of one command. Bytes beyond what one frame can carry are counted but not stored,
// so an oversized command is refused whole instead of being cut.
class RuvCommandData {
public:
    RuvCommandData() = default;
    RuvCommandData(const RuvCommandData&) = delete;
    RuvCommandData& operator=(const RuvCommandData&) = delete;
    ~RuvCommandData() { Wipe(); }

    void Put8(u32 value);
    // The low 16 bits, high byte first.
    void Put16(u32 value);
    // count bytes from source; zeros when source is null.
    void PutBytes(const u8* source, std::uint64_t count);
    void PutZeros(std::uint64_t count) { PutBytes(nullptr, count); }
    // The 8 ID bytes, or 8 zero bytes without an ID.
    void PutIdOrZeros(const u8* id) { PutBytes(id, kRuvTagIdSize); }

    std::uint64_t Size() const { return m_nSize; }
    bool Fits() const { return m_nSize <= RuvFrame::kMaxCommandData; }
    const u8* Bytes() const { return m_aBytes; }
    // Clears the stored bytes (sector keys must not linger in memory).
    void Wipe();

private:
    u8 m_aBytes[RuvFrame::kMaxCommandData] = {};
    std::uint64_t m_nSize = 0;
};

// P0..P5 of a command frame.
struct RuvParams {
    u8 bytes[6] = {};

    RuvParams& Set8(int index, u32 value) {
        bytes[index] = u8(value);
        return *this;
    }
    // The low 16 bits into P[index] (high byte) and P[index + 1].
    RuvParams& Set16(int index, u32 value) {
        bytes[index] = u8(value >> 8);
        bytes[index + 1] = u8(value);
        return *this;
    }
};

// How one command is sent, beyond the frame itself.
struct RuvSendOptions {
    std::optional<u32> timeoutMs; // the tag timeout that the frame carries: SendCommandWithTimeout
    std::optional<u8> waitMode;   // the connection's wait mode for this send; 2 afterwards
    std::optional<u8> recordNode; // the node record logged and sent for, when not the destination
};

// Builds the frame to destination, sets the parameter text and sends it as the options say. Sends
// nothing and returns false, with a Detail line, when the data do not fit one frame or the node
// record is not 1..32.
bool SendRuvCommand(CRuvProtocol& engine, u8 destination, u8 opcode, const RuvParams& params,
                    const RuvCommandData& data, const CString& paramText, const RuvSendOptions& options = {});
// A command of no parameter bytes, no data and an empty parameter text.
bool SendRuvCommandWithoutData(CRuvProtocol& engine, u8 destination, u8 opcode,
                               const RuvSendOptions& options = {});

// The direct frame of directOpcode and directData, inside a passthrough frame to node. The direct
// engine's transmit frame serves as scratch and is cleared after use.
bool SendPassthrough(CRuvProtocol& engine, u8 node, u8 directOpcode, const RuvCommandData& directData,
                     const CString& paramText, const RuvSendOptions& options = {});

// Whether commands to the current node travel as passthrough: a controller behind a gateway whose
// software is older than the version that knows their network form.
bool NeedsPassthrough(const CRuvProtocol& engine, u8 node);

// A node address that indexes a node record of a command (1..32); otherwise a Detail line.
bool IsValidCommandNode(CRuvProtocol& engine, u8 node);

// "%02X" per byte without separators; zeros for a null source.
CString RuvHexText(const u8* bytes, u32 count);

bool RuvIsOffline(const CRuvProtocol& engine);
// The device that owns the engine's connection, or null.
CDevice* RuvOwnDevice(const CRuvProtocol& engine);
