// Direct builders of the controller's settings: outputs and clock, fieldbus and network settings,
// the UHF radio, the reader chip's registers and the Bluetooth module.

#include "link/zel_commands_data.h"

namespace {

// Builds the commands that change or query controller settings, from the clock and fieldbus
// parameters to network, radio, register and Bluetooth values. Each builder writes its arguments
// into a local ZelCommandData in the order the frame carries them, which is not always the
// parameter order, and SendZelCommand frames and sends the result. No tag timeout is passed, so
// the connection's own timeout applies. Out-of-range input is replaced only for the DeviceNet
// settings.
constexpr u8 kDevicenetMaxMacId = 63;
constexpr u8 kDevicenetMaxBaudIndex = 2;
// Sent in place of a MAC ID above 63 or a baud index above 2; each field falls back on its own.
constexpr u8 kDevicenetDefault = 0xFF;
// Indexed by the baud index, so the number of entries must stay kDevicenetMaxBaudIndex + 1.
constexpr u32 kDevicenetBauds[] = {125000, 250000, 500000};
constexpr u32 kStationNameSize = 32;
constexpr u32 kMacSize = 6;

CString MacText(const u8* mac) {
    // GetString supplies the character pointer that %s reads; the temporary string lives until
    // FormatText has returned.
    return FormatText("(Mac Address=%s)", ZelHexText(mac, kMacSize).GetString());
}

// A null address is sent as six zero bytes and the text shows zeros too, so log and frame agree.
bool SendMac(CZelProtocol& engine, u8 opcode, const u8* mac) {
    ZelCommandData data;
    data.PutBytes(mac, kMacSize);
    return SendZelCommand(engine, opcode, data, MacText(mac));
}

} // namespace

bool CZelProtocol::SetControllerOutputs(u8, u16 mask, u16 values) {
    ZelCommandData data;
    data.Put8(mask);
    data.Put8(values);
    return SendZelCommand(*this, 0x10, data, FormatText("(Mask=%04X, Values=%04X)", mask, values));
}

bool CZelProtocol::SetControllerTime(u8, u16 year, u8 month, u8 day, u8 hour, u8 minute, u8 second) {
    ZelCommandData data;
    // The year takes two bytes, high byte first, and the other fields one each: 2024 starts the
    // data with 07 E8. Nothing here checks the ranges.
    data.Put16(year);
    data.Put8(month);
    data.Put8(day);
    data.Put8(hour);
    data.Put8(minute);
    data.Put8(second);
    return SendZelCommand(*this, 0x51, data, CString());
}

bool CZelProtocol::SetControllerDevicenetInfo(u8, u8 baudIndex, u8 macId) {
    bool defaultId = macId > kDevicenetMaxMacId;
    bool defaultBaud = baudIndex > kDevicenetMaxBaudIndex;
    ZelCommandData data;
    data.Put8(defaultId ? kDevicenetDefault : macId);
    data.Put8(defaultBaud ? kDevicenetDefault : baudIndex);
    CString idText = defaultId ? CString("Default") : FormatText("%d", macId);
    // The table is read only when the index is 0 to 2. Index 1 with MAC ID 64 sends FF 01 and logs
    // "ID=Default, Baud=250000".
    CString baudText = defaultBaud ? CString("Default") : FormatText("%d", int(kDevicenetBauds[baudIndex]));
    return SendZelCommand(*this, 0x5A, data,
                          FormatText("(ID=%s, Baud=%s)", idText.GetString(), baudText.GetString()));
}

bool CZelProtocol::SetControllerProfibusInfo(u8, u8 address, u16 inputSize, u16 outputSize) {
    ZelCommandData data;
    data.Put8(address);
    data.Put8(inputSize);
    data.Put8(outputSize);
    return SendZelCommand(
        *this, 0x5C, data,
        FormatText("(ID=%d, Input Size=%d, Output Size=%d)", address, inputSize, outputSize));
}

