// Network builders of the commands that a gateway or hub executes itself: settings, hub I/O, its
// own software and configuration image, and the subnet management commands. All go to node 32.
// The read commands that fill placeholders while offline are in ruv_commands_offline.cpp.

#include "netproto/ruv_commands_data.h"

#include "link/app_state.h"
#include "link/connection.h"
#include "link/controller_records.h"
#include "platform/ctime.h"

#include <cstring>
#include <iterator>

namespace {

constexpr u8 kGateway = RuvFrame::kGatewayNode;
constexpr u32 kSegmentSize = 128;
constexpr u32 kMaxNameLength = 255;  // P5 counts the characters in one byte
constexpr u8 kDefaultSetting = 0xFF; // the gateway's own default for a DeviceNet setting
constexpr u8 kMaxDevicenetBaudIndex = 2;
constexpr u8 kMaxDevicenetMacId = 63;

constexpr int kDevicenetBaudRates[] = {125000, 250000, 500000};

bool SendToGateway(CRuvProtocol& engine, u8 opcode, const RuvParams& params, const CString& paramText,
                   const RuvSendOptions& options = {}) {
    RuvCommandData data;
    return SendRuvCommand(engine, kGateway, opcode, params, data, paramText, options);
}

bool SendSegment(CRuvProtocol& engine, u8 opcode, u16 number, const u8* segment, const CString& paramText) {
    RuvCommandData data;
    data.PutBytes(segment, kSegmentSize);
    return SendRuvCommand(engine, kGateway, opcode, RuvParams{}.Set16(0, number).Set8(5, kSegmentSize), data,
                          paramText);
}

} // namespace

bool CRuvProtocol::GetHubInputs() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x1A);
}
bool CRuvProtocol::GetHubOutputs() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x1B);
}
bool CRuvProtocol::InitializeAllControllers() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x62);
}
bool CRuvProtocol::DeleteAllControllerMacros() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x63);
}
bool CRuvProtocol::StartSubnet() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x70);
}
bool CRuvProtocol::FinalizeUpdate() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x75);
}
bool CRuvProtocol::EndDownloadMode() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x77);
}
bool CRuvProtocol::ClearPendingResponses() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x79);
}
bool CRuvProtocol::StartConfigurationDownload() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x80);
}
bool CRuvProtocol::FinalizeConfiguration() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x82);
}
// Its reply ends the serial connection.
bool CRuvProtocol::StartHostBus() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x85);
}

// Sent without a wait: the dispatcher asks for the gateway's settings when the reply comes.
bool CRuvProtocol::Initialize() {
    return SendRuvCommandWithoutData(*this, kGateway, 0x60, {.waitMode = WAIT_NONE});
}

bool CRuvProtocol::SetName(const CString& name) {
    const u32 length = u32(name.GetLength());
    if (length > kMaxNameLength) {
        LogDetail(kGateway, FormatText("Command not sent: name too long (%u characters)", length));
        return false;
    }
    RuvCommandData data;
    data.PutBytes(reinterpret_cast<const u8*>(name.GetString()), length);
    return SendRuvCommand(*this, kGateway, 0x21, RuvParams{}.Set8(5, length), data,
                          FormatText("(Name=\"%s\")", name.GetString()));
}

bool CRuvProtocol::SetNotificationsSettings(u16 mask) {
    RuvCommandData data;
    data.Put16(mask);
    return SendRuvCommand(*this, kGateway, 0x24, RuvParams{}.Set8(5, 2), data,
                          FormatText("(Mask=%02X)", mask));
}

bool CRuvProtocol::SetTime(const CTime& time) {
    RuvCommandData data;
    data.Put16(u32(time.GetYear()));
    data.Put8(u32(time.GetMonth()));
    data.Put8(u32(time.GetDay()));
    data.Put8(u32(time.GetHour()));
    data.Put8(u32(time.GetMinute()));
    data.Put8(u32(time.GetSecond()));
    return SendRuvCommand(*this, kGateway, 0x26, RuvParams{}.Set8(5, 7), data, CString());
}

