// Network builders that carry a direct frame inside a passthrough: the tag commands whose network
// form an older gateway does not know (they choose their form by the gateway's version, anew for
// every command), and the commands that exist only in the direct protocol. The parameter text is
// the same in both forms.

#include "netproto/ruv_commands_data.h"

#include "link/app_state.h"

#include <cstring>
#include <optional>

namespace {

constexpr u32 kSectorKeySize = 6;

// Where the native form of a command by optional tag ID marks the ID.
enum class IdMarker {
    FlagInP2,       // P2 = 1 with an ID, 0 without
    EightInP5,      // P5 = 8 always
    EightInP5WithId // P5 = 8 with an ID, 0 without
};

CString OptionalIdText(const u8* id, const CString& fields) {
    return id ? "(ID=" + RuvHexText(id, kRuvTagIdSize) + ", " + fields : "(" + fields;
}

// Native: P0-P1 timeout and the ID marker, data the ID or zeros and the extra byte. Direct: timeout,
// ID flag, ID or zeros and the extra byte.
bool SendByOptionalId(CRuvProtocol& engine, u8 node, u8 opcode, const u8* id, u16 timeoutMs, IdMarker marker,
                      std::optional<u8> extra, const CString& text) {
    RuvCommandData data;
    if (NeedsPassthrough(engine, node)) {
        data.Put16(timeoutMs);
        data.Put8(id ? 1 : 0);
        data.PutIdOrZeros(id);
        if (extra) data.Put8(*extra);
        return SendPassthrough(engine, node, opcode, data, text);
    }
    RuvParams params;
    params.Set16(0, timeoutMs);
    switch (marker) {
    case IdMarker::FlagInP2: params.Set8(2, id ? 1 : 0); break;
    case IdMarker::EightInP5: params.Set8(5, kRuvTagIdSize); break;
    case IdMarker::EightInP5WithId: params.Set8(5, id ? kRuvTagIdSize : 0); break;
    }
    data.PutIdOrZeros(id);
    if (extra) data.Put8(*extra);
    return SendRuvCommand(engine, node, opcode, params, data, text, {.timeoutMs = timeoutMs});
}

bool SendByOptionalIdTimeoutOnly(CRuvProtocol& engine, u8 node, u8 opcode, const u8* id, u16 timeoutMs,
                                 IdMarker marker) {
    return SendByOptionalId(engine, node, opcode, id, timeoutMs, marker, std::nullopt,
                            OptionalIdText(id, FormatText("Timeout=%d)", timeoutMs)));
}

// Native: P0-P1 timeout, P2 AFI, P3 mode, P4 limit and P5 the extra byte. Direct: AFI, mode, limit,
// timeout and the extra byte. The passthrough always uses the plain send.
bool SendBySelection(CRuvProtocol& engine, u8 node, u8 opcode, u8 afi, u8 mode, u8 limit, u16 timeoutMs,
                     std::optional<u8> extra, bool nativeTimed, const CString& text) {
    RuvCommandData data;
    if (NeedsPassthrough(engine, node)) {
        data.Put8(afi);
        data.Put8(mode);
        data.Put8(limit);
        data.Put16(timeoutMs);
        if (extra) data.Put8(*extra);
        return SendPassthrough(engine, node, opcode, data, text);
    }
    RuvParams params;
    params.Set16(0, timeoutMs).Set8(2, afi).Set8(3, mode).Set8(4, limit);
    if (extra) params.Set8(5, *extra);
    RuvSendOptions options;
    if (nativeTimed) options.timeoutMs = timeoutMs;
    return SendRuvCommand(engine, node, opcode, params, data, text, options);
}

CString SelectionTimeoutText(u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    return FormatText("(AFI=%d, Anticollision Mode=%d, Taglimit=%d, Timeout=%d)", afi, mode, limit,
                      timeoutMs);
}

// A sector key travels once; the engine's transmit frame forgets it as soon as it has gone out.
// From the first key command on, the log shows no raw bytes for the rest of the run.
bool SendSectorKeyCommand(CRuvProtocol& engine, u8 node, u8 directOpcode, const RuvCommandData& data,
                          u8 sector) {
    CString text = FormatText("(Sector=%d)", sector);
    App().m_bHideRawBytes = 1;
    const bool result = SendPassthrough(engine, node, directOpcode, data, text);
    std::memset(engine.m_aTxFrame, 0, sizeof engine.m_aTxFrame);
    return result;
}

} // namespace

