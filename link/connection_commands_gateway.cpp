// Commands to the gateway or hub itself. They go through the network engine whatever the
// protocol byte: on a direct connection they have no use, but they are not refused.

#include "link/connection.h"

bool CDeviceConnection::GetSoftwareVersion() {
    // The result is the network engine's own: m_nProtocol is not read, so this path never returns
    // false merely because of the protocol byte.
    return m_ruv.GetSoftwareVersion();
}
bool CDeviceConnection::GetControllerList() {
    return m_ruv.GetControllerList();
}
bool CDeviceConnection::GetClearErrorInfo(u8 action) {
    return m_ruv.GetClearErrorInfo(action);
}
bool CDeviceConnection::GetDipswitchSettings() {
    return m_ruv.GetDipswitchSettings();
}
bool CDeviceConnection::GetTime() {
    return m_ruv.GetTime();
}
bool CDeviceConnection::GetHubOutputs() {
    // Takes no node, unlike GetControllerOutputs, which asks one controller and is routed by
    // protocol.
    return m_ruv.GetHubOutputs();
}
bool CDeviceConnection::GetHubInputs() {
    return m_ruv.GetHubInputs();
}
bool CDeviceConnection::GetSubnetBaudRate() {
    return m_ruv.GetSubnetBaudRate();
}
bool CDeviceConnection::GetName() {
    return m_ruv.GetName();
}
bool CDeviceConnection::GetNotificationsSettings() {
    return m_ruv.GetNotificationsSettings();
}
bool CDeviceConnection::GetConfigurationSegment(u16 block) {
    // The block number is u16, as in DownloadConfigurationSegment.
    return m_ruv.GetConfigurationSegment(block);
}
bool CDeviceConnection::SetTime(const CTime& time) {
    // Takes one CTime, whereas SetControllerTime takes separate date and time fields and a node.
    return m_ruv.SetTime(time);
}
bool CDeviceConnection::SetHubOutputs(u16 mask, u16 values) {
    // mask comes before values; both are u16, so a swap would compile.
    return m_ruv.SetHubOutputs(mask, values);
}
bool CDeviceConnection::SetSubnetBaudRate(u8 baudIndex) {
    return m_ruv.SetSubnetBaudRate(baudIndex);
}
bool CDeviceConnection::SetInactiveIdScanningMode(u8 enable) {
    return m_ruv.SetInactiveIdScanningMode(enable);
}
bool CDeviceConnection::SetName(const CString& name) {
    return m_ruv.SetName(name);
}
bool CDeviceConnection::SetNotificationsSettings(u16 mask) {
    return m_ruv.SetNotificationsSettings(mask);
}
bool CDeviceConnection::DownloadConfigurationSegment(u16 block, const u8* data) {
    // No length goes with data, so the buffer must hold as many bytes as the builder takes for one
    // segment.
    return m_ruv.DownloadConfigurationSegment(block, data);
}
bool CDeviceConnection::ClearPendingResponses() {
    return m_ruv.ClearPendingResponses();
}
bool CDeviceConnection::StartSubnet() {
    return m_ruv.StartSubnet();
}
bool CDeviceConnection::StartConfigurationDownload() {
    // This layer does not record that a configuration download has begun; the order of start,
    // segments and finalize rests with the caller.
    return m_ruv.StartConfigurationDownload();
}
bool CDeviceConnection::FinalizeConfiguration() {
    return m_ruv.FinalizeConfiguration();
}
bool CDeviceConnection::Initialize() {
    return m_ruv.Initialize();
}
bool CDeviceConnection::InitializeAllControllers() {
    return m_ruv.InitializeAllControllers();
}
bool CDeviceConnection::DeleteAllControllerMacros() {
    // Has no node parameter; DeleteAllMacros is the command for one controller.
    return m_ruv.DeleteAllControllerMacros();
}
bool CDeviceConnection::StartDownload(u16 first, u16 second) {
    // Both numbers are u16 and are told apart by position alone.
    return m_ruv.StartDownload(first, second);
}
bool CDeviceConnection::DownloadSoftwareSegment(u16 segment, const u8* data) {
    // As with a configuration segment, the size of data is implied and not passed.
    return m_ruv.DownloadSoftwareSegment(segment, data);
}
bool CDeviceConnection::FinalizeUpdate() {
    return m_ruv.FinalizeUpdate();
}
bool CDeviceConnection::EndDownloadMode() {
    return m_ruv.EndDownloadMode();
}
bool CDeviceConnection::BeginDownloadMode(u8 node) {
    // Takes a node, though EndDownloadMode does not, so the caller cannot name a node when leaving
    // the mode.
    return m_ruv.BeginDownloadMode(node);
}
bool CDeviceConnection::MoveController(u8 from, u8 to) {
    // from comes first; a swap would compile and reverse the move.
    return m_ruv.MoveController(from, to);
}
bool CDeviceConnection::GetSerialBaudRate() {
    return m_ruv.GetSerialBaudRate();
}
bool CDeviceConnection::SetSerialBaudRate(u8 baudIndex) {
    return m_ruv.SetSerialBaudRate(baudIndex);
}
bool CDeviceConnection::GetDevicenetInfo() {
    return m_ruv.GetDevicenetInfo();
}
bool CDeviceConnection::SetDevicenetInfo(u8 baudIndex, u8 macId) {
    // SetControllerDevicenetInfo is the separate direct-only command, which takes a node as well.
    return m_ruv.SetDevicenetInfo(baudIndex, macId);
}
bool CDeviceConnection::GetProfibusInfo() {
    return m_ruv.GetProfibusInfo();
}
bool CDeviceConnection::SetProfibusInfo(u8 address, u16 inputSize, u16 outputSize) {
    // inputSize and outputSize have the same type, so their order matters here too.
    return m_ruv.SetProfibusInfo(address, inputSize, outputSize);
}
bool CDeviceConnection::StartHostBus() {
    return m_ruv.StartHostBus();
}
bool CDeviceConnection::ClearPendingResponsesForNode(u8 node) {
    // The node limits the command to one controller; ClearPendingResponses takes none.
    return m_ruv.ClearPendingResponsesForNode(node);
}
