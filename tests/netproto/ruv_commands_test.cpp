#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "netproto/ruv_protocol.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kGateway = 0x20;
constexpr u8 kId[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr u8 kEpc[12] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B};
const Bytes kIdBytes(std::begin(kId), std::end(kId));
const Bytes kEpcBytes(std::begin(kEpc), std::end(kEpc));
const Bytes kNoId(8, 0);
constexpr const char* kIdHex = "1011121314151617";
constexpr const char* kEpcHex = "202122232425262728292A2B";
constexpr const char* kOldGateway = "NGA-TCP v1.1H.6";
constexpr const char* kNewGateway = "NGA-TCP v1.1H.7";

// A command frame: FF dest LEN AA opcode 00 dest P0..P5 data [pad 0].
Bytes Net(u8 destination, u8 opcode, const Bytes& params, const Bytes& data = {}) {
    const u32 len = 6 + u32(data.size() + 1) / 2;
    Bytes frame{0xFF, destination, u8(len >> 8), u8(len), 0xAA, opcode, 0x00, destination};
    frame.insert(frame.end(), params.begin(), params.end());
    frame.insert(frame.end(), data.begin(), data.end());
    if (data.size() & 1) frame.push_back(0x00);
    return frame;
}

Bytes Pass(u8 node, const Bytes& inner) {
    return Net(node, 0x7A, {0, 0, 0, 0, 0, u8(inner.size())}, inner);
}

// What a Command entry found when it was written: the frame's wait mode, timeout and hide flag.
struct SendState {
    u8 waitMode;
    double timeout;
    u8 hideRawBytes;
};

class WatchingShell : public RecordingShell {
public:
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        if (kind == LOG_COMMAND && connection)
            sends.push_back({connection->m_nWaitMode, connection->m_dResponseTimeout, App().m_bHideRawBytes});
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
    }
    void ClearAll() {
        Clear();
        sends.clear();
    }
    CDeviceConnection* connection = nullptr;
    std::vector<SendState> sends;
};

class RuvCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetAppState(&app);
        app.m_bSlowDownload = 1; // Download Software frames are logged too
        UseDevice(17);
        Gateway().m_strSoftwareVersion = kNewGateway;
    }
    void TearDown() override {
        SetAppState(nullptr);
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
    }
    void UseDevice(u8 kind) {
        device = std::make_unique<CDevice>();
        device->SetKind(kind);
        device->m_strPort = "10.0.0.5";
        Connection().m_nTransport = 0; // nothing is written and nothing is waited for
        shell.connection = &Connection();
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &device->m_aNodes[5];
    }
    CDeviceConnection& Connection() { return device->m_connection; }
    CRuvProtocol& Engine() { return device->m_connection.m_ruv; }
    CNode& Gateway() { return device->m_aNodes[kGatewayNodeAddress]; }
    std::vector<LoggedRow> Commands() const { return shell.RowsOfKind(LOG_COMMAND); }

    CAppState app;
    WatchingShell shell;
    std::unique_ptr<CDevice> device;
};

struct BuilderCase {
    const char* label;
    std::function<bool(CRuvProtocol&)> send;
    Bytes frame;
    CString paramText;
    std::optional<u32> timeoutMs = std::nullopt; // sent with this tag timeout, else with the default
    const char* gatewayVersion = kNewGateway;
    u8 recordNode = 0; // node record logged for, when not the frame's destination
};

