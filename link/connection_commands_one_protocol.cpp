// Commands that only one of the two protocols offers: false, with nothing sent and nothing
// logged, on a connection of the other protocol or of an unknown protocol byte.

#include "link/connection_commands_routing.h"

using command_routing::RouteDirectOnly;
using command_routing::RouteNetworkOnly;

// Network protocol only.
bool CDeviceConnection::CommandIdle(u8 node) {
    // The protocol byte is compared first and && stops there on a mismatch, so the network builder
    // is not entered on a direct connection.
    return RouteNetworkOnly(*this, &CRuvProtocol::CommandIdle, node);
}
bool CDeviceConnection::GetTriggers(u8 node) {
    // Asks with the node alone; GetTrigger, which takes a trigger number, is the one that works on
    // both protocols.
    return RouteNetworkOnly(*this, &CRuvProtocol::GetTriggers, node);
}
bool CDeviceConnection::GetControllerName(u8 node) {
    return RouteNetworkOnly(*this, &CRuvProtocol::GetControllerName, node);
}
bool CDeviceConnection::SetMacroName(u8 node, u8 macro, const CString& name) {
    // The type check strips const and reference, so the CString matches a builder that takes it by
    // const reference.
    return RouteNetworkOnly(*this, &CRuvProtocol::SetMacroName, node, macro, name);
}
bool CDeviceConnection::SetControllerName(u8 node, const CString& name) {
    return RouteNetworkOnly(*this, &CRuvProtocol::SetControllerName, node, name);
}
bool CDeviceConnection::InitializeController(u8 node) {
    // Refuses a direct connection, whereas InitializeAllControllers goes to the network engine
    // whatever the protocol byte is.
    return RouteNetworkOnly(*this, &CRuvProtocol::InitializeController, node);
}

// Direct protocol only.
bool CDeviceConnection::GetControllerDevicenetInfo(u8 node) {
    // GetDevicenetInfo is not a substitute on a direct connection: it takes no node and always
    // uses the network engine.
    return RouteDirectOnly(*this, &CZelProtocol::GetControllerDevicenetInfo, node);
}
bool CDeviceConnection::SetControllerDevicenetInfo(u8 node, u8 baudIndex, u8 macId) {
    return RouteDirectOnly(*this, &CZelProtocol::SetControllerDevicenetInfo, node, baudIndex, macId);
}
bool CDeviceConnection::GetControllerProfibusInfo(u8 node) {
    return RouteDirectOnly(*this, &CZelProtocol::GetControllerProfibusInfo, node);
}
bool CDeviceConnection::SetControllerProfibusInfo(u8 node, u8 address, u16 inputSize, u16 outputSize) {
    // The two sizes are both u16, so swapping input and output would compile.
    return RouteDirectOnly(*this, &CZelProtocol::SetControllerProfibusInfo, node, address, inputSize,
                           outputSize);
}
bool CDeviceConnection::GetProfinetInfo(u8 node) {
    return RouteDirectOnly(*this, &CZelProtocol::GetProfinetInfo, node);
}
bool CDeviceConnection::SetProfinetInfo(u16 inputSize, u16 outputSize, u8 moduleSizeCode, const u8* ipAddress,
                                        const u8* subnetMask, const u8* gateway, const u8* stationName,
                                        u8 ipAddressing) {
    // There is no node to pass. The four pointers in a row share one type and carry no lengths, so
    // their order must match the builder's exactly; the type check would not notice gateway and
    // subnetMask exchanged.
    return RouteDirectOnly(*this, &CZelProtocol::SetProfinetInfo, inputSize, outputSize, moduleSizeCode,
                           ipAddress, subnetMask, gateway, stationName, ipAddressing);
}
bool CDeviceConnection::TagWriteDsfid(u8 node, const u8* id, u16 timeoutMs, u8 newDsfid) {
    // The DSFID commands exist in the direct engine alone, while their AFI counterparts,
    // TagWriteAfi and TagLockAfi, are routed to both.
    return RouteDirectOnly(*this, &CZelProtocol::TagWriteDsfid, node, id, timeoutMs, newDsfid);
}
bool CDeviceConnection::TagLockDsfid(u8 node, const u8* id, u16 timeoutMs) {
    return RouteDirectOnly(*this, &CZelProtocol::TagLockDsfid, node, id, timeoutMs);
}
bool CDeviceConnection::SetIpAddress(u8 node, u8 ip0, u8 ip1, u8 ip2, u8 ip3, u8 mask0, u8 mask1, u8 mask2,
                                     u8 mask3) {
    // Address and mask are passed as eight single bytes, the address first. With node that makes
    // nine u8 arguments in a row, so the type check proves just their number and width, not their
    // order.
    return RouteDirectOnly(*this, &CZelProtocol::SetIpAddress, node, ip0, ip1, ip2, ip3, mask0, mask1, mask2,
                           mask3);
}
bool CDeviceConnection::GetControllerIpAddress(u8 node) {
    // A different command from GetIpAddress, which both protocols offer and which takes an extra
    // value byte.
    return RouteDirectOnly(*this, &CZelProtocol::GetControllerIpAddress, node);
}
bool CDeviceConnection::ExtendedContinuousRead(u8 node) {
    return RouteDirectOnly(*this, &CZelProtocol::ExtendedContinuousRead, node);
}
bool CDeviceConnection::SetBluetoothMacAddress(u8 node, const u8* mac) {
    // The pointer is handed on without a length, so mac must point to as many bytes as the builder
    // reads.
    return RouteDirectOnly(*this, &CZelProtocol::SetBluetoothMacAddress, node, mac);
}
bool CDeviceConnection::GetBluetoothMacAddress(u8 node) {
    return RouteDirectOnly(*this, &CZelProtocol::GetBluetoothMacAddress, node);
}
bool CDeviceConnection::CreateBluetoothMacTag(u8 node, const u8* mac) {
    // Has the same signature as SetBluetoothMacAddress, so exchanging the two builders would still
    // compile.
    return RouteDirectOnly(*this, &CZelProtocol::CreateBluetoothMacTag, node, mac);
}
bool CDeviceConnection::SetBluetoothConfiguration(u8 node, u16 powerOffTimeoutS, u8 packetProtocol) {
    // The timeout is u16 and the protocol u8, so here a swap of the two is caught when compiling.
    return RouteDirectOnly(*this, &CZelProtocol::SetBluetoothConfiguration, node, powerOffTimeoutS,
                           packetProtocol);
}
bool CDeviceConnection::GetBluetoothConfiguration(u8 node) {
    return RouteDirectOnly(*this, &CZelProtocol::GetBluetoothConfiguration, node);
}
bool CDeviceConnection::PowerOff(u8 node) {
    return RouteDirectOnly(*this, &CZelProtocol::PowerOff, node);
}
bool CDeviceConnection::Beep(u8 node, u8 noteCount, const u16* firstWords, const u16* secondWords) {
    // noteCount is the one count that goes with both arrays. They have the same type, so
    // firstWords must stay ahead of secondWords.
    return RouteDirectOnly(*this, &CZelProtocol::Beep, node, noteCount, firstWords, secondWords);
}
