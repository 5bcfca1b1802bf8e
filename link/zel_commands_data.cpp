/*
 * Collects the data bytes of one command and passes them to the engine as a frame. Builders append
 * values, and the running size counts even bytes that were not stored, so SendZelCommand can
 * detect an oversized command and refuse it before sending. The remaining helpers format hex text
 * and find the node record that offline placeholders go into.
 */
#include "link/zel_commands_data.h"

#include "link/connection.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/node.h"

#include <cstring>

void ZelCommandData::Put8(u32 value) {
    if (m_nSize < ZelFrame::kMaxDataCount) m_aBytes[m_nSize] = u8(value);
    ++m_nSize;
}

// Put8 keeps the low byte of its argument, so 0x1234 is stored as 12 34.
void ZelCommandData::Put16(u32 value) {
    Put8(value >> 8);
    Put8(value);
}

void ZelCommandData::PutBytes(const u8* source, std::uint64_t count) {
    // Data that cannot fit are only counted: the command is refused whole, so the source is not read.
    std::uint64_t room = m_nSize < ZelFrame::kMaxDataCount ? ZelFrame::kMaxDataCount - m_nSize : 0;
    // It stores all or nothing: with 3 bytes of room, a count of 5 copies none but still raises
    // the size by 5, which makes Fits false.
    if (count && count <= room) {
        if (source)
            std::memcpy(m_aBytes + m_nSize, source, count);
        else
            std::memset(m_aBytes + m_nSize, 0, count);
    }
    m_nSize += count;
}

void ZelCommandData::PutZeros(std::uint64_t count) {
    PutBytes(nullptr, count);
}

// Takes nine bytes with or without an ID, so the fields after it keep their positions.
void ZelCommandData::PutOptionalId(const u8* id) {
    Put8(id ? 1 : 0);
    PutBytes(id, kTagIdSize);
}

void ZelCommandData::Wipe() {
    std::memset(m_aBytes, 0, sizeof m_aBytes);
    m_nSize = 0;
}

bool SendZelCommand(CZelProtocol& engine, u8 opcode, const ZelCommandData& data, const CString& paramText,
                    std::optional<u32> tagTimeoutMs) {
    // Fits is tested first, so BuildFrame never sees a size larger than the stored array. The
    // parameter text is set only after a successful build.
    if (!data.Fits() || !engine.BuildFrame(opcode, data.Bytes(), u32(data.Size()))) {
        engine.LogDetail(FormatText("Command data too long for one frame (%llu bytes)",
                                    static_cast<unsigned long long>(data.Size())));
        return false;
    }
    engine.m_strParamText = paramText;
    // The test is for presence, not value: a given timeout of 0 still goes to
    // SendCommandWithTimeout.
    return tagTimeoutMs ? engine.SendCommandWithTimeout(*tagTimeoutMs) : engine.SendCommand();
}

bool SendZelCommandWithoutData(CZelProtocol& engine, u8 opcode) {
    ZelCommandData data;
    return SendZelCommand(engine, opcode, data, CString());
}

CString ZelHexText(const u8* bytes, u32 count) {
    return FormatHexId(PacketData(bytes, bytes ? count : 0), 0, count);
}

CNode& ZelAddressedRecord(const CZelProtocol& engine, u8 node) {
    CDevice* device = engine.m_pConnection ? engine.m_pConnection->m_pDevice : nullptr;
    // Without a device, or with a node outside the array, the engine's own record stands in, so
    // callers get a usable reference.
    if (!device || node >= kNodesPerDevice) return engine.Record();
    return device->m_aNodes[node];
}

bool ZelIsOffline(const CZelProtocol& engine) {
    return engine.m_pConnection && engine.m_pConnection->m_bOffline;
}