TEST_F(RuvCommandsTest, EveryBuilderSendsItsFrameAndParameterText) {
    const TriggerRecord trigger{2, 0x0102, 0x0304, 1, 0, 0x0506, 0x0708, 0x090A, 0x0B0C};
    UhfConfigBlock uhf;
    uhf.m_wPower = 0x01F4;
    uhf.m_nRegion = 2;
    uhf.m_nProtocol = 3;
    uhf.m_nQ = 4;
    uhf.m_nModulation = 6;
    uhf.m_nInventoryType = 1;
    uhf.m_nSession = 2;
    uhf.m_nChannel = 5;
    uhf.m_bTarget = 1;
    uhf.m_bHopping = 1;
    uhf.m_bChooseNearest = 1;
    Bytes segment(128);
    for (std::size_t i = 0; i < segment.size(); ++i)
        segment[i] = u8(i * 3);
    const u8 three[3] = {1, 2, 3};
    const u8 keyA[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    const u8 keyB[6] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    std::tm when{};
    when.tm_year = 2015 - 1900;
    when.tm_mon = 10;
    when.tm_mday = 22;
    when.tm_hour = 13;
    when.tm_min = 44;
    when.tm_sec = 55;
    when.tm_isdst = -1;
    const CTime setTime(std::mktime(&when));

    const BuilderCase cases[] = {
        // The gateway or hub itself.
        {"GetSoftwareVersion", [](CRuvProtocol& e) { return e.GetSoftwareVersion(); },
         {0xFF, 0x20, 0x00, 0x06, 0xAA, 0x10, 0x00, 0x20, 0, 0, 0, 0, 0, 0}, ""},
        {"GetName", [](CRuvProtocol& e) { return e.GetName(); }, Net(kGateway, 0x11, {0, 0, 0, 0, 0, 0}), ""},
        {"GetDipswitchSettings", [](CRuvProtocol& e) { return e.GetDipswitchSettings(); },
         Net(kGateway, 0x12, {0, 0, 0, 0, 0, 0}), ""},
        {"GetControllerList", [](CRuvProtocol& e) { return e.GetControllerList(); },
         Net(kGateway, 0x13, {0, 0, 0, 0, 0, 0}), ""},
        {"GetNotificationsSettings", [](CRuvProtocol& e) { return e.GetNotificationsSettings(); },
         Net(kGateway, 0x14, {0, 0, 0, 0, 0, 0}), ""},
        {"GetClearErrorInfo 0", [](CRuvProtocol& e) { return e.GetClearErrorInfo(0); },
         Net(kGateway, 0x15, {0, 0, 0, 0, 0, 0}), "(Get Last Error)"},
        {"GetClearErrorInfo 1", [](CRuvProtocol& e) { return e.GetClearErrorInfo(1); },
         Net(kGateway, 0x15, {1, 0, 0, 0, 0, 0}), "(Get Error History)"},
        {"GetClearErrorInfo 2", [](CRuvProtocol& e) { return e.GetClearErrorInfo(2); },
         Net(kGateway, 0x15, {2, 0, 0, 0, 0, 0}), "(Clear Error History)"},
        {"GetTime", [](CRuvProtocol& e) { return e.GetTime(); }, Net(kGateway, 0x16, {0, 0, 0, 0, 0, 0}), ""},
        {"GetProfibusInfo", [](CRuvProtocol& e) { return e.GetProfibusInfo(); },
         Net(kGateway, 0x18, {0, 0, 0, 0, 0, 0}), ""},
        {"GetHubInputs", [](CRuvProtocol& e) { return e.GetHubInputs(); }, Net(kGateway, 0x1A, {0, 0, 0, 0, 0, 0}),
         ""},
        {"GetHubOutputs", [](CRuvProtocol& e) { return e.GetHubOutputs(); },
         Net(kGateway, 0x1B, {0, 0, 0, 0, 0, 0}), ""},
        {"GetSubnetBaudRate", [](CRuvProtocol& e) { return e.GetSubnetBaudRate(); },
         Net(kGateway, 0x1C, {0, 0, 0, 0, 0, 0}), ""},
        {"GetSerialBaudRate", [](CRuvProtocol& e) { return e.GetSerialBaudRate(); },
         Net(kGateway, 0x1E, {0, 0, 0, 0, 0, 0}), ""},
        {"GetDevicenetInfo", [](CRuvProtocol& e) { return e.GetDevicenetInfo(); },
         Net(kGateway, 0x1F, {0, 0, 0, 0, 0, 0}), ""},
        {"SetName", [](CRuvProtocol& e) { return e.SetName("ABC"); },
         {0xFF, 0x20, 0x00, 0x08, 0xAA, 0x21, 0x00, 0x20, 0, 0, 0, 0, 0, 3, 0x41, 0x42, 0x43, 0x00},
         "(Name=\"ABC\")"},
        {"SetNotificationsSettings", [](CRuvProtocol& e) { return e.SetNotificationsSettings(0x03FF); },
         Net(kGateway, 0x24, {0, 0, 0, 0, 0, 2}, {0x03, 0xFF}), "(Mask=3FF)"},
        {"SetTime", [&](CRuvProtocol& e) { return e.SetTime(setTime); },
         {0xFF, 0x20, 0x00, 0x0A, 0xAA, 0x26, 0x00, 0x20, 0, 0, 0, 0, 0, 0x07, 0x07, 0xDF, 0x0B, 0x16, 0x0D, 0x2C,
          0x37, 0x00},
         ""},
        {"SetProfibusInfo", [](CRuvProtocol& e) { return e.SetProfibusInfo(5, 0x0111, 0x0212); },
         Net(kGateway, 0x28, {5, 0x11, 0x12, 0, 0, 0}), "(ID=5, Input Size=273, Output Size=530)"},
        {"SetHubOutputs", [](CRuvProtocol& e) { return e.SetHubOutputs(0x0005, 0x0111); },
         Net(kGateway, 0x2A, {0, 0, 0, 0, 0, 4}, {0x00, 0x05, 0x01, 0x11}), "(Mask=05, Values=111}"},
        {"SetSubnetBaudRate", [](CRuvProtocol& e) { return e.SetSubnetBaudRate(2); },
         Net(kGateway, 0x2C, {2, 0, 0, 0, 0, 0}), "(Baud=38400)"},
        {"SetSerialBaudRate", [](CRuvProtocol& e) { return e.SetSerialBaudRate(4); },
         Net(kGateway, 0x2E, {4, 0, 0, 0, 0, 0}), "(Baud=115200)"},
        {"SetDevicenetInfo default baud", [](CRuvProtocol& e) { return e.SetDevicenetInfo(3, 17); },
         Net(kGateway, 0x2F, {0xFF, 0x11, 0, 0, 0, 0}), "(ID=17, Baud=Default)"},
        {"SetDevicenetInfo", [](CRuvProtocol& e) { return e.SetDevicenetInfo(1, 63); },
         Net(kGateway, 0x2F, {1, 0x3F, 0, 0, 0, 0}), "(ID=63, Baud=250000)"},
        {"SetDevicenetInfo default MAC ID", [](CRuvProtocol& e) { return e.SetDevicenetInfo(0, 64); },
         Net(kGateway, 0x2F, {0, 0xFF, 0, 0, 0, 0}), "(ID=Default, Baud=125000)"},
        {"Initialize", [](CRuvProtocol& e) { return e.Initialize(); }, Net(kGateway, 0x60, {0, 0, 0, 0, 0, 0}), ""},
        {"InitializeAllControllers", [](CRuvProtocol& e) { return e.InitializeAllControllers(); },
         Net(kGateway, 0x62, {0, 0, 0, 0, 0, 0}), ""},
        {"DeleteAllControllerMacros", [](CRuvProtocol& e) { return e.DeleteAllControllerMacros(); },
         Net(kGateway, 0x63, {0, 0, 0, 0, 0, 0}), ""},
        {"StartSubnet", [](CRuvProtocol& e) { return e.StartSubnet(); }, Net(kGateway, 0x70, {0, 0, 0, 0, 0, 0}),
         ""},
        {"MoveController", [](CRuvProtocol& e) { return e.MoveController(5, 3); },
         {0xFF, 0x20, 0x00, 0x06, 0xAA, 0x71, 0x00, 0x20, 0x00, 0x05, 0x00, 0x03, 0x00, 0x00},
         "(From=ID5 to ID3)", std::nullopt, kNewGateway, 5},
        {"StartDownload", [](CRuvProtocol& e) { return e.StartDownload(0x1234, 0x0056); },
         Net(kGateway, 0x73, {0x12, 0x34, 0x00, 0x56, 0, 0}), ""},
        {"DownloadSoftwareSegment", [&](CRuvProtocol& e) { return e.DownloadSoftwareSegment(0x0102, segment.data()); },
         Net(kGateway, 0x74, {0x01, 0x02, 0, 0, 0, 0x80}, segment), "(Segment=258)"},
        {"FinalizeUpdate", [](CRuvProtocol& e) { return e.FinalizeUpdate(); },
         Net(kGateway, 0x75, {0, 0, 0, 0, 0, 0}), ""},
        {"BeginDownloadMode", [](CRuvProtocol& e) { return e.BeginDownloadMode(7); },
         Net(kGateway, 0x76, {0, 7, 0, 0, 0, 0}), "(Node=7)"},
        {"EndDownloadMode", [](CRuvProtocol& e) { return e.EndDownloadMode(); },
         Net(kGateway, 0x77, {0, 0, 0, 0, 0, 0}), ""},
        {"ClearPendingResponses", [](CRuvProtocol& e) { return e.ClearPendingResponses(); },
         Net(kGateway, 0x79, {0, 0, 0, 0, 0, 0}), ""},
        {"SetInactiveIdScanningMode on", [](CRuvProtocol& e) { return e.SetInactiveIdScanningMode(5); },
         Net(kGateway, 0x7B, {1, 0, 0, 0, 0, 0}), "(Enable)"},
        {"SetInactiveIdScanningMode off", [](CRuvProtocol& e) { return e.SetInactiveIdScanningMode(0); },
         Net(kGateway, 0x7B, {0, 0, 0, 0, 0, 0}), "(Disable)"},
        {"StartConfigurationDownload", [](CRuvProtocol& e) { return e.StartConfigurationDownload(); },
         Net(kGateway, 0x80, {0, 0, 0, 0, 0, 0}), ""},
        {"DownloadConfigurationSegment",
         [&](CRuvProtocol& e) { return e.DownloadConfigurationSegment(3, segment.data()); },
         Net(kGateway, 0x81, {0, 3, 0, 0, 0, 0x80}, segment), "(Block=3)"},
        {"FinalizeConfiguration", [](CRuvProtocol& e) { return e.FinalizeConfiguration(); },
         Net(kGateway, 0x82, {0, 0, 0, 0, 0, 0}), ""},
        {"GetConfigurationSegment", [](CRuvProtocol& e) { return e.GetConfigurationSegment(0x0203); },
         Net(kGateway, 0x83, {0x02, 0x03, 0, 0, 0, 0}), "(Block=515)"},
        {"StartHostBus", [](CRuvProtocol& e) { return e.StartHostBus(); }, Net(kGateway, 0x85, {0, 0, 0, 0, 0, 0}),
         ""},

        // One controller.
        {"CommandIdle", [](CRuvProtocol& e) { return e.CommandIdle(5); }, Net(5, 0x00, {0, 0, 0, 0, 0, 0}), ""},
        {"GetControllerName", [](CRuvProtocol& e) { return e.GetControllerName(5); },
         Net(5, 0x30, {0, 0, 0, 0, 0, 0}), ""},
        {"GetControllerStatus", [](CRuvProtocol& e) { return e.GetControllerStatus(5); },
         Net(5, 0x31, {0, 0, 0, 0, 0, 0}), ""},
        {"GetControllerConfiguration", [](CRuvProtocol& e) { return e.GetControllerConfiguration(5); },
         Net(5, 0x33, {0, 0, 0, 0, 0, 0}), ""},
        {"GetMacroList", [](CRuvProtocol& e) { return e.GetMacroList(5); }, Net(5, 0x35, {0, 0, 0, 0, 0, 0}), ""},
        {"GetControllerInfo", [](CRuvProtocol& e) { return e.GetControllerInfo(5); },
         Net(5, 0x38, {0, 0, 0, 0, 0, 0}), ""},
        {"GetTriggers", [](CRuvProtocol& e) { return e.GetTriggers(5); }, Net(5, 0x39, {0, 0, 0, 0, 0, 0}), ""},
        {"GetControllerInputs", [](CRuvProtocol& e) { return e.GetControllerInputs(3); },
         {0xFF, 0x03, 0x00, 0x06, 0xAA, 0x3B, 0x00, 0x03, 0, 0, 0, 0, 0, 0}, ""},
        {"GetControllerOutputs", [](CRuvProtocol& e) { return e.GetControllerOutputs(5); },
         Net(5, 0x3C, {0, 0, 0, 0, 0, 0}), ""},
        {"InitializeController", [](CRuvProtocol& e) { return e.InitializeController(5); },
         Net(5, 0x53, {0, 0, 0, 0, 0, 0}), ""},
        {"ResetController", [](CRuvProtocol& e) { return e.ResetController(5); }, Net(5, 0x54, {0, 0, 0, 0, 0, 0}),
         ""},
        {"DeleteAllMacros", [](CRuvProtocol& e) { return e.DeleteAllMacros(5); }, Net(5, 0x56, {0, 0, 0, 0, 0, 0}),
         ""},
        {"DisableAllTriggers", [](CRuvProtocol& e) { return e.DisableAllTriggers(5); },
         Net(5, 0x58, {0, 0, 0, 0, 0, 0}), ""},
        {"ResetRc632", [](CRuvProtocol& e) { return e.ResetRc632(5); }, Net(5, 0x59, {0, 0, 0, 0, 0, 0}), ""},
        {"ClearPendingResponsesForNode gateway", [](CRuvProtocol& e) { return e.ClearPendingResponsesForNode(32); },
         Net(kGateway, 0x79, {0, 0, 0, 0, 0, 0}), ""},
        {"ClearPendingResponsesForNode 1", [](CRuvProtocol& e) { return e.ClearPendingResponsesForNode(1); },
         Net(1, 0x79, {0, 0, 0, 0, 0, 0}), ""},
        {"SaveRegisterValues", [](CRuvProtocol& e) { return e.SaveRegisterValues(5); },
         Net(5, 0x7E, {0, 0, 0, 0, 0, 0}), ""},
        {"RestoreDefaultRegistersValues", [](CRuvProtocol& e) { return e.RestoreDefaultRegistersValues(5); },
         Net(5, 0x7F, {0, 0, 0, 0, 0, 0}), ""},
        {"GetUhfConfiguration", [](CRuvProtocol& e) { return e.GetUhfConfiguration(5); },
         Net(5, 0xC1, {0, 0, 0, 0, 0, 0}), ""},
        {"ExecuteMacro", [](CRuvProtocol& e) { return e.ExecuteMacro(5, 3); }, Net(5, 0x0C, {3, 0, 0, 0, 0, 0}),
         "(Macro=3)"},
        {"GetMacro", [](CRuvProtocol& e) { return e.GetMacro(5, 4); }, Net(5, 0x36, {4, 0, 0, 0, 0, 0}),
         "(Macro=4)"},
        {"GetMacro2", [](CRuvProtocol& e) { return e.GetMacro2(5, 4); }, Net(5, 0x36, {4, 0, 0, 0, 0, 0}),
         "(Macro=4)"},
        {"GetTrigger", [](CRuvProtocol& e) { return e.GetTrigger(5, 6); }, Net(5, 0x3A, {6, 0, 0, 0, 0, 0}),
         "(Trigger=6)"},
        {"GetMacroName", [](CRuvProtocol& e) { return e.GetMacroName(5, 8); }, Net(5, 0x3D, {8, 0, 0, 0, 0, 0}),
         "(Macro=8)"},
        {"DeleteMacro", [](CRuvProtocol& e) { return e.DeleteMacro(5, 2); }, Net(5, 0x55, {2, 0, 0, 0, 0, 0}),
         "(Macro=2)"},
        {"DisableTrigger", [](CRuvProtocol& e) { return e.DisableTrigger(5, 1); },
         Net(5, 0x57, {1, 0, 0, 0, 0, 0}), "(Trigger=1)"},
        {"SetControllerName", [](CRuvProtocol& e) { return e.SetControllerName(5, "Line 1"); },
         Net(5, 0x40, {0, 0, 0, 0, 0, 6}, {'L', 'i', 'n', 'e', ' ', '1'}), ""},
        {"SetControllerConfiguration",
         [](CRuvProtocol& e) {
             return e.SetControllerConfiguration(5, 0x0102, 0x0304, 5, 6, 7, 8, 9, 10, 0x41, 0x22, 2, 0x33, 11, 1, 2,
                                                 3, 4);
         },
         {0xFF, 0x05, 0x00, 0x10, 0xAA, 0x43, 0x00, 0x05, 0, 0, 0, 0, 0, 0x13, 0x01, 0x02, 0x03, 0x04, 5, 6, 7, 8,
          9, 10, 0x41, 0x22, 0x00, 0x33, 11, 1, 2, 3, 4, 0x00},
         ""},
        {"SetMacro", [&](CRuvProtocol& e) { return e.SetMacro(5, 2, 3, three); },
         Net(5, 0x46, {2, 0, 0, 0, 0, 3}, {1, 2, 3}), "(Macro=2)"},
        {"SetTrigger", [&](CRuvProtocol& e) { return e.SetTrigger(5, 4, trigger); },
         {0xFF, 0x05, 0x00, 0x0E, 0xAA, 0x49, 0x00, 0x05, 4, 0, 0, 0, 0, 0x10, 0x00, 0x02, 0x01, 0x02, 0x03, 0x04,
          0x01, 0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C},
         "(Trigger=4)"},
        {"SetControllerOutputs", [](CRuvProtocol& e) { return e.SetControllerOutputs(5, 0x0111, 0x0203); },
         Net(5, 0x4C, {0, 0, 0, 0, 0, 4}, {0x00, 0x11, 0x00, 0x03}), "(Mask=111, Values=203)"},
        {"SetMacroName", [](CRuvProtocol& e) { return e.SetMacroName(5, 3, "Go"); },
         Net(5, 0x4D, {3, 0, 0, 0, 0, 2}, {'G', 'o'}), "(Macro=3,Name=\"Go\")"},
        {"SetControllerTime", [](CRuvProtocol& e) { return e.SetControllerTime(5, 2015, 11, 22, 13, 4, 5); },
         Net(5, 0x4E, {0, 0, 0, 0, 0, 7}, {0x07, 0xDF, 11, 22, 13, 4, 5}),
         "(dd/mm/yyyy=22/11/2015 hh:mm:ss=13:04:05)"},
        {"GetRegisters", [](CRuvProtocol& e) { return e.GetRegisters(5); },
         Net(5, 0x7C, {0, 0, 0x00, 0x11, 0x00, 0x2D}), ""},
        {"SetRegisters", [](CRuvProtocol& e) { return e.SetRegisters(5, 0x21, 0x42); },
         Net(5, 0x7D, {0, 0, 0x00, 0x21, 0x00, 0x01}, {0x42}), "(Address=21, Value=42)"},
        {"SetUhfConfiguration", [&](CRuvProtocol& e) { return e.SetUhfConfiguration(5, uhf); },
         {0xFF, 0x05, 0x00, 0x0B, 0xAA, 0xC0, 0x00, 0x05, 0, 0, 0, 0, 0, 9, 0x01, 0xF4, 2, 3, 4, 6, 1, 0x56, 0x03,
          0x00},
         ""},
        {"DownloadSoftwareClearFlashBlock", [](CRuvProtocol& e) { return e.DownloadSoftwareClearFlashBlock(5, 3); },
         Net(5, 0x09, {0, 0, 0x00, 0x83, 0, 0}), "(Clear Flash Block 3)"},
        {"DownloadSoftware", [&](CRuvProtocol& e) { return e.DownloadSoftware(5, 7, three, 3); },
         Net(5, 0x09, {0, 0, 0x00, 0x07, 0x00, 0x03}, {1, 2, 3}), ""},
        {"FinalizeDownload", [](CRuvProtocol& e) { return e.FinalizeDownload(5, 0xBEEF); },
         Net(5, 0x0A, {0xBE, 0xEF, 0, 0, 0, 0}), ""},

        // The tag in the field.
        {"TagRead", [](CRuvProtocol& e) { return e.TagRead(5, 0x0111, 0x0212, 0x0313); },
         {0xFF, 0x05, 0x00, 0x06, 0xAA, 0x05, 0x00, 0x05, 0x03, 0x13, 0x01, 0x11, 0x02, 0x12},
         "(Start=273, Length=530, Timeout=787)", 787},
        {"TagLockBlocks", [](CRuvProtocol& e) { return e.TagLockBlocks(5, 2, 3, 1000); },
         Net(5, 0x02, {0x03, 0xE8, 0, 2, 0, 3}), "(Start=2, Length=3, Timeout=1000)", 1000},
        {"TagGetBlockStatus", [](CRuvProtocol& e) { return e.TagGetBlockStatus(5, 2, 3, 1000); },
         Net(5, 0x03, {0x03, 0xE8, 0, 2, 0, 3}), "(Start=2, Length=3, Timeout=1000)", 1000},
        {"TagFill", [](CRuvProtocol& e) { return e.TagFill(5, 0x10, 0x20, 500, 0xAB); },
         Net(5, 0x04, {0x01, 0xF4, 0, 0x10, 0, 0x20}, {0xAB}), "(Start=16, Length=32, Timeout=500, Data=AB)", 500},
        {"TagWrite", [&](CRuvProtocol& e) { return e.TagWrite(5, 0, 3, 1000, three); },
         {0xFF, 0x05, 0x00, 0x08, 0xAA, 0x06, 0x00, 0x05, 0x03, 0xE8, 0, 0, 0, 3, 1, 2, 3, 0x00},
         "(Start=0, Length=3, Timeout=1000)", 1000},
        {"TagReadId", [](CRuvProtocol& e) { return e.TagReadId(5, 300); }, Net(5, 0x07, {0x01, 0x2C, 0, 0, 0, 0}),
         "(Timeout=300)", 300},
        {"TagReadTid", [](CRuvProtocol& e) { return e.TagReadTid(5, 300); }, Net(5, 0x07, {0x01, 0x2C, 0, 0, 0, 0}),
         "(Timeout=300)", 300},
        {"TagSearch", [](CRuvProtocol& e) { return e.TagSearch(5, 300); }, Net(5, 0x08, {0x01, 0x2C, 0, 0, 0, 0}),
         "(Timeout=300)", 300},
        {"TagReadEpc", [](CRuvProtocol& e) { return e.TagReadEpc(5, 300); }, Net(5, 0xC2, {0x01, 0x2C, 0, 0, 0, 0}),
         "(Timeout=300)", 300},
        {"TagReadEpcAll", [](CRuvProtocol& e) { return e.TagReadEpcAll(5, 300); },
         Net(5, 0xC4, {0x01, 0x2C, 0, 0, 0, 0}), "(Timeout=300)", 300},
        {"ContinuousRead with ID", [](CRuvProtocol& e) { return e.ContinuousRead(5, 0x0111, 0x0212, 0x13, 1, 0x15); },
         Net(5, 0x0F, {0x15, 0x13, 0x01, 0x11, 0x02, 0x12}), "(Start=273, Length=530, Delay=19)"},
        {"ContinuousRead stop", [](CRuvProtocol& e) { return e.ContinuousRead(5, 0x0111, 0, 0x13, 0, 0x15); },
         Net(5, 0x0D, {0x00, 0x13, 0x01, 0x11, 0, 0}), "(STOP)"},
        {"TagWriteEpc", [](CRuvProtocol& e) { return e.TagWriteEpc(5, kEpc, 400); },
         Net(5, 0xC3, {0x01, 0x90, 0, 0, 0, 12}, kEpcBytes), CString("(EPC ID=") + kEpcHex + ") Timeout=400", 400},

        // All tags in the field.
        {"TagGetBlockStatusAll", [](CRuvProtocol& e) { return e.TagGetBlockStatusAll(5, 1, 2, 3, 4, 5, 600); },
         Net(5, 0x90, {0x02, 0x58, 4, 5, 1, 2}, {3}),
         "(AFI=1, Anticollision Mode=2, Taglimit=3, Start=4, Blocks=5, Timeout=600)", 600},
        {"TagLockBlocksAll", [](CRuvProtocol& e) { return e.TagLockBlocksAll(5, 1, 2, 3, 4, 5, 600); },
         Net(5, 0x91, {0x02, 0x58, 4, 5, 1, 2}, {3}),
         "(AFI=1, Anticollision Mode=2, Taglimit=3, Start=4, Blocks=5, Timeout=600)", 600},
        {"TagReadAll with ID", [](CRuvProtocol& e) { return e.TagReadAll(5, 1, 2, 3, 16, 32, 600, 1); },
         Net(5, 0x92, {0x02, 0x58, 0, 16, 0, 32}, {1, 2, 3, 0}),
         "(AFI=1, Anticollision Mode=2, Taglimit=3, Start=16, Length=32, Timeout=600)", 600},
        {"TagReadAll", [](CRuvProtocol& e) { return e.TagReadAll(5, 1, 2, 3, 16, 32, 600, 0); },
         Net(5, 0x95, {0x02, 0x58, 0, 16, 0, 32}, {1, 2, 3, 0}),
         "(AFI=1, Anticollision Mode=2, Taglimit=3, Start=16, Length=32, Timeout=600)", 600},
        {"TagWriteAll", [&](CRuvProtocol& e) { return e.TagWriteAll(5, 1, 2, 3, 16, 3, 600, three); },
         {0xFF, 0x05, 0x00, 0x0A, 0xAA, 0x96, 0x00, 0x05, 0x02, 0x58, 0, 16, 0, 3, 1, 2, 3, 0, 1, 2, 3, 0x00},
         "(AFI=1, Anticollision Mode=2, Taglimit=3, Start=16, Length=3, Timeout=600)", 600},
        {"Inventory", [](CRuvProtocol& e) { return e.Inventory(5, 1, 2, 3, 600); },
         Net(5, 0x97, {0x02, 0x58, 1, 2, 3, 0}), "(AFI=1, Anticollision Mode=2, Taglimit=3, Timeout=600)", 600},
        {"MultitagSearchAll", [](CRuvProtocol& e) { return e.MultitagSearchAll(5, 1, 2, 3, 600); },
         Net(5, 0x98, {0x02, 0x58, 1, 2, 3, 0}), "(AFI=1, Anticollision Mode=2, Taglimit=3, Timeout=600)", 600},

        // One tag by its ID or EPC.
        {"TagGetBlockStatusById", [](CRuvProtocol& e) { return e.TagGetBlockStatusById(5, kId, 2, 4, 700); },
         Net(5, 0xA0, {0x02, 0xBC, 2, 4, 0, 0}, kIdBytes),
         CString("(ID=") + kIdHex + ", Start=2, Blocks=4, Timeout=700)", 700},
        {"TagLockBlocksById", [](CRuvProtocol& e) { return e.TagLockBlocksById(5, kId, 2, 4, 700); },
         Net(5, 0xA1, {0x02, 0xBC, 2, 4, 0, 0}, kIdBytes),
         CString("(ID=") + kIdHex + ", Start=2, Blocks=4, Timeout=700)", 700},
        {"TagFillDataByEpc", [](CRuvProtocol& e) { return e.TagFillDataByEpc(5, kEpc, 1, 2, 700, 0xCC); },
         Net(5, 0xA4, {0x02, 0xBC, 0, 1, 0, 2}, Concat({{0, 0}, kEpcBytes, {0xCC}})),
         CString("(ID=") + kEpcHex + ", Start=1, Length=2, Timeout=700, Data=CC)", 700},
        {"TagReadDataById", [](CRuvProtocol& e) { return e.TagReadDataById(5, kId, 1, 2, 700); },
         Net(5, 0xA5, {0x02, 0xBC, 0, 1, 0, 2}, Concat({{0, 0}, kIdBytes})),
         CString("(ID=") + kIdHex + ", Start=1, Length=2, Timeout=700)", 700},
        {"TagReadDataByEpc", [](CRuvProtocol& e) { return e.TagReadDataByEpc(5, kEpc, 1, 2, 700); },
         Net(5, 0xA5, {0x02, 0xBC, 0, 1, 0, 2}, Concat({{0, 0}, kEpcBytes})),
         CString("(ID=") + kEpcHex + ", Start=1, Length=2, Timeout=700)", 700},
        {"TagWriteDataById", [&](CRuvProtocol& e) { return e.TagWriteDataById(5, kId, 1, 3, 700, three); },
         Net(5, 0xA6, {0x02, 0xBC, 0, 1, 0, 3}, Concat({{0, 0}, kIdBytes, {1, 2, 3}})),
         CString("(ID=") + kIdHex + "), Start=1, Length=3, Timeout=700", 700},
        {"TagWriteDataByEpc", [&](CRuvProtocol& e) { return e.TagWriteDataByEpc(5, kEpc, 1, 2, 700, three); },
         Net(5, 0xA6, {0x02, 0xBC, 0, 1, 0, 2}, Concat({{0, 0}, kEpcBytes, {1, 2}})),
         CString("(ID=") + kEpcHex + ", Start=1, Length=2, Timeout=700)", 700},
        {"TagReadTidByEpc", [](CRuvProtocol& e) { return e.TagReadTidByEpc(5, kEpc, 700); },
         {0xFF, 0x05, 0x00, 0x0B, 0xAA, 0xA7, 0x00, 0x05, 0x02, 0xBC, 0x00, 0x00, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25,
          0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B},
         CString("(ID=") + kEpcHex + ",Timeout=700)", 700},
        {"TagIncrementMemory", [](CRuvProtocol& e) { return e.TagIncrementMemory(5, kId, 0x10, 4, 0x11223344, 700); },
         Net(5, 0xD0, {0x02, 0xBC, 0, 0x10, 0, 0}, Concat({{1, 4}, kIdBytes, {0x11, 0x22, 0x33, 0x44}})),
         CString("(ID=") + kIdHex + ", Address=16, 4 Bytes, Step=287454020, Timeout=700)", 700},
        {"TagIncrementMemory without ID",
         [](CRuvProtocol& e) { return e.TagIncrementMemory(5, nullptr, 0x10, 2, 0x11223344, 700); },
         Net(5, 0xD0, {0x02, 0xBC, 0, 0x10, 0, 0}, Concat({{0, 2}, kNoId, {0x33, 0x44}})),
         "(Address=16, 2 Bytes, Step=287454020, Timeout=700)", 700},
        {"TagDecrementMemory", [](CRuvProtocol& e) { return e.TagDecrementMemory(5, kId, 0x10, 1, 5, 700); },
         Net(5, 0xD1, {0x02, 0xBC, 0, 0x10, 0, 0}, Concat({{1, 1}, kIdBytes, {5}})),
         CString("(ID=") + kIdHex + ", Address=16, 1 Bytes, Step=5, Timeout=700)", 700},

        // Native form behind a current gateway, passthrough of the direct frame behind an old one.
        {"TagGetInfoById native", [](CRuvProtocol& e) { return e.TagGetInfoById(5, kId, 0x0506); },
         {0xFF, 0x05, 0x00, 0x0A, 0xAA, 0xBC, 0x00, 0x05, 0x05, 0x06, 0x01, 0x00, 0x00, 0x00, 0x10, 0x11, 0x12, 0x13,
          0x14, 0x15, 0x16, 0x17},
         CString("(ID=") + kIdHex + ", Timeout=1286)", 0x0506},
        {"TagGetInfoById passthrough", [](CRuvProtocol& e) { return e.TagGetInfoById(5, kId, 0x0506); },
         {0xFF, 0x05, 0x00, 0x0F, 0xAA, 0x7A, 0x00, 0x05, 0, 0, 0, 0, 0, 0x11, 0x02, 0x02, 0x00, 0x0C,
          0xBC, 0x05, 0x06, 0x01, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x03, 0x00},
         CString("(ID=") + kIdHex + ", Timeout=1286)", std::nullopt, kOldGateway},
        {"TagGetInfoById without ID native", [](CRuvProtocol& e) { return e.TagGetInfoById(5, nullptr, 0x0506); },
         Net(5, 0xBC, {0x05, 0x06, 0, 0, 0, 0}, kNoId), "(Timeout=1286)", 0x0506},
        {"TagGetInfoById without ID passthrough",
         [](CRuvProtocol& e) { return e.TagGetInfoById(5, nullptr, 0x0506); },
         Pass(5, ZelFrameOf(0xBC, Concat({{0x05, 0x06, 0}, kNoId}))), "(Timeout=1286)", std::nullopt, kOldGateway},
        {"TagFillDataById native", [](CRuvProtocol& e) { return e.TagFillDataById(5, kId, 1, 2, 0x0506, 0xCC); },
         {0xFF, 0x05, 0x00, 0x0C, 0xAA, 0xA4, 0x00, 0x05, 0x05, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x10, 0x11,
          0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0xCC, 0x00},
         CString("(ID=") + kIdHex + ", Start=1, Length=2, Timeout=1286, Data=CC)", 0x0506},
        {"TagFillDataById passthrough", [](CRuvProtocol& e) { return e.TagFillDataById(5, kId, 1, 2, 0x0506, 0xCC); },
         Pass(5, ZelFrameOf(0x94, Concat({{0, 0, 0, 1, 0, 2, 0x05, 0x06}, kIdBytes, {0xCC}}))),
         CString("(ID=") + kIdHex + ", Start=1, Length=2, Timeout=1286, Data=CC)", std::nullopt, kOldGateway},
        {"TagGetInfoAll native", [](CRuvProtocol& e) { return e.TagGetInfoAll(5, 1, 2, 3, 0x0506); },
         Net(5, 0xBD, {0x05, 0x06, 1, 2, 3, 0}), "(Anticollision Mode=2, Taglimit=3, Timeout=1286)", 0x0506},
        {"TagGetInfoAll passthrough", [](CRuvProtocol& e) { return e.TagGetInfoAll(5, 1, 2, 3, 0x0506); },
         {0xFF, 0x05, 0x00, 0x0C, 0xAA, 0x7A, 0x00, 0x05, 0, 0, 0, 0, 0, 0x0B, 0x02, 0x02, 0x00, 0x06, 0xBD, 1, 2, 3,
          0x05, 0x06, 0x03, 0x00},
         "(Anticollision Mode=2, Taglimit=3, Timeout=1286)", std::nullopt, kOldGateway},
        {"TagFillAll native", [](CRuvProtocol& e) { return e.TagFillAll(5, 1, 2, 3, 16, 32, 0x0506, 0xCC); },
         Net(5, 0x94, {0x05, 0x06, 0, 16, 0, 32}, {1, 2, 3, 0xCC}),
         "(AFI=1, Anticollision Mode=2, Taglimit=3, Start=16, Length=32, Timeout=1286, Data=CC)", 0x0506},
        {"TagFillAll passthrough", [](CRuvProtocol& e) { return e.TagFillAll(5, 1, 2, 3, 16, 32, 0x0506, 0xCC); },
         Pass(5, ZelFrameOf(0x84, {1, 2, 3, 0, 16, 0, 32, 0x05, 0x06, 0xCC})),
         "(AFI=1, Anticollision Mode=2, Taglimit=3, Start=16, Length=32, Timeout=1286, Data=CC)", 0x0506,
         kOldGateway},
        {"TagWriteAfi native", [](CRuvProtocol& e) { return e.TagWriteAfi(5, kId, 0x0506, 9); },
         Net(5, 0xB8, {0x05, 0x06, 1, 0, 0, 0}, Concat({kIdBytes, {9}})),
         CString("(ID=") + kIdHex + ", New AFI=9, Timeout=1286)", 0x0506},
        {"TagWriteAfi without ID passthrough", [](CRuvProtocol& e) { return e.TagWriteAfi(5, nullptr, 0x0506, 9); },
         Pass(5, ZelFrameOf(0xB8, Concat({{0x05, 0x06, 0}, kNoId, {9}}))), "(New AFI=9, Timeout=1286)", std::nullopt,
         kOldGateway},
        {"TagWriteAfiAll native", [](CRuvProtocol& e) { return e.TagWriteAfiAll(5, 1, 2, 3, 0x0506, 9); },
         Net(5, 0xBA, {0x05, 0x06, 1, 2, 3, 9}), "(Anticollision Mode=2, Taglimit=3, Timeout=1286, New AFI=9)",
         0x0506},
        {"TagWriteAfiAll passthrough", [](CRuvProtocol& e) { return e.TagWriteAfiAll(5, 1, 2, 3, 0x0506, 9); },
         Pass(5, ZelFrameOf(0xBA, {1, 2, 3, 0x05, 0x06, 9})),
         "(Anticollision Mode=2, Taglimit=3, Timeout=1286, New AFI=9)", std::nullopt, kOldGateway},
        {"TagLockAfi native", [](CRuvProtocol& e) { return e.TagLockAfi(5, kId, 0x0506); },
         Net(5, 0xB9, {0x05, 0x06, 1, 0, 0, 0}, kIdBytes), CString("(ID=") + kIdHex + ", Timeout=1286)", 0x0506},
        {"TagLockAfi passthrough", [](CRuvProtocol& e) { return e.TagLockAfi(5, kId, 0x0506); },
         Pass(5, ZelFrameOf(0xB9, Concat({{0x05, 0x06, 1}, kIdBytes}))), CString("(ID=") + kIdHex + ", Timeout=1286)",
         std::nullopt, kOldGateway},
        {"TagLockAfiAll native", [](CRuvProtocol& e) { return e.TagLockAfiAll(5, 1, 2, 3, 0x0506); },
         Net(5, 0xBB, {0x05, 0x06, 1, 2, 3, 0}), "(Anticollision Mode=2, Taglimit=3,Timeout=1286)", 0x0506},
        {"TagLockAfiAll passthrough", [](CRuvProtocol& e) { return e.TagLockAfiAll(5, 1, 2, 3, 0x0506); },
         Pass(5, ZelFrameOf(0xBB, {1, 2, 3, 0x05, 0x06})), "(Anticollision Mode=2, Taglimit=3,Timeout=1286)",
         std::nullopt, kOldGateway},
        {"TagSetEasBit set native", [](CRuvProtocol& e) { return e.TagSetEasBit(5, kId, 0x0506, 1); },
         Net(5, 0xB0, {0x05, 0x06, 0, 0, 0, 8}, kIdBytes), CString("(ID=") + kIdHex + ", Timeout=1286)", 0x0506},
        {"TagSetEasBit clear without ID native", [](CRuvProtocol& e) { return e.TagSetEasBit(5, nullptr, 0x0506, 0); },
         Net(5, 0xB1, {0x05, 0x06, 0, 0, 0, 8}, kNoId), "(Timeout=1286)", 0x0506},
        {"TagSetEasBit passthrough", [](CRuvProtocol& e) { return e.TagSetEasBit(5, kId, 0x0506, 1); },
         Pass(5, ZelFrameOf(0xB0, Concat({{0x05, 0x06, 1}, kIdBytes}))), CString("(ID=") + kIdHex + ", Timeout=1286)",
         std::nullopt, kOldGateway},
        {"TagLockEasBit native", [](CRuvProtocol& e) { return e.TagLockEasBit(5, kId, 0x0506); },
         Net(5, 0xB2, {0x05, 0x06, 0, 0, 0, 8}, kIdBytes), CString("(ID=") + kIdHex + ", Timeout=1286)", 0x0506},
        {"TagLockEasBit without ID native", [](CRuvProtocol& e) { return e.TagLockEasBit(5, nullptr, 0x0506); },
         Net(5, 0xB2, {0x05, 0x06, 0, 0, 0, 0}, kNoId), "(Timeout=1286)", 0x0506},
        {"TagEasAlarm without ID native", [](CRuvProtocol& e) { return e.TagEasAlarm(5, nullptr, 0x0506); },
         Net(5, 0xB3, {0x05, 0x06, 0, 0, 0, 0}, kNoId), "(Timeout=1286)", 0x0506},
        {"TagEasAlarm passthrough", [](CRuvProtocol& e) { return e.TagEasAlarm(5, nullptr, 0x0506); },
         Pass(5, ZelFrameOf(0xB3, Concat({{0x05, 0x06, 0}, kNoId}))), "(Timeout=1286)", std::nullopt, kOldGateway},
        {"TagSetEasBitAll set native", [](CRuvProtocol& e) { return e.TagSetEasBitAll(5, 1, 2, 3, 0x0506, 1); },
         Net(5, 0xB4, {0x05, 0x06, 1, 2, 3, 0}), "(AFI=1, Anticollision Mode=2, Taglimit=3, Timeout=1286)", 0x0506},
        {"TagSetEasBitAll clear passthrough", [](CRuvProtocol& e) { return e.TagSetEasBitAll(5, 1, 2, 3, 0x0506, 0); },
         Pass(5, ZelFrameOf(0xB5, {1, 2, 3, 0x05, 0x06})), "(AFI=1, Anticollision Mode=2, Taglimit=3, Timeout=1286)",
         std::nullopt, kOldGateway},
        {"TagLockEasBitAll native", [](CRuvProtocol& e) { return e.TagLockEasBitAll(5, 1, 2, 3, 0x0506); },
         Net(5, 0xB6, {0x05, 0x06, 1, 2, 3, 0}), "(AFI=1, Anticollision Mode=2, Taglimit=3, Timeout=1286)", 0x0506},
        {"TagEasAlarmAll native", [](CRuvProtocol& e) { return e.TagEasAlarmAll(5, 1, 2, 3, 0x0506); },
         Net(5, 0xB7, {0x05, 0x06, 1, 2, 3, 0}), "(AFI=1, Anticollision Mode=2, Taglimit=3, Timeout=1286)"},
        {"TagEasAlarmAll passthrough", [](CRuvProtocol& e) { return e.TagEasAlarmAll(5, 1, 2, 3, 0x0506); },
         Pass(5, ZelFrameOf(0xB7, {1, 2, 3, 0x05, 0x06})), "(AFI=1, Anticollision Mode=2, Taglimit=3, Timeout=1286)",
         std::nullopt, kOldGateway},
        {"MultitagContinuousReadData with ID native",
         [](CRuvProtocol& e) { return e.MultitagContinuousReadData(5, 1, 2, 0x0111, 0x0212, 0x13, 1, 0x15); },
         Net(5, 0x9E, {0x15, 0x13, 0x01, 0x11, 0x02, 0x12}, {1, 2}),
         "(AFI=1, Anticollision Mode=2, Start=273, Length=530, Delay=19)"},
        {"MultitagContinuousReadData with ID passthrough",
         [](CRuvProtocol& e) { return e.MultitagContinuousReadData(5, 1, 2, 0x0111, 0x0212, 0x13, 1, 0x15); },
         Pass(5, ZelFrameOf(0x8E, {1, 2, 0x01, 0x11, 0x02, 0x12, 0x13, 0x15})),
         "(AFI=1, Anticollision Mode=2, Start=273, Length=530, Delay=19)", std::nullopt, kOldGateway},
        {"MultitagContinuousReadData stop native",
         [](CRuvProtocol& e) { return e.MultitagContinuousReadData(5, 1, 2, 0x0111, 0, 0x13, 0, 0x15); },
         Net(5, 0x9D, {0x00, 0x13, 0x01, 0x11, 0, 0}, {1, 2}), "(STOP)"},
        {"MultitagContinuousReadData stop passthrough",
         [](CRuvProtocol& e) { return e.MultitagContinuousReadData(5, 1, 2, 0x0111, 0, 0x13, 0, 0x15); },
         Pass(5, ZelFrameOf(0x8D, {1, 2, 0x01, 0x11, 0, 0, 0x13})), "(STOP)", std::nullopt, kOldGateway},
        {"MultitagContinuousReadData stop with ID",
         [](CRuvProtocol& e) { return e.MultitagContinuousReadData(5, 1, 2, 0x0111, 0x0212, 0x13, 1, 0); },
         Net(5, 0x9E, {0x00, 0x13, 0x01, 0x11, 0x02, 0x12}, {1, 2}), "(STOP)"},

        // Always a passthrough, whatever the gateway's version.
        {"ResetTagCounter", [](CRuvProtocol& e) { return e.ResetTagCounter(5); },
         {0xFF, 0x05, 0x00, 0x09, 0xAA, 0x7A, 0x00, 0x05, 0, 0, 0, 0, 0, 0x06, 0x02, 0x02, 0x00, 0x01, 0x5F, 0x03},
         ""},
        {"GetIpAddress", [](CRuvProtocol& e) { return e.GetIpAddress(5, 0x77); },
         {0xFF, 0x05, 0x00, 0x0A, 0xAA, 0x7A, 0x00, 0x05, 0, 0, 0, 0, 0, 0x07, 0x02, 0x02, 0x00, 0x02, 0xA8, 0x77,
          0x03, 0x00},
         "(Value=77)"},
        {"ReadFlash", [](CRuvProtocol& e) { return e.ReadFlash(5, 0x0102, 0x0304); },
         Pass(5, ZelFrameOf(0xA6, {0x01, 0x02, 0x03, 0x04})), "(Address=258, Length=772)"},
        {"TestMifareKey", [&](CRuvProtocol& e) { return e.TestMifareKey(5, 3, 0x0506, 0x60, keyA); },
         Pass(5, ZelFrameOf(0xA5, Concat({{3, 0x05, 0x06, 0x60}, Bytes(keyA, keyA + 6)}))), "(Sector=3)"},
        {"LoadMifareKey", [&](CRuvProtocol& e) { return e.LoadMifareKey(5, 3, 0x0506, 0x60, keyA, 0x61, keyB); },
         Pass(5, ZelFrameOf(0xA4, Concat({{3, 0x05, 0x06, 0x60, 0x61}, Bytes(keyA, keyA + 6), Bytes(keyB, keyB + 6)}))),
         "(Sector=3)"},
    };

    for (const BuilderCase& c : cases) {
        SCOPED_TRACE(c.label);
        Gateway().m_strSoftwareVersion = c.gatewayVersion;
        std::memset(Engine().m_aTxFrame, 0xEE, sizeof Engine().m_aTxFrame); // stale bytes of a longer frame
        shell.ClearAll();
        ASSERT_TRUE(c.send(Engine()));

        auto commands = Commands();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0].raw, c.frame);
        EXPECT_EQ(Engine().m_strParamText, c.paramText);
        CString name;
        CRuvProtocol::GetCommandName(c.frame[5], name, device.get());
        EXPECT_EQ(commands[0].detail, name + " " + c.paramText);
        const u8 record = c.recordNode ? c.recordNode : c.frame[1];
        EXPECT_EQ(commands[0].node, FormatText("Node %d", record));
        ASSERT_EQ(shell.sends.size(), 1u);
        EXPECT_DOUBLE_EQ(shell.sends[0].timeout,
                         c.timeoutMs ? *c.timeoutMs / 1000.0 + 2.0 : kDefaultResponseTimeout);
        EXPECT_DOUBLE_EQ(Connection().m_dResponseTimeout, kDefaultResponseTimeout);
        EXPECT_TRUE(shell.Details(LOG_DETAIL).empty());
    }
}