bool CRuvProtocol::TagFillDataById(u8 node, const u8* id, u16 start, u16 length, u16 timeoutMs, u8 fill) {
    CString text =
        "(ID=" + RuvHexText(id, kRuvTagIdSize) +
        FormatText(", Start=%d, Length=%d, Timeout=%d, Data=%02X)", start, length, timeoutMs, fill);
    RuvCommandData data;
    data.PutZeros(2);
    if (NeedsPassthrough(*this, node)) {
        data.Put16(start);
        data.Put16(length);
        data.Put16(timeoutMs);
        data.PutBytes(id, kRuvTagIdSize);
        data.Put8(fill);
        return SendPassthrough(*this, node, 0x94, data, text);
    }
    data.PutBytes(id, kRuvTagIdSize);
    data.Put8(fill);
    return SendRuvCommand(*this, node, 0xA4, RuvParams{}.Set16(0, timeoutMs).Set16(2, start).Set16(4, length),
                          data, text, {.timeoutMs = timeoutMs});
}

bool CRuvProtocol::TagGetInfoById(u8 node, const u8* id, u16 timeoutMs) {
    return SendByOptionalIdTimeoutOnly(*this, node, 0xBC, id, timeoutMs, IdMarker::FlagInP2);
}

bool CRuvProtocol::TagWriteAfi(u8 node, const u8* id, u16 timeoutMs, u8 newAfi) {
    return SendByOptionalId(*this, node, 0xB8, id, timeoutMs, IdMarker::FlagInP2, newAfi,
                            OptionalIdText(id, FormatText("New AFI=%d, Timeout=%d)", newAfi, timeoutMs)));
}

bool CRuvProtocol::TagLockAfi(u8 node, const u8* id, u16 timeoutMs) {
    return SendByOptionalIdTimeoutOnly(*this, node, 0xB9, id, timeoutMs, IdMarker::FlagInP2);
}

bool CRuvProtocol::TagSetEasBit(u8 node, const u8* id, u16 timeoutMs, u8 set) {
    return SendByOptionalIdTimeoutOnly(*this, node, set ? 0xB0 : 0xB1, id, timeoutMs, IdMarker::EightInP5);
}

bool CRuvProtocol::TagLockEasBit(u8 node, const u8* id, u16 timeoutMs) {
    return SendByOptionalIdTimeoutOnly(*this, node, 0xB2, id, timeoutMs, IdMarker::EightInP5WithId);
}

bool CRuvProtocol::TagEasAlarm(u8 node, const u8* id, u16 timeoutMs) {
    return SendByOptionalIdTimeoutOnly(*this, node, 0xB3, id, timeoutMs, IdMarker::EightInP5WithId);
}

// The AFI selects the tags but is not shown.
bool CRuvProtocol::TagGetInfoAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    return SendBySelection(
        *this, node, 0xBD, afi, mode, limit, timeoutMs, std::nullopt, true,
        FormatText("(Anticollision Mode=%d, Taglimit=%d, Timeout=%d)", mode, limit, timeoutMs));
}

bool CRuvProtocol::TagWriteAfiAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs, u8 newAfi) {
    return SendBySelection(*this, node, 0xBA, afi, mode, limit, timeoutMs, newAfi, true,
                           FormatText("(Anticollision Mode=%d, Taglimit=%d, Timeout=%d, New AFI=%d)", mode,
                                      limit, timeoutMs, newAfi));
}

bool CRuvProtocol::TagLockAfiAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    return SendBySelection(
        *this, node, 0xBB, afi, mode, limit, timeoutMs, std::nullopt, true,
        FormatText("(Anticollision Mode=%d, Taglimit=%d,Timeout=%d)", mode, limit, timeoutMs));
}

bool CRuvProtocol::TagSetEasBitAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs, u8 set) {
    return SendBySelection(*this, node, set ? 0xB4 : 0xB5, afi, mode, limit, timeoutMs, std::nullopt, true,
                           SelectionTimeoutText(afi, mode, limit, timeoutMs));
}

