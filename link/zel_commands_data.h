#pragma once

// Shared by the direct command builders only: the data area of a command being built, and the
// one way a builder hands it to the engine.

#include "link/controller_records.h"
#include "link/zel_protocol.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <cstdint>
#include <optional>

class CNode;

// The data bytes of one command. Bytes beyond what one frame can carry are counted but not
// stored, so an oversized command is refused whole instead of being cut.
class ZelCommandData {
public:
    ZelCommandData() = default;
    ZelCommandData(const ZelCommandData&) = delete;
    ZelCommandData& operator=(const ZelCommandData&) = delete;
    ~ZelCommandData() { Wipe(); }

    void Put8(u32 value);
    // The low 16 bits, high byte first.
    void Put16(u32 value);
    // count bytes from source; zeros when source is null.
    void PutBytes(const u8* source, std::uint64_t count);
    void PutZeros(std::uint64_t count);
    // A tag ID flag (1 with an ID, 0 without), then the 8 ID bytes or 8 zero bytes.
    void PutOptionalId(const u8* id);

    std::uint64_t Size() const { return m_nSize; }
    bool Fits() const { return m_nSize <= ZelFrame::kMaxDataCount; }
    const u8* Bytes() const { return m_aBytes; }
    // Clears the stored bytes (sector keys must not linger in memory).
    void Wipe();

private:
    u8 m_aBytes[ZelFrame::kMaxDataCount] = {};
    std::uint64_t m_nSize = 0;
};

// Builds the frame, sets the parameter text and sends it: with the tag timeout when one is given,
// else with the connection's own timeout. Data that do not fit one frame send nothing: a Detail
// line says so and the result is false.
bool SendZelCommand(CZelProtocol& engine, u8 opcode, const ZelCommandData& data, const CString& paramText,
                    std::optional<u32> tagTimeoutMs = std::nullopt);
// A command of no data bytes and an empty parameter text.
bool SendZelCommandWithoutData(CZelProtocol& engine, u8 opcode);

// "%02X" per byte without separators; zeros for a null source.
CString ZelHexText(const u8* bytes, u32 count);

// The record that the simulated placeholders of a builder fill: the addressed node of the engine's
// device, record 1 for an address beyond the records.
CNode& ZelAddressedRecord(const CZelProtocol& engine, u8 node);
bool ZelIsOffline(const CZelProtocol& engine);

inline constexpr u32 kTagIdSize = 8;
inline constexpr u32 kEpcSize = 12;