TEST_F(RuvCommandsTest, WaitModeSwitchesHoldForTheirOwnSendAndLeaveTheDefault) {
    struct Switch {
        const char* label;
        std::function<bool(CRuvProtocol&)> send;
        u8 modeDuringSend;
    } switches[] = {
        {"GetControllerList", [](CRuvProtocol& e) { return e.GetControllerList(); }, WAIT_ANY_RESPONSE},
        {"Initialize", [](CRuvProtocol& e) { return e.Initialize(); }, WAIT_NONE},
        {"MoveController", [](CRuvProtocol& e) { return e.MoveController(5, 3); }, WAIT_NONE},
        {"GetMacroList", [](CRuvProtocol& e) { return e.GetMacroList(5); }, WAIT_NONE},
    };
    for (const Switch& s : switches) {
        for (u8 before : {WAIT_NONE, WAIT_FIXED_DELAY, WAIT_ANY_RESPONSE}) {
            SCOPED_TRACE(testing::Message() << s.label << " from mode " << int(before));
            Connection().m_nWaitMode = before;
            shell.ClearAll();
            ASSERT_TRUE(s.send(Engine()));
            ASSERT_EQ(shell.sends.size(), 1u);
            EXPECT_EQ(shell.sends[0].waitMode, s.modeDuringSend);
            EXPECT_EQ(Connection().m_nWaitMode, WAIT_RESPONSE);
        }
    }

    // Every other builder sends with the mode it finds and leaves it alone.
    Connection().m_nWaitMode = WAIT_FIXED_DELAY;
    shell.ClearAll();
    ASSERT_TRUE(Engine().GetName());
    ASSERT_TRUE(Engine().TagRead(5, 0, 4, 500));
    ASSERT_EQ(shell.sends.size(), 2u);
    EXPECT_EQ(shell.sends[0].waitMode, WAIT_FIXED_DELAY);
    EXPECT_EQ(shell.sends[1].waitMode, WAIT_FIXED_DELAY);
    EXPECT_EQ(Connection().m_nWaitMode, WAIT_FIXED_DELAY);
}

