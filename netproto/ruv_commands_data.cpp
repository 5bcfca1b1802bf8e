/*
 * Collects command data, frames it and sends it through a gateway, either as a native command or
 * as a complete direct frame passed through. Builders fill a RuvCommandData and call
 * SendRuvCommand, which checks the node, builds the frame and sends it. SendPassthrough first
 * builds the inner frame in the connection's m_zel buffer and then goes the same way.
 * NeedsPassthrough tells which of the two a node requires.
 */
#include "netproto/ruv_commands_data.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/data_text.h"
#include "link/device.h"
#include "link/node.h"

#include <cstring>

namespace {

// Gateways before this software version know only the passthrough form of several tag commands.
constexpr const char* kNativeTagCommandsVersion = "v1.1H.7";

// P5 counts the inner frame of a passthrough in one byte.
constexpr u32 kMaxPassthroughFrame = 0xFF;

void LogTooLong(CRuvProtocol& engine, u8 node, std::uint64_t size) {
    engine.LogDetail(node, FormatText("Command data too long for one frame (%llu bytes)",
                                      static_cast<unsigned long long>(size)));
}

} // namespace

void RuvCommandData::Put8(u32 value) {
    // A byte past the end is dropped but still counted, so the size shows the overflow and the
    // send is refused instead of cut short.
    if (m_nSize < RuvFrame::kMaxCommandData) m_aBytes[m_nSize] = u8(value);
    ++m_nSize;
}

void RuvCommandData::Put16(u32 value) {
    Put8(value >> 8);
    Put8(value);
}

// Stores what fits but adds the full count to the size, as Put8 does. A null source writes zeros.
void RuvCommandData::PutBytes(const u8* source, std::uint64_t count) {
    std::uint64_t room = m_nSize < RuvFrame::kMaxCommandData ? RuvFrame::kMaxCommandData - m_nSize : 0;
    std::uint64_t stored = count < room ? count : room;
    if (stored) {
        if (source)
            std::memcpy(m_aBytes + m_nSize, source, stored);
        else
            std::memset(m_aBytes + m_nSize, 0, stored);
    }
    m_nSize += count;
}

void RuvCommandData::Wipe() {
    std::memset(m_aBytes, 0, sizeof m_aBytes);
    m_nSize = 0;
}

bool IsValidCommandNode(CRuvProtocol& engine, u8 node) {
    if (node >= 1 && node <= kGatewayNodeAddress) return true;
    // Logged under node 0, since the rejected address may have no record.
    engine.LogDetail(0, FormatText("Command not sent: node address %d out of range", node));
    return false;
}

bool SendRuvCommand(CRuvProtocol& engine, u8 destination, u8 opcode, const RuvParams& params,
                    const RuvCommandData& data, const CString& paramText, const RuvSendOptions& options) {
    // The record node, not the destination, is what gets checked, logged and waited on; they
    // differ only when the options say so.
    const u8 record = options.recordNode.value_or(destination);
    if (!IsValidCommandNode(engine, record)) return false;
    // Fits comes first, so the 64-bit size is not narrowed to u32 while it may be too large.
    if (!data.Fits() ||
        !engine.BuildFrame(destination, opcode, params.bytes, data.Bytes(), u32(data.Size()))) {
        LogTooLong(engine, record, data.Size());
        return false;
    }
    engine.m_strParamText = paramText;

    CDeviceConnection* connection = engine.m_pConnection;
    if (options.waitMode && connection) connection->m_nWaitMode = *options.waitMode;
    const bool result = options.timeoutMs ? engine.SendCommandWithTimeout(record, *options.timeoutMs)
                                          : engine.SendCommand(record);
    // The fixed default, not the mode found before: the switch is meant for this one send only.
    if (options.waitMode && connection) connection->m_nWaitMode = WAIT_RESPONSE;
    return result;
}

bool SendRuvCommandWithoutData(CRuvProtocol& engine, u8 destination, u8 opcode,
                               const RuvSendOptions& options) {
    RuvCommandData data;
    return SendRuvCommand(engine, destination, opcode, RuvParams{}, data, CString(), options);
}

bool SendPassthrough(CRuvProtocol& engine, u8 node, u8 directOpcode, const RuvCommandData& directData,
                     const CString& paramText, const RuvSendOptions& options) {
    if (!IsValidCommandNode(engine, node)) return false;
    // The inner frame's own bytes count too, so the data may hold at most 255 - kOverhead bytes.
    const std::uint64_t innerSize = directData.Size() + ZelFrame::kOverhead;
    if (!engine.m_pConnection || !directData.Fits() || innerSize > kMaxPassthroughFrame) {
        LogTooLong(engine, node, innerSize);
        return false;
    }
    CZelProtocol& zel = engine.m_pConnection->m_zel;
    if (!zel.BuildFrame(directOpcode, directData.Bytes(), u32(directData.Size()))) {
        LogTooLong(engine, node, innerSize);
        return false;
    }
    RuvCommandData inner;
    inner.PutBytes(zel.m_aTxFrame, innerSize);
    // Clears the direct buffer only after the copy, so the command's data does not linger there.
    std::memset(zel.m_aTxFrame, 0, innerSize);
    return SendRuvCommand(engine, node, RuvFrame::kPassthroughOpcode, RuvParams{}.Set8(5, u32(innerSize)),
                          inner, paramText, options);
}

bool NeedsPassthrough(const CRuvProtocol& engine, u8 node) {
    // The current node, when set, takes precedence over the record of the given address.
    const CNode& current = g_pCurrentNode ? *g_pCurrentNode : engine.Record(node);
    if (current.m_nKind != kNodeKindBehindGateway) return false;
    const CDevice* device = g_pCurrentDevice ? g_pCurrentDevice : RuvOwnDevice(engine);
    // A gateway whose version was never read holds an empty text, which is older than any version.
    return !device || !device->m_aNodes[kGatewayNodeAddress].IsVersionAtLeast(kNativeTagCommandsVersion);
}

CString RuvHexText(const u8* bytes, u32 count) {
    return FormatHexId(PacketData(bytes, bytes ? count : 0), 0, count);
}

bool RuvIsOffline(const CRuvProtocol& engine) {
    // Having no connection does not count as offline.
    return engine.m_pConnection && engine.m_pConnection->m_bOffline;
}

CDevice* RuvOwnDevice(const CRuvProtocol& engine) {
    return engine.m_pConnection ? engine.m_pConnection->m_pDevice : nullptr;
}