// Sends 50 data bytes: 6 for sizes and codes, 12 for the three addresses and 32 for the name. Each
// pointer must refer to that full number of readable bytes or be null, which sends zeros; a
// shorter station name has to be padded by the caller.
bool CZelProtocol::SetProfinetInfo(u16 inputSize, u16 outputSize, u8 moduleSizeCode, const u8* ipAddress,
                                   const u8* subnetMask, const u8* gateway, const u8* stationName,
                                   u8 ipAddressing) {
    ZelCommandData data;
    data.Put16(inputSize);
    data.Put16(outputSize);
    data.Put8(moduleSizeCode);
    // Comes before the addresses on the wire although it is the last parameter.
    data.Put8(ipAddressing);
    data.PutBytes(ipAddress, 4);
    data.PutBytes(subnetMask, 4);
    data.PutBytes(gateway, 4);
    data.PutBytes(stationName, kStationNameSize);
    return SendZelCommand(*this, 0x6F, data,
                          FormatText("(Input Size=%d, Output Size=%d)", inputSize, outputSize));
}

bool CZelProtocol::SetIpAddress(u8, u8 ip0, u8 ip1, u8 ip2, u8 ip3, u8 mask0, u8 mask1, u8 mask2, u8 mask3) {
    ZelCommandData data;
    // The list order is the wire order, the four address bytes and then the four mask bytes.
    for (u8 byte : {ip0, ip1, ip2, ip3, mask0, mask1, mask2, mask3})
        data.Put8(byte);
    return SendZelCommand(*this, 0xA7, data,
                          FormatText("(IP:=%d:%d:%d:%d, Subnet Mask=%d:%d:%d:%d)", ip0, ip1, ip2, ip3, mask0,
                                     mask1, mask2, mask3));
}

bool CZelProtocol::GetIpAddress(u8, u8 value) {
    ZelCommandData data;
    data.Put8(value);
    return SendZelCommand(*this, 0xA8, data, FormatText("(Value=%0x)", value));
}

bool CZelProtocol::SetUhfConfiguration(u8, const UhfConfigBlock& uhf) {
    u8 wire[kUhfConfigWireSize];
    EncodeUhfConfig(uhf, wire);
    ZelCommandData data;
    data.PutBytes(wire, sizeof wire);
    return SendZelCommand(*this, 0xC0, data, CString());
}

bool CZelProtocol::GetRegisters(u8) {
    ZelCommandData data;
    data.Put8(0x11);
    data.Put8(0x2D);
    return SendZelCommand(*this, 0x21, data, CString());
}

bool CZelProtocol::SetRegisters(u8, u8 address, u8 value) {
    ZelCommandData data;
    data.Put8(address);
    // This byte is constant and does not appear in the parameter text.
    data.Put8(0x01);
    data.Put8(value);
    return SendZelCommand(*this, 0x20, data, FormatText("(Address=%02X, Value=%02X)", address, value));
}

bool CZelProtocol::SetBluetoothMacAddress(u8, const u8* mac) {
    return SendMac(*this, 0x73, mac);
}
bool CZelProtocol::CreateBluetoothMacTag(u8, const u8* mac) {
    return SendMac(*this, 0x75, mac);
}

bool CZelProtocol::SetBluetoothConfiguration(u8, u16 powerOffTimeoutS, u8 packetProtocol) {
    ZelCommandData data;
    data.Put16(powerOffTimeoutS);
    data.Put8(packetProtocol);
    // Pads the data to a fixed eight bytes. A timeout of 300 with protocol 1 gives 01 2C 01 and
    // five zeros.
    data.PutZeros(5);
    return SendZelCommand(*this, 0x76, data,
                          FormatText("(Poweroff Timeout=%d Seconds, Packet Prootocol=%s)", powerOffTimeoutS,
                                     packetProtocol ? "Yes" : "No"));
}

// Each note adds two words, so the data take 1 + 4 * noteCount bytes: 9 for two notes, 1021 for
// 255. Both arrays need noteCount entries; a null array contributes zeros, which keeps the word
// pairs aligned.
bool CZelProtocol::Beep(u8, u8 noteCount, const u16* firstWords, const u16* secondWords) {
    ZelCommandData data;
    data.Put8(noteCount);
    for (u32 i = 0; i < noteCount; ++i) {
        data.Put16(firstWords ? firstWords[i] : 0);
        data.Put16(secondWords ? secondWords[i] : 0);
    }
    return SendZelCommand(*this, 0xF8, data, FormatText("(notes=%d)", noteCount));
}