TEST_F(RuvCommandsTest, GatewayVersionChoosesTheFormOfEveryCommandAnew) {
    struct Version {
        const char* text;
        bool passthrough;
    } versions[] = {
        {"", true},
        {"NGA-TCP v1.1H.6", true},
        {"NGA-TCP v1.1G.9", true},
        {"NGA-TCP v1.1H.7", false},
        {"NGA-TCP v1.1H.8", false},
        {"NHA-IND v1.2A.0", false},
    };
    for (const Version& v : versions) {
        SCOPED_TRACE(v.text);
        Gateway().m_strSoftwareVersion = v.text;
        shell.ClearAll();
        ASSERT_TRUE(Engine().TagLockAfi(5, kId, 100));
        ASSERT_EQ(Commands().size(), 1u);
        EXPECT_EQ(Commands()[0].raw[5], v.passthrough ? 0x7A : 0xB9);
    }
}

TEST_F(RuvCommandsTest, VersionSwitchFollowsTheCurrentNodeNotTheAddress) {
    Gateway().m_strSoftwareVersion = kOldGateway;
    CNode elsewhere; // a current node that is not behind a gateway: an industrial controller
    elsewhere.m_nKind = 6;
    g_pCurrentNode = &elsewhere;
    shell.ClearAll();
    ASSERT_TRUE(Engine().TagLockAfi(5, kId, 100));
    EXPECT_EQ(Commands().at(0).raw[5], 0xB9);

    // The gateway checked is node 32 of the current device, not of the engine's own device.
    auto current = std::make_unique<CDevice>();
    current->SetKind(17);
    current->m_aNodes[kGatewayNodeAddress].m_strSoftwareVersion = kNewGateway;
    g_pCurrentDevice = current.get();
    g_pCurrentNode = &current->m_aNodes[5];
    shell.ClearAll();
    ASSERT_TRUE(Engine().TagLockAfi(5, kId, 100));
    EXPECT_EQ(Commands().at(0).raw[5], 0xB9);
    g_pCurrentDevice = device.get();
}