// Only the low bytes of the sizes travel; the text shows what the caller asked for.
bool CRuvProtocol::SetProfibusInfo(u8 address, u16 inputSize, u16 outputSize) {
    return SendToGateway(
        *this, 0x28, RuvParams{}.Set8(0, address).Set8(1, inputSize).Set8(2, outputSize),
        FormatText("(ID=%d, Input Size=%d, Output Size=%d)", address, inputSize, outputSize));
}

bool CRuvProtocol::SetHubOutputs(u16 mask, u16 values) {
    RuvCommandData data;
    data.Put16(mask);
    data.Put16(values);
    return SendRuvCommand(*this, kGateway, 0x2A, RuvParams{}.Set8(5, 4), data,
                          FormatText("(Mask=%02X, Values=%02X}", mask, values));
}

bool CRuvProtocol::SetSubnetBaudRate(u8 code) {
    CString text = code < std::size(kBaudRates) ? FormatText("(Baud=%d)", int(kBaudRates[code]))
                                                : FormatText("(Baud Code=%d)", code);
    return SendToGateway(*this, 0x2C, RuvParams{}.Set8(0, code), text);
}

bool CRuvProtocol::SetSerialBaudRate(u8 index) {
    CString text = index < std::size(kBaudRates) ? FormatText("(Baud=%d)", int(kBaudRates[index]))
                                                 : FormatText("(Baud Index=%d)", index);
    return SendToGateway(*this, 0x2E, RuvParams{}.Set8(0, index), text);
}

bool CRuvProtocol::SetDevicenetInfo(u8 baudIndex, u8 macId) {
    const bool defaultBaud = baudIndex > kMaxDevicenetBaudIndex;
    const bool defaultMacId = macId > kMaxDevicenetMacId;
    CString macText = defaultMacId ? CString("Default") : FormatText("%d", macId);
    CString baudText = defaultBaud ? CString("Default") : FormatText("%d", kDevicenetBaudRates[baudIndex]);
    return SendToGateway(*this, 0x2F,
                         RuvParams{}
                             .Set8(0, defaultBaud ? kDefaultSetting : baudIndex)
                             .Set8(1, defaultMacId ? kDefaultSetting : macId),
                         FormatText("(ID=%s, Baud=%s)", macText.GetString(), baudText.GetString()));
}

// Logged for the record of the moved controller, although the frame goes to the gateway.
bool CRuvProtocol::MoveController(u8 from, u8 to) {
    return SendToGateway(*this, 0x71, RuvParams{}.Set8(1, from).Set8(3, to),
                         FormatText("(From=ID%d to ID%d)", from, to),
                         {.waitMode = WAIT_NONE, .recordNode = from});
}

bool CRuvProtocol::StartDownload(u16 first, u16 second) {
    return SendToGateway(*this, 0x73, RuvParams{}.Set16(0, first).Set16(2, second), CString());
}

bool CRuvProtocol::DownloadSoftwareSegment(u16 segment, const u8* data) {
    return SendSegment(*this, 0x74, segment, data, FormatText("(Segment=%d)", segment));
}

bool CRuvProtocol::BeginDownloadMode(u8 node) {
    return SendToGateway(*this, 0x76, RuvParams{}.Set8(1, node), FormatText("(Node=%d)", node));
}

bool CRuvProtocol::SetInactiveIdScanningMode(u8 enable) {
    return SendToGateway(*this, 0x7B, RuvParams{}.Set8(0, enable ? 1 : 0), enable ? "(Enable)" : "(Disable)");
}

bool CRuvProtocol::DownloadConfigurationSegment(u16 block, const u8* data) {
    return SendSegment(*this, 0x81, block, data, FormatText("(Block=%d)", block));
}

// The reply is stored only when it carries this block; until then the buffer holds no segment, so
// a save never writes the bytes of an earlier one.
bool CRuvProtocol::GetConfigurationSegment(u16 block) {
    m_nConfigBlockRequested = block;
    m_bConfigBlockPending = 1;
    std::memset(App().m_ConfigBlock, 0, sizeof App().m_ConfigBlock);
    App().m_bConfigBlockReceived = 0;
    return SendToGateway(*this, 0x83, RuvParams{}.Set16(0, block), FormatText("(Block=%d)", block));
}