bool CRuvProtocol::TagLockEasBitAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    return SendBySelection(*this, node, 0xB6, afi, mode, limit, timeoutMs, std::nullopt, true,
                           SelectionTimeoutText(afi, mode, limit, timeoutMs));
}

bool CRuvProtocol::TagEasAlarmAll(u8 node, u8 afi, u8 mode, u8 limit, u16 timeoutMs) {
    return SendBySelection(*this, node, 0xB7, afi, mode, limit, timeoutMs, std::nullopt, false,
                           SelectionTimeoutText(afi, mode, limit, timeoutMs));
}

bool CRuvProtocol::TagFillAll(u8 node, u8 afi, u8 mode, u8 limit, u16 start, u16 length, u16 timeoutMs,
                              u8 fill) {
    CString text = FormatText("(AFI=%d, Anticollision Mode=%d, Taglimit=%d, Start=%d, Length=%d, Timeout=%d, "
                              "Data=%02X)",
                              afi, mode, limit, start, length, timeoutMs, fill);
    RuvCommandData data;
    data.Put8(afi);
    data.Put8(mode);
    data.Put8(limit);
    if (NeedsPassthrough(*this, node)) {
        data.Put16(start);
        data.Put16(length);
        data.Put16(timeoutMs);
        data.Put8(fill);
        return SendPassthrough(*this, node, 0x84, data, text, {.timeoutMs = timeoutMs});
    }
    data.Put8(fill);
    return SendRuvCommand(*this, node, 0x94, RuvParams{}.Set16(0, timeoutMs).Set16(2, start).Set16(4, length),
                          data, text, {.timeoutMs = timeoutMs});
}

// Stopped by an extra byte of 0 in the ID form, by a length of 0 otherwise.
bool CRuvProtocol::MultitagContinuousReadData(u8 node, u8 afi, u8 mode, u16 start, u16 length, u8 delay,
                                              u8 withId, u8 extra) {
    const bool stop = withId ? extra == 0 : length == 0;
    CString text = stop ? CString("(STOP)")
                        : FormatText("(AFI=%d, Anticollision Mode=%d, Start=%d, Length=%d, Delay=%d)", afi,
                                     mode, start, length, delay);
    RuvCommandData data;
    data.Put8(afi);
    data.Put8(mode);
    if (NeedsPassthrough(*this, node)) {
        data.Put16(start);
        data.Put16(length);
        data.Put8(delay);
        if (withId) data.Put8(extra);
        return SendPassthrough(*this, node, withId ? 0x8E : 0x8D, data, text);
    }
    return SendRuvCommand(
        *this, node, withId ? 0x9E : 0x9D,
        RuvParams{}.Set8(0, withId ? extra : 0).Set8(1, delay).Set16(2, start).Set16(4, length), data, text);
}

bool CRuvProtocol::LoadMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 currentKeyType, const u8* currentKey,
                                 u8 newKeyType, const u8* newKey) {
    RuvCommandData data;
    data.Put8(sector);
    data.Put16(timeoutMs);
    data.Put8(currentKeyType);
    data.Put8(newKeyType);
    data.PutBytes(currentKey, kSectorKeySize);
    data.PutBytes(newKey, kSectorKeySize);
    return SendSectorKeyCommand(*this, node, 0xA4, data, sector);
}

bool CRuvProtocol::TestMifareKey(u8 node, u8 sector, u16 timeoutMs, u8 keyType, const u8* key) {
    RuvCommandData data;
    data.Put8(sector);
    data.Put16(timeoutMs);
    data.Put8(keyType);
    data.PutBytes(key, kSectorKeySize);
    return SendSectorKeyCommand(*this, node, 0xA5, data, sector);
}

bool CRuvProtocol::ReadFlash(u8 node, u16 address, u16 length) {
    RuvCommandData data;
    data.Put16(address);
    data.Put16(length);
    return SendPassthrough(*this, node, 0xA6, data, FormatText("(Address=%d, Length=%d)", address, length));
}

bool CRuvProtocol::GetIpAddress(u8 node, u8 value) {
    RuvCommandData data;
    data.Put8(value);
    return SendPassthrough(*this, node, 0xA8, data, FormatText("(Value=%02X)", value));
}

bool CRuvProtocol::ResetTagCounter(u8 node) {
    RuvCommandData data;
    return SendPassthrough(*this, node, 0x5F, data, CString());
}