TEST_F(RuvCommandsTest, IndustrialControllerAlwaysGetsTheNativeForm) {
    for (u8 kind : {6, 7, 11, 12}) {
        SCOPED_TRACE(int(kind));
        UseDevice(kind);
        g_pCurrentNode = &device->m_aNodes[1];
        shell.ClearAll();
        ASSERT_TRUE(Engine().TagGetInfoById(1, kId, 0x0506));
        EXPECT_EQ(Commands().at(0).raw, Net(1, 0xBC, {0x05, 0x06, 1, 0, 0, 0}, kIdBytes));
        // Commands that exist only in the direct protocol still travel as passthrough.
        ASSERT_TRUE(Engine().ResetTagCounter(1));
        EXPECT_EQ(Commands().at(1).raw, Pass(1, ZelFrameOf(0x5F)));
    }
}

TEST_F(RuvCommandsTest, DataTooLongForOneFrameIsRefusedWhole) {
    const Bytes big(4000, 0x5A);
    struct Refusal {
        const char* label;
        std::function<bool(CRuvProtocol&)> send;
        const char* detail;
    } refusals[] = {
        {"TagWrite", [&](CRuvProtocol& e) { return e.TagWrite(5, 0, 2111, 1000, big.data()); },
         "Command data too long for one frame (2111 bytes)"},
        {"TagWriteDataById",
         [&](CRuvProtocol& e) { return e.TagWriteDataById(5, kId, 0, 2101, 1000, big.data()); },
         "Command data too long for one frame (2111 bytes)"},
        {"TagWriteDataByEpc",
         [&](CRuvProtocol& e) { return e.TagWriteDataByEpc(5, kEpc, 0, 0xFFFF, 1000, big.data()); },
         "Command data too long for one frame (65549 bytes)"},
        {"TagWriteAll", [&](CRuvProtocol& e) { return e.TagWriteAll(5, 0, 0, 1, 0, 2107, 1000, big.data()); },
         "Command data too long for one frame (2111 bytes)"},
        {"SetName", [](CRuvProtocol& e) { return e.SetName(CString('N', 256)); },
         "Command not sent: name too long (256 characters)"},
        {"SetControllerName", [](CRuvProtocol& e) { return e.SetControllerName(5, CString('N', 300)); },
         "Command not sent: name too long (300 characters)"},
        {"SetMacroName", [](CRuvProtocol& e) { return e.SetMacroName(5, 1, CString('N', 256)); },
         "Command not sent: name too long (256 characters)"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.label);
        Engine().m_strParamText = "untouched";
        shell.ClearAll();
        EXPECT_FALSE(r.send(Engine()));
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(shell.Details(LOG_DETAIL), std::vector<CString>{r.detail});
        EXPECT_EQ(Engine().m_strParamText, "untouched");
    }

    // The largest write that fits fills the frame to its last byte; a 530-byte write needs LENhi.
    shell.ClearAll();
    ASSERT_TRUE(Engine().TagWrite(5, 0, 2110, 1000, big.data()));
    ASSERT_TRUE(Engine().TagWrite(5, 0, 530, 1000, big.data()));
    ASSERT_TRUE(Engine().SetName(CString('N', 255)));
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].raw.size(), kFrameBufferSize);
    EXPECT_EQ(commands[1].raw[2], 0x01);
    EXPECT_EQ(commands[1].raw[3], 0x0F);
    EXPECT_EQ(commands[2].raw[13], 255);
}

TEST_F(RuvCommandsTest, NodeAddressOutsideTheRecordsSendsNothing) {
    Connection().m_bOffline = 1;
    struct Call {
        const char* label;
        std::function<bool(CRuvProtocol&)> send;
    } calls[] = {
        {"TagRead 0", [](CRuvProtocol& e) { return e.TagRead(0, 0, 4, 100); }},
        {"TagRead 33", [](CRuvProtocol& e) { return e.TagRead(33, 0, 4, 100); }},
        {"GetControllerInfo 200", [](CRuvProtocol& e) { return e.GetControllerInfo(200); }},
        {"GetControllerConfiguration 0", [](CRuvProtocol& e) { return e.GetControllerConfiguration(0); }},
        {"MoveController from 0", [](CRuvProtocol& e) { return e.MoveController(0, 3); }},
        {"TagGetInfoById 40", [](CRuvProtocol& e) { return e.TagGetInfoById(40, kId, 100); }},
        {"ResetTagCounter 255", [](CRuvProtocol& e) { return e.ResetTagCounter(255); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.label);
        shell.ClearAll();
        EXPECT_FALSE(call.send(Engine()));
        EXPECT_TRUE(Commands().empty());
        EXPECT_EQ(shell.Details(LOG_DETAIL).size(), 1u);
        EXPECT_TRUE(shell.RowsOfKind(0).empty()); // no placeholder Misc Info lines
    }
    EXPECT_TRUE(device->m_aNodes[0].m_strMfrId.IsEmpty());
}

TEST_F(RuvCommandsTest, OfflineGatewaySoftwareVersionFollowsTheCurrentDeviceKind) {
    struct KindVersion {
        u8 kind;
        const char* version;
    } kinds[] = {
        {13, "NGA-232 X.XX.X"}, {14, "NGA-DNT X.XX.X"}, {15, "NGA-IND X.XX.X"}, {16, "NGA-PBS X.XX.X"},
        {17, "NGA-TCP X.XX.X"}, {18, "NHA-IND X.XX.X"}, {19, "NHA-TCP X.XX.X"}, {6, "kept"},
    };
    for (const KindVersion& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        UseDevice(k.kind);
        Connection().m_bOffline = 1;
        Gateway().m_strSoftwareVersion = "kept";
        ASSERT_TRUE(Engine().GetSoftwareVersion());
        EXPECT_EQ(Gateway().m_strSoftwareVersion, k.version);
    }

    // Online nothing is filled in.
    UseDevice(17);
    Gateway().m_strSoftwareVersion = "kept";
    ASSERT_TRUE(Engine().GetSoftwareVersion());
    EXPECT_EQ(Gateway().m_strSoftwareVersion, "kept");
}

TEST_F(RuvCommandsTest, OfflineGatewayReadsFillTheGatewayRecord) {
    Connection().m_bOffline = 1;
    CNode& gateway = Gateway();
    gateway.m_nGatewayErrorCode = 9;
    gateway.m_nGatewayErrorNode = 4;
    ASSERT_TRUE(Engine().GetName());
    ASSERT_TRUE(Engine().GetDipswitchSettings());
    ASSERT_TRUE(Engine().GetNotificationsSettings());
    ASSERT_TRUE(Engine().GetClearErrorInfo(1));
    ASSERT_TRUE(Engine().GetTime());
    ASSERT_TRUE(Engine().GetSubnetBaudRate());
    ASSERT_TRUE(Engine().GetSerialBaudRate());
    ASSERT_TRUE(Engine().GetDevicenetInfo());
    ASSERT_TRUE(Engine().GetProfibusInfo());

    EXPECT_EQ(device->m_strName, "Hub/Gateway");
    EXPECT_EQ(gateway.m_strName, "Hub/Gateway");
    EXPECT_EQ(gateway.m_nSwitches, 3);
    EXPECT_EQ(gateway.m_wNotificationMask, 0x03FF);
    EXPECT_EQ(gateway.m_strGatewayErrorTime, "0:00:00");
    EXPECT_EQ(gateway.m_strGatewayErrorText, "No Error");
    EXPECT_EQ(gateway.m_nGatewayErrorCode, 0);
    EXPECT_EQ(gateway.m_nGatewayErrorNode, 0);
    EXPECT_EQ(gateway.m_strGatewayErrorCodeText, shell.GetGatewayErrorText(0));
    EXPECT_EQ(gateway.m_strGatewayTime, "Now");
    EXPECT_EQ(gateway.m_nSubnetSpeed, 0);
    EXPECT_EQ(gateway.m_nSerialBaud, 0);
    EXPECT_EQ(gateway.m_nDevicenetMacId, 63);
    EXPECT_EQ(gateway.m_nDevicenetBaud, 0);
    EXPECT_EQ(gateway.m_nProfibusAddress, 125);
    EXPECT_EQ(gateway.m_wProfibusInputSize, 64);
    EXPECT_EQ(gateway.m_wProfibusOutputSize, 64);
    EXPECT_EQ(Commands().size(), 9u); // each still logs its command
}

TEST_F(RuvCommandsTest, OfflineControllerListReadsFourHealthyControllers) {
    Connection().m_bOffline = 1;
    Connection().m_nWaitMode = WAIT_NONE;
    device->m_aNodes[2].m_nKind = kNodeKindAbsent;
    device->m_aNodes[5].m_strMfrId = "untouched";
    ASSERT_TRUE(Engine().GetControllerList());

    std::vector<std::pair<u8, u8>> sent; // node, opcode of each Command entry
    for (const auto& row : Commands())
        sent.push_back({row.raw[1], row.raw[5]});
    std::vector<std::pair<u8, u8>> expected;
    for (u8 node = 1; node <= 4; ++node)
        for (u8 opcode : {0x30, 0x33, 0x38, 0x39, 0x35})
            expected.push_back({node, opcode});
    expected.push_back({kGateway, 0x13});
    EXPECT_EQ(sent, expected);
    EXPECT_EQ(shell.sends.back().waitMode, WAIT_ANY_RESPONSE);
    EXPECT_EQ(Connection().m_nWaitMode, WAIT_RESPONSE);

    const u8 types[5] = {0, 1, 3, 2, kControllerTypeUhf};
    for (u8 node = 1; node <= 4; ++node) {
        SCOPED_TRACE(int(node));
        const CNode& record = device->m_aNodes[node];
        EXPECT_EQ(record.m_nStatus, NODE_HEALTHY);
        EXPECT_EQ(record.m_nKind, kNodeKindBehindGateway);
        EXPECT_EQ(record.m_config.m_nControllerType, types[node]);
        EXPECT_EQ(record.m_strShortKindName, GetControllerTypeName(types[node]));
        EXPECT_EQ(record.m_strMfrId, "12345678");
        EXPECT_EQ(record.m_strFirmwareCrc, "1234");
        EXPECT_EQ(record.m_strSoftwareVersion, "X.X.X.X");
        EXPECT_EQ(record.m_strLoaderVersion, "X.X.X.X");
        EXPECT_EQ(record.m_config.m_dwCrLength, 10u);
        EXPECT_EQ(record.m_config.m_aVersion[2], 0x58);
    }
    EXPECT_EQ(device->m_aNodes[5].m_strMfrId, "untouched");

    std::vector<CString> misc;
    for (const auto& row : shell.RowsOfKind(0))
        misc.push_back(row.detail);
    ASSERT_EQ(misc.size(), 12u);
    EXPECT_EQ(misc[0], "# Device Type: Vexa R-14");
    EXPECT_EQ(misc[1], "# S/W Version: X.X.X.X");
    EXPECT_EQ(misc[2], "# Loader Version: X.X.X.X");
    EXPECT_EQ(misc[9], CString("# Device Type: ") + GetControllerTypeName(kControllerTypeUhf));
}

TEST_F(RuvCommandsTest, OfflineControllerPlaceholdersOfAnIndustrialController) {
    const struct {
        u8 kind;
        u8 type;
    } kinds[] = {{6, 2}, {7, 2}, {11, kControllerTypeUhf}, {12, kControllerTypeUhf}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(int(k.kind));
        UseDevice(k.kind);
        Connection().m_bOffline = 1;
        CNode& record = device->m_aNodes[1];
        record.m_config.m_nCrDelay = 9;
        record.m_config.m_nOptions1 = 0xFF;
        record.m_nSpecialSw = 2;
        record.m_strEthernetModule = "QTM-E001";
        ASSERT_TRUE(Engine().GetControllerConfiguration(1));
        EXPECT_EQ(record.m_config.m_nControllerType, k.type);
        EXPECT_EQ(record.m_config.m_nCrDelay, 1);
        EXPECT_EQ(record.m_config.m_nTagType, 1);
        EXPECT_EQ(record.m_config.m_nOptions1, 0);
        EXPECT_EQ(record.m_nSpecialSw, 0u);
        EXPECT_EQ(record.m_strSoftwareVersion, "X.X.X.X");
        record.m_config.m_nControllerType = 0;
        ASSERT_TRUE(Engine().GetControllerInfo(1));
        EXPECT_EQ(record.m_config.m_nControllerType, k.type);
        EXPECT_TRUE(record.m_strEthernetModule.IsEmpty());
        EXPECT_EQ(record.m_strShortKindName, GetControllerTypeName(k.type));
    }

    // A controller behind a gateway beyond node 4 keeps its type; a gateway kind changes nothing.
    UseDevice(17);
    Connection().m_bOffline = 1;
    device->m_aNodes[7].m_config.m_nControllerType = 4;
    ASSERT_TRUE(Engine().GetControllerInfo(7));
    EXPECT_EQ(device->m_aNodes[7].m_config.m_nControllerType, 4);
    EXPECT_EQ(device->m_aNodes[7].m_strMfrId, "12345678");
}

TEST_F(RuvCommandsTest, SectorKeysHideRawBytesAndAppearInNoText) {
    const u8 currentKey[6] = {0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6};
    const u8 newKey[6] = {0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6};
    ASSERT_TRUE(Engine().GetName());
    ASSERT_TRUE(Engine().LoadMifareKey(5, 7, 1000, 0x60, currentKey, 0x61, newKey));
    ASSERT_TRUE(Engine().GetName());
    ASSERT_EQ(shell.sends.size(), 3u);
    EXPECT_EQ(shell.sends[0].hideRawBytes, 0);
    EXPECT_EQ(shell.sends[1].hideRawBytes, 1); // set before the key command's own entry
    EXPECT_EQ(shell.sends[2].hideRawBytes, 1);
    EXPECT_EQ(app.m_bHideRawBytes, 1);

    // Keys only in the frame handed to the log (which shows no raw bytes now), never in a text.
    auto keyText = [](const CString& text) { return text.Find("C1C2") >= 0 || text.Find("D1D2") >= 0; };
    for (const auto& row : shell.rows)
        EXPECT_FALSE(keyText(row.detail)) << row.detail.GetString();
    EXPECT_NE(Commands().at(1).detail.Find("(Sector=7)"), -1);

    // The transmit frames forget the keys once sent.
    shell.ClearAll();
    ASSERT_TRUE(Engine().TestMifareKey(5, 7, 1000, 0x60, currentKey));
    EXPECT_EQ(Engine().m_strParamText, "(Sector=7)");
    auto hasKey = [&](const u8* frame, std::size_t size) {
        const u8* end = frame + size;
        return std::search(frame, end, currentKey, currentKey + 6) != end;
    };
    EXPECT_FALSE(hasKey(Engine().m_aTxFrame, sizeof Engine().m_aTxFrame));
    EXPECT_FALSE(hasKey(Connection().m_zel.m_aTxFrame, sizeof Connection().m_zel.m_aTxFrame));
    const Bytes sent = Commands().at(0).raw;
    EXPECT_TRUE(hasKey(sent.data(), sent.size()));
}

} // namespace
