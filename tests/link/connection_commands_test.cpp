/*
 * Runs the command methods of CDeviceConnection against a made-up device and checks which of two
 * protocol engines sends the frame, with which opcode, or that nothing is sent. The routing tests
 * list methods with their expected opcodes and combine that table with rules of device kind,
 * protocol byte, result and sender. ExpectRouting builds a new device for each rule, calls the
 * methods on it in turn and reads the outcome from the rows the recording shell collected. The
 * later tests use the same fixture but look more closely at single frames, log text and the limits
 * of numeric fields. The fixture installs its own application state and current-device pointer in
 * globals and takes them out again when a test ends.
 */
#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "link/shell_services.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

constexpr u8 kDirectKind = 2;   // serial RFID controller: protocol byte 1
constexpr u8 kNetworkKind = 17; // TCP/IP gateway: protocol byte 0
// Selects neither engine. Methods that choose by protocol byte must return false for it and log
// nothing, while the gateway-level commands must still go out through the network engine.
constexpr u8 kUnknownProtocol = 7;

constexpr u8 kId[8] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
constexpr u8 kEpc[12] = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB};
constexpr u8 kKey[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
constexpr u8 kMac[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
constexpr u8 kAddress[4] = {192, 168, 1, 10};
// Seven letters are given, so the remaining 25 bytes of the 32 are zero.
constexpr u8 kStationName[32] = {'s', 't', 'a', 't', 'i', 'o', 'n'};
constexpr u16 kNotes[2] = {440, 880};
// Data for the write and download calls: four given bytes, then 124 zeros. A row that writes from
// this array must not pass a length above 128, or the method could be led past its end.
constexpr u8 kBlock[128] = {1, 2, 3, 4};

// Nothing has two uses: as an expectation it means that a call must leave no log rows at all, and
// as a result of SenderOf it means that the bytes match neither frame start.
enum class Sender { Nothing, Network, Direct };

// Gives words for the assertion in ExpectRouting, so that a failure prints "direct" against
// "network" instead of bare enum values. The default branch covers Nothing.
const char* SenderName(Sender sender) {
    switch (sender) {
    case Sender::Network: return "network";
    case Sender::Direct: return "direct";
    default: return "nothing";
    }
}

// A network command frame starts FF, a direct one 02 02; the opcode is byte 5 or byte 4.
Sender SenderOf(const Bytes& raw) {
    // The size test comes first so that raw[0] is not read from an empty vector. It also demands
    // six bytes, so a frame reported as Network is certain to have the opcode at index 5.
    if (raw.size() > 5 && raw[0] == 0xFF) return Sender::Network;
    // Five bytes are enough here because the direct opcode sits at index 4. A shorter frame falls
    // through to Nothing even if it starts with 02 02.
    if (raw.size() > 4 && raw[0] == 0x02 && raw[1] == 0x02) return Sender::Direct;
    return Sender::Nothing;
}

using Call = std::function<bool(CDeviceConnection&)>;

// One command method with the opcodes its network and direct builders send.
struct MethodCase {
    // The fields are filled by position, so a direct-only row has to write 0 for the network
    // opcode before it can give the direct one. A network-only row can stop early and leave
    // directOpcode at its default 0. An opcode left at 0 this way is not compared as long as no
    // rule of that test expects the engine it belongs to.
    const char* name;
    Call call;
    u8 networkOpcode = 0;
    u8 directOpcode = 0;
};

// One line of the routing table: a device of this kind with this protocol byte.
struct RouteRule {
    u8 kind;
    u8 protocol;
    // The result is kept apart from the sender because one does not follow from the other:
    // GetControllerStatus and GetMacroList return true on the direct protocol although they send
    // nothing.
    bool result;
    Sender sender;
};

// A device slot whose connection writes nothing and waits for nothing: what a command method sent
// is seen only as the raw bytes of the Command entries.
class ConnectionCommandsTest : public ::testing::Test {
protected:
    ConnectionCommandsTest() {
        // The members already exist when the constructor body runs, so the address handed over
        // points to a complete state object. It stays installed until the destructor replaces it
        // with null.
        SetAppState(&state);
        state.m_bSlowDownload = 1; // Download Software frames are logged too
    }
    ~ConnectionCommandsTest() override {
        // The destructor body runs before the members are destroyed, so the globals are cleared
        // while device and state still exist. Without this, the next test would start with
        // pointers to dead objects.
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
        SetAppState(nullptr);
    }

    // Replaces the fixture's device, which destroys the previous one. The reference returned
    // therefore holds only until the next call of NewDevice and must not be kept across it. Kind
    // and protocol byte are set independently, which lets the rules pair a direct kind with the
    // network protocol and the other way round.
    CDeviceConnection& NewDevice(u8 kind, u8 protocol) {
        device = std::make_unique<CDevice>();
        device->SetKind(kind);
        device->m_strPort = "Port";
        device->m_connection.m_nTransport = 0;
        device->m_connection.m_nProtocol = protocol;
        // A gateway that knows the native form of every tag command: passthrough only where always.
        device->m_aNodes[kGatewayNodeAddress].m_strSoftwareVersion = "NGA-TCP v1.1H.7";
        g_pCurrentDevice = device.get();
        g_pCurrentNode = nullptr;
        // Drops rows recorded for an earlier device, so the counts a test makes after this call
        // start from zero.
        shell.Clear();
        return device->m_connection;
    }

    // Builds a new vector on every call, holding just the rows of kind LOG_COMMAND. An element
    // must be copied out, or the vector kept in a variable, if it is needed beyond the expression
    // that made the call.
    std::vector<LoggedRow> Commands() const { return shell.RowsOfKind(LOG_COMMAND); }

    // Runs every method under every rule and checks the result, the engine that sent and its opcode.
    void ExpectRouting(const std::vector<MethodCase>& methods, const std::vector<RouteRule>& rules) {
        // One device serves the whole method list of a rule, so anything a method changes in the
        // connection is still there for the methods after it. Only the log and the raw-bytes flag
        // are put back between calls. With 6 methods and 5 rules, as in the network-only test,
        // this makes 30 calls on 5 devices.
        for (const RouteRule& rule : rules) {
            CDeviceConnection& connection = NewDevice(rule.kind, rule.protocol);
            for (const MethodCase& method : methods) {
                // Every row runs through the same assertions, so a failure would not show which
                // one it came from. The trace adds it, for example "GetMacro kind 2 protocol 1".
                SCOPED_TRACE(std::string(method.name) + " kind " + std::to_string(rule.kind) + " protocol " +
                             std::to_string(rule.protocol));
                // Rows of the previous method have to go, since the checks below expect either no
                // rows or exactly one command.
                shell.Clear();
                // The opcode checks depend on the raw bytes in the log row, so the flag is set to
                // 0 before each call, whatever value an earlier call may have left in it.
                state.m_bHideRawBytes = 0;
                EXPECT_EQ(method.call(connection), rule.result);
                // A rule without a sender is stricter than a missing command: no row of any kind
                // may be logged, so a Detail line would fail it too, and no message box may
                // appear. The continue is needed because there is no frame to inspect afterwards.
                if (rule.sender == Sender::Nothing) {
                    EXPECT_TRUE(shell.rows.empty()) << "logged " << shell.rows.size() << " rows";
                    EXPECT_TRUE(shell.messageBoxes.empty());
                    continue;
                }
                const std::vector<LoggedRow> sent = Commands();
                // This must be an ASSERT because the next lines read sent[0]. On failure it
                // returns from ExpectRouting, so the remaining methods and rules of this call are
                // skipped. The test that called it carries on.
                ASSERT_EQ(sent.size(), 1u);
                // The engine is checked before the opcode because the same byte can belong to both
                // protocols. Network 0x57 is DisableTrigger, for example, while direct 0x57 is
                // GetTrigger, and TagReadId uses 0x07 in both, so the opcode alone would not prove
                // the route.
                EXPECT_STREQ(SenderName(SenderOf(sent[0].raw)), SenderName(rule.sender));
                if (rule.sender == Sender::Network)
                    EXPECT_EQ(sent[0].raw[5], method.networkOpcode);
                else if (rule.sender == Sender::Direct)
                    EXPECT_EQ(sent[0].raw[4], method.directOpcode);
            }
        }
    }

    // Members are destroyed in reverse order: the device goes first, while the state and the shell
    // are still alive.
    RecordingShell shell;
    CAppState state;
    std::unique_ptr<CDevice> device;
};

// SetTrigger only has to accept this record and send it. The routing test compares the engine and
// the opcode, not the trigger fields in the frame.
TriggerRecord SampleTrigger() {
    TriggerRecord trigger;
    trigger.m_nCondition = 1;
    trigger.m_wInputMask = 0x0001;
    return trigger;
}

// Serves the same purpose for SetUhfConfiguration: the contents reach the method but are not
// compared afterwards.
UhfConfigBlock SampleUhf() {
    UhfConfigBlock uhf;
    uhf.m_wPower = 500;
    return uhf;
}

TEST_F(ConnectionCommandsTest, GatewayLevelCommandsGoToTheNetworkEngineWhateverTheProtocolByte) {
    // Direct opcodes are left out because no rule of this test expects the direct engine.
    // ClearPendingResponses and ClearPendingResponsesForNode share 0x79, so this table shows that
    // both are sent but cannot tell one from the other.
    const std::vector<MethodCase> methods = {
        {"GetSoftwareVersion", [](auto& c) { return c.GetSoftwareVersion(); }, 0x10},
        {"GetControllerList", [](auto& c) { return c.GetControllerList(); }, 0x13},
        {"GetClearErrorInfo", [](auto& c) { return c.GetClearErrorInfo(1); }, 0x15},
        {"GetDipswitchSettings", [](auto& c) { return c.GetDipswitchSettings(); }, 0x12},
        {"GetTime", [](auto& c) { return c.GetTime(); }, 0x16},
        {"GetHubOutputs", [](auto& c) { return c.GetHubOutputs(); }, 0x1B},
        {"GetHubInputs", [](auto& c) { return c.GetHubInputs(); }, 0x1A},
        {"GetSubnetBaudRate", [](auto& c) { return c.GetSubnetBaudRate(); }, 0x1C},
        {"GetName", [](auto& c) { return c.GetName(); }, 0x11},
        {"GetNotificationsSettings", [](auto& c) { return c.GetNotificationsSettings(); }, 0x14},
        {"GetConfigurationSegment", [](auto& c) { return c.GetConfigurationSegment(3); }, 0x83},
        {"SetTime", [](auto& c) { return c.SetTime(CTime(1700000000)); }, 0x26},
        {"SetHubOutputs", [](auto& c) { return c.SetHubOutputs(0x00FF, 0x0F0F); }, 0x2A},
        {"SetSubnetBaudRate", [](auto& c) { return c.SetSubnetBaudRate(2); }, 0x2C},
        {"SetInactiveIdScanningMode", [](auto& c) { return c.SetInactiveIdScanningMode(1); }, 0x7B},
        {"SetName", [](auto& c) { return c.SetName("Line 4"); }, 0x21},
        {"SetNotificationsSettings", [](auto& c) { return c.SetNotificationsSettings(0x0003); }, 0x24},
        {"DownloadConfigurationSegment", [](auto& c) { return c.DownloadConfigurationSegment(2, kBlock); },
         0x81},
        {"ClearPendingResponses", [](auto& c) { return c.ClearPendingResponses(); }, 0x79},
        {"StartSubnet", [](auto& c) { return c.StartSubnet(); }, 0x70},
        {"StartConfigurationDownload", [](auto& c) { return c.StartConfigurationDownload(); }, 0x80},
        {"FinalizeConfiguration", [](auto& c) { return c.FinalizeConfiguration(); }, 0x82},
        {"Initialize", [](auto& c) { return c.Initialize(); }, 0x60},
        {"InitializeAllControllers", [](auto& c) { return c.InitializeAllControllers(); }, 0x62},
        {"DeleteAllControllerMacros", [](auto& c) { return c.DeleteAllControllerMacros(); }, 0x63},
        {"StartDownload", [](auto& c) { return c.StartDownload(0x0102, 0x0304); }, 0x73},
        {"DownloadSoftwareSegment", [](auto& c) { return c.DownloadSoftwareSegment(5, kBlock); }, 0x74},
        {"FinalizeUpdate", [](auto& c) { return c.FinalizeUpdate(); }, 0x75},
        {"EndDownloadMode", [](auto& c) { return c.EndDownloadMode(); }, 0x77},
        {"BeginDownloadMode", [](auto& c) { return c.BeginDownloadMode(3); }, 0x76},
        {"MoveController", [](auto& c) { return c.MoveController(3, 4); }, 0x71},
        {"GetSerialBaudRate", [](auto& c) { return c.GetSerialBaudRate(); }, 0x1E},
        {"SetSerialBaudRate", [](auto& c) { return c.SetSerialBaudRate(4); }, 0x2E},
        {"GetDevicenetInfo", [](auto& c) { return c.GetDevicenetInfo(); }, 0x1F},
        {"SetDevicenetInfo", [](auto& c) { return c.SetDevicenetInfo(1, 63); }, 0x2F},
        {"GetProfibusInfo", [](auto& c) { return c.GetProfibusInfo(); }, 0x18},
        {"SetProfibusInfo", [](auto& c) { return c.SetProfibusInfo(5, 32, 16); }, 0x28},
        {"StartHostBus", [](auto& c) { return c.StartHostBus(); }, 0x85},
        {"ClearPendingResponsesForNode", [](auto& c) { return c.ClearPendingResponsesForNode(1); }, 0x79},
    };
    // The second rule is the telling one: a direct device with the direct protocol byte still
    // sends these commands as network frames. The two rules with the unknown byte show that the
    // byte is not used to refuse them either.
    ExpectRouting(methods, {
                               {kNetworkKind, PROTOCOL_NETWORK, true, Sender::Network},
                               {kDirectKind, PROTOCOL_DIRECT, true, Sender::Network},
                               {kNetworkKind, kUnknownProtocol, true, Sender::Network},
                               {kDirectKind, kUnknownProtocol, true, Sender::Network},
                           });
}

TEST_F(ConnectionCommandsTest, NetworkOnlyCommandsAreRefusedOffTheNetworkProtocol) {
    const std::vector<MethodCase> methods = {
        {"CommandIdle", [](auto& c) { return c.CommandIdle(1); }, 0x00},
        {"GetTriggers", [](auto& c) { return c.GetTriggers(1); }, 0x39},
        {"GetControllerName", [](auto& c) { return c.GetControllerName(1); }, 0x30},
        {"SetMacroName", [](auto& c) { return c.SetMacroName(1, 2, "Open gate"); }, 0x4D},
        {"SetControllerName", [](auto& c) { return c.SetControllerName(1, "Dock 3"); }, 0x40},
        {"InitializeController", [](auto& c) { return c.InitializeController(1); }, 0x53},
    };
    // The second and fourth rules cross kind and protocol. A direct kind with the network protocol
    // sends, and a network kind with the direct protocol is refused, so the protocol byte decides
    // and the kind does not.
    ExpectRouting(methods, {
                               {kNetworkKind, PROTOCOL_NETWORK, true, Sender::Network},
                               {kDirectKind, PROTOCOL_NETWORK, true, Sender::Network},
                               {kDirectKind, PROTOCOL_DIRECT, false, Sender::Nothing},
                               {kNetworkKind, PROTOCOL_DIRECT, false, Sender::Nothing},
                               {kNetworkKind, kUnknownProtocol, false, Sender::Nothing},
                           });
}

TEST_F(ConnectionCommandsTest, DirectOnlyCommandsAreRefusedOffTheDirectProtocol) {
    // The 0 before each opcode fills the network position, which none of the rules below reads.
    // TagLockDsfid is called with a null ID and must still return true and send its frame, so a
    // null ID is not a reason to refuse it.
    const std::vector<MethodCase> methods = {
        {"GetControllerDevicenetInfo", [](auto& c) { return c.GetControllerDevicenetInfo(1); }, 0, 0x5B},
        {"SetControllerDevicenetInfo", [](auto& c) { return c.SetControllerDevicenetInfo(1, 2, 63); }, 0,
         0x5A},
        {"GetControllerProfibusInfo", [](auto& c) { return c.GetControllerProfibusInfo(1); }, 0, 0x5D},
        {"SetControllerProfibusInfo", [](auto& c) { return c.SetControllerProfibusInfo(1, 5, 32, 16); }, 0,
         0x5C},
        {"GetProfinetInfo", [](auto& c) { return c.GetProfinetInfo(1); }, 0, 0x6E},
        {"SetProfinetInfo",
         [](auto& c) { return c.SetProfinetInfo(32, 16, 1, kAddress, kAddress, kAddress, kStationName, 0); },
         0, 0x6F},
        {"TagWriteDsfid", [](auto& c) { return c.TagWriteDsfid(1, kId, 500, 7); }, 0, 0xBE},
        {"TagLockDsfid", [](auto& c) { return c.TagLockDsfid(1, nullptr, 500); }, 0, 0xBF},
        {"SetIpAddress", [](auto& c) { return c.SetIpAddress(1, 192, 168, 1, 10, 255, 255, 255, 0); }, 0,
         0xA7},
        {"GetControllerIpAddress", [](auto& c) { return c.GetControllerIpAddress(1); }, 0, 0xA8},
        {"ExtendedContinuousRead", [](auto& c) { return c.ExtendedContinuousRead(1); }, 0, 0x9F},
        {"SetBluetoothMacAddress", [](auto& c) { return c.SetBluetoothMacAddress(1, kMac); }, 0, 0x73},
        {"GetBluetoothMacAddress", [](auto& c) { return c.GetBluetoothMacAddress(1); }, 0, 0x74},
        {"CreateBluetoothMacTag", [](auto& c) { return c.CreateBluetoothMacTag(1, kMac); }, 0, 0x75},
        {"SetBluetoothConfiguration", [](auto& c) { return c.SetBluetoothConfiguration(1, 300, 1); }, 0,
         0x76},
        {"GetBluetoothConfiguration", [](auto& c) { return c.GetBluetoothConfiguration(1); }, 0, 0x78},
        {"PowerOff", [](auto& c) { return c.PowerOff(1); }, 0, 0x77},
        {"Beep", [](auto& c) { return c.Beep(1, 2, kNotes, kNotes); }, 0, 0xF8},
    };
    // Mirror image of the network-only rules: both kinds send when the protocol byte is direct,
    // and the network and unknown bytes give false with an empty log.
    ExpectRouting(methods, {
                               {kDirectKind, PROTOCOL_DIRECT, true, Sender::Direct},
                               {kNetworkKind, PROTOCOL_DIRECT, true, Sender::Direct},
                               {kNetworkKind, PROTOCOL_NETWORK, false, Sender::Nothing},
                               {kDirectKind, PROTOCOL_NETWORK, false, Sender::Nothing},
                               {kDirectKind, kUnknownProtocol, false, Sender::Nothing},
                           });
}

TEST_F(ConnectionCommandsTest, CommandsOfBothProtocolsGoToTheEngineTheProtocolByteSelects) {
    // The rows for SetTrigger and SetUhfConfiguration capture these two locals by reference. They
    // must outlive the calls, which holds because ExpectRouting runs before the test body ends.
    const TriggerRecord trigger = SampleTrigger();
    const UhfConfigBlock uhf = SampleUhf();
    // Several methods share an opcode, and for those the table proves the route but not which
    // command was built. On the network side LoadMifareKey, TestMifareKey, ReadFlash, GetIpAddress
    // and ResetTagCounter all use 0x7A. On the direct side SetMacro, DeleteMacro and
    // DeleteAllMacros use 0x70, and SetTrigger, DisableTrigger and DisableAllTriggers use 0x56.
    const std::vector<MethodCase> methods = {
        {"GetControllerConfiguration", [](auto& c) { return c.GetControllerConfiguration(1); }, 0x33, 0x37},
        {"GetControllerInfo", [](auto& c) { return c.GetControllerInfo(1); }, 0x38, 0x38},
        {"GetMacro", [](auto& c) { return c.GetMacro(1, 2); }, 0x36, 0x71},
        {"GetMacro2", [](auto& c) { return c.GetMacro2(1, 2); }, 0x36, 0x71},
        {"GetTrigger", [](auto& c) { return c.GetTrigger(1, 3); }, 0x3A, 0x57},
        {"SetControllerConfiguration",
         [](auto& c) {
             // The second, third and fourth arguments are start, length and delay, as the range
             // test further down names them. The values 0, 8 and 5 are well inside their limits,
             // so the network engine does not refuse the call.
             return c.SetControllerConfiguration(1, 0, 8, 5, 1, 0, 1, 2, 0, 0x03, 0x00, 0, 0x00, 1, 2, 0, 'A',
                                                 1);
         },
         0x43, 0x36},
        {"SetMacro", [](auto& c) { return c.SetMacro(1, 2, 4, kBlock); }, 0x46, 0x70},
        {"SetTrigger", [&](auto& c) { return c.SetTrigger(1, 3, trigger); }, 0x49, 0x56},
        {"DeleteAllMacros", [](auto& c) { return c.DeleteAllMacros(1); }, 0x56, 0x70},
        {"DeleteMacro", [](auto& c) { return c.DeleteMacro(1, 2); }, 0x55, 0x70},
        {"DisableAllTriggers", [](auto& c) { return c.DisableAllTriggers(1); }, 0x58, 0x56},
        {"DisableTrigger", [](auto& c) { return c.DisableTrigger(1, 3); }, 0x57, 0x56},
        {"ExecuteMacro", [](auto& c) { return c.ExecuteMacro(1, 2); }, 0x0C, 0x72},
        {"TagReadId", [](auto& c) { return c.TagReadId(1, 500); }, 0x07, 0x07},
        {"TagWrite", [](auto& c) { return c.TagWrite(1, 0, 4, 500, kBlock); }, 0x06, 0x06},
        {"TagFill", [](auto& c) { return c.TagFill(1, 0, 4, 500, 0xAA); }, 0x04, 0x04},
        {"TagRead", [](auto& c) { return c.TagRead(1, 0, 4, 500); }, 0x05, 0x05},
        {"TagSearch", [](auto& c) { return c.TagSearch(1, 500); }, 0x08, 0x08},
        {"ContinuousRead", [](auto& c) { return c.ContinuousRead(1, 0, 4, 2, 0, 0); }, 0x0D, 0x0D},
        {"TagLockBlocks", [](auto& c) { return c.TagLockBlocks(1, 0, 2, 500); }, 0x02, 0x27},
        {"TagGetBlockStatus", [](auto& c) { return c.TagGetBlockStatus(1, 0, 2, 500); }, 0x03, 0x29},
        {"Inventory", [](auto& c) { return c.Inventory(1, 0, 1, 10, 500); }, 0x97, 0x87},
        {"MultitagSearchAll", [](auto& c) { return c.MultitagSearchAll(1, 0, 1, 10, 500); }, 0x98, 0x88},
        {"TagFillDataById", [](auto& c) { return c.TagFillDataById(1, kId, 0, 4, 500, 0xAA); }, 0xA4, 0x94},
        {"TagReadDataById", [](auto& c) { return c.TagReadDataById(1, kId, 0, 4, 500); }, 0xA5, 0x95},
        {"TagWriteDataById", [](auto& c) { return c.TagWriteDataById(1, kId, 0, 4, 500, kBlock); }, 0xA6,
         0x96},
        {"TagFillDataByEpc", [](auto& c) { return c.TagFillDataByEpc(1, kEpc, 0, 4, 500, 0xAA); }, 0xA4,
         0x94},
        {"TagReadDataByEpc", [](auto& c) { return c.TagReadDataByEpc(1, kEpc, 0, 4, 500); }, 0xA5, 0x95},
        {"TagReadTidByEpc", [](auto& c) { return c.TagReadTidByEpc(1, kEpc, 500); }, 0xA7, 0x97},
        {"TagWriteDataByEpc", [](auto& c) { return c.TagWriteDataByEpc(1, kEpc, 0, 4, 500, kBlock); }, 0xA6,
         0x96},
        {"TagGetInfoById", [](auto& c) { return c.TagGetInfoById(1, kId, 500); }, 0xBC, 0xBC},
        {"TagGetInfoAll", [](auto& c) { return c.TagGetInfoAll(1, 0, 1, 10, 500); }, 0xBD, 0xBD},
        {"TagReadAll", [](auto& c) { return c.TagReadAll(1, 0, 1, 10, 0, 4, 500, 0); }, 0x95, 0x85},
        {"TagWriteAll", [](auto& c) { return c.TagWriteAll(1, 0, 1, 10, 0, 4, 500, kBlock); }, 0x96, 0x86},
        {"TagFillAll", [](auto& c) { return c.TagFillAll(1, 0, 1, 10, 0, 4, 500, 0xAA); }, 0x94, 0x84},
        {"DownloadSoftwareClearFlashBlock", [](auto& c) { return c.DownloadSoftwareClearFlashBlock(1, 3); },
         0x09, 0xA0},
        {"DownloadSoftware", [](auto& c) { return c.DownloadSoftware(1, 3, kBlock, 64); }, 0x09, 0xA0},
        {"FinalizeDownload", [](auto& c) { return c.FinalizeDownload(1, 0x1234); }, 0x0A, 0xA2},
        {"ResetController", [](auto& c) { return c.ResetController(1); }, 0x54, 0x35},
        {"ResetRc632", [](auto& c) { return c.ResetRc632(1); }, 0x59, 0x59},
        {"SetControllerTime", [](auto& c) { return c.SetControllerTime(1, 2024, 5, 17, 12, 30, 45); }, 0x4E,
         0x51},
        {"GetRegisters", [](auto& c) { return c.GetRegisters(1); }, 0x7C, 0x21},
        {"SetRegisters", [](auto& c) { return c.SetRegisters(1, 0x10, 0x20); }, 0x7D, 0x20},
        {"RestoreDefaultRegistersValues", [](auto& c) { return c.RestoreDefaultRegistersValues(1); }, 0x7F,
         0xDD},
        {"SaveRegisterValues", [](auto& c) { return c.SaveRegisterValues(1); }, 0x7E, 0xDC},
        {"LoadMifareKey", [](auto& c) { return c.LoadMifareKey(1, 4, 500, 0x60, kKey, 0x61, kKey); }, 0x7A,
         0xA4},
        {"TestMifareKey", [](auto& c) { return c.TestMifareKey(1, 4, 500, 0x60, kKey); }, 0x7A, 0xA5},
        {"ReadFlash", [](auto& c) { return c.ReadFlash(1, 0x0100, 16); }, 0x7A, 0xA6},
        {"GetIpAddress", [](auto& c) { return c.GetIpAddress(1, 0); }, 0x7A, 0xA8},
        {"TagWriteAfi", [](auto& c) { return c.TagWriteAfi(1, kId, 500, 9); }, 0xB8, 0xB8},
        {"TagWriteAfiAll", [](auto& c) { return c.TagWriteAfiAll(1, 0, 1, 10, 500, 9); }, 0xBA, 0xBA},
        {"TagLockAfi", [](auto& c) { return c.TagLockAfi(1, nullptr, 500); }, 0xB9, 0xB9},
        {"TagLockAfiAll", [](auto& c) { return c.TagLockAfiAll(1, 0, 1, 10, 500); }, 0xBB, 0xBB},
        {"TagSetEasBit", [](auto& c) { return c.TagSetEasBit(1, kId, 500, 1); }, 0xB0, 0xB0},
        {"TagLockEasBit", [](auto& c) { return c.TagLockEasBit(1, kId, 500); }, 0xB2, 0xB2},
        {"TagEasAlarm", [](auto& c) { return c.TagEasAlarm(1, nullptr, 500); }, 0xB3, 0xB3},
        {"TagSetEasBitAll", [](auto& c) { return c.TagSetEasBitAll(1, 0, 1, 10, 500, 1); }, 0xB4, 0xB4},
        {"TagLockEasBitAll", [](auto& c) { return c.TagLockEasBitAll(1, 0, 1, 10, 500); }, 0xB6, 0xB6},
        {"TagEasAlarmAll", [](auto& c) { return c.TagEasAlarmAll(1, 0, 1, 10, 500); }, 0xB7, 0xB7},
        {"ResetTagCounter", [](auto& c) { return c.ResetTagCounter(1); }, 0x7A, 0x5F},
        {"MultitagContinuousReadData",
         [](auto& c) { return c.MultitagContinuousReadData(1, 0, 1, 0, 4, 2, 0, 0); }, 0x9D, 0x8D},
        {"GetControllerInputs", [](auto& c) { return c.GetControllerInputs(1); }, 0x3B, 0x11},
        {"GetControllerOutputs", [](auto& c) { return c.GetControllerOutputs(1); }, 0x3C, 0x12},
        {"SetControllerOutputs", [](auto& c) { return c.SetControllerOutputs(1, 0x0003, 0x0001); }, 0x4C,
         0x10},
        {"TagLockBlocksById", [](auto& c) { return c.TagLockBlocksById(1, kId, 0, 2, 500); }, 0xA1, 0x91},
        {"TagLockBlocksAll", [](auto& c) { return c.TagLockBlocksAll(1, 0, 1, 10, 0, 2, 500); }, 0x91, 0x81},
        {"TagGetBlockStatusById", [](auto& c) { return c.TagGetBlockStatusById(1, kId, 0, 2, 500); }, 0xA0,
         0x90},
        {"TagGetBlockStatusAll", [](auto& c) { return c.TagGetBlockStatusAll(1, 0, 1, 10, 0, 2, 500); }, 0x90,
         0x80},
        {"TagIncrementMemory", [](auto& c) { return c.TagIncrementMemory(1, kId, 0x10, 2, 1, 500); }, 0xD0,
         0xD0},
        {"TagDecrementMemory", [](auto& c) { return c.TagDecrementMemory(1, nullptr, 0x10, 2, 1, 500); },
         0xD1, 0xD1},
        {"SetUhfConfiguration", [&](auto& c) { return c.SetUhfConfiguration(1, uhf); }, 0xC0, 0xC0},
        {"GetUhfConfiguration", [](auto& c) { return c.GetUhfConfiguration(1); }, 0xC1, 0xC1},
        {"TagReadEpc", [](auto& c) { return c.TagReadEpc(1, 500); }, 0xC2, 0xC2},
        {"TagReadTid", [](auto& c) { return c.TagReadTid(1, 500); }, 0x07, 0x07},
        {"TagReadEpcAll", [](auto& c) { return c.TagReadEpcAll(1, 500); }, 0xC4, 0xC4},
        {"TagWriteEpc", [](auto& c) { return c.TagWriteEpc(1, kEpc, 500); }, 0xC3, 0xC3},
    };
    // All four pairings of kind and known protocol must send, and the sender follows the protocol
    // byte in each. The unknown byte is tried with both kinds, so neither kind acts as a fallback.
    ExpectRouting(methods, {
                               {kNetworkKind, PROTOCOL_NETWORK, true, Sender::Network},
                               {kDirectKind, PROTOCOL_NETWORK, true, Sender::Network},
                               {kDirectKind, PROTOCOL_DIRECT, true, Sender::Direct},
                               {kNetworkKind, PROTOCOL_DIRECT, true, Sender::Direct},
                               {kNetworkKind, kUnknownProtocol, false, Sender::Nothing},
                               {kDirectKind, kUnknownProtocol, false, Sender::Nothing},
                           });
}

TEST_F(ConnectionCommandsTest, GetControllerStatusAndGetMacroListSendNothingOnTheDirectProtocol) {
    const std::vector<MethodCase> methods = {
        {"GetControllerStatus", [](auto& c) { return c.GetControllerStatus(1); }, 0x31},
        {"GetMacroList", [](auto& c) { return c.GetMacroList(1); }, 0x35},
    };
    // On the direct protocol the expected result is true with an empty log, so a caller cannot
    // take true from these two methods as proof that a frame went out. The unknown protocol byte
    // differs in returning false.
    ExpectRouting(methods, {
                               {kNetworkKind, PROTOCOL_NETWORK, true, Sender::Network},
                               {kDirectKind, PROTOCOL_DIRECT, true, Sender::Nothing},
                               {kNetworkKind, PROTOCOL_DIRECT, true, Sender::Nothing},
                               {kNetworkKind, kUnknownProtocol, false, Sender::Nothing},
                               {kDirectKind, kUnknownProtocol, false, Sender::Nothing},
                           });
}

TEST_F(ConnectionCommandsTest, FlagArgumentsPickTheOpcodeInBothEngines) {
    // Unlike MethodCase, this type has no default opcodes, since every case is run against both
    // engines and needs both values.
    struct FlagCase {
        const char* name;
        Call call;
        u8 networkOpcode;
        u8 directOpcode;
    };
    // Cases come in pairs that differ only in the flag argument, and each pair must give different
    // opcodes in both engines. TagReadAll, for instance, takes the flag last: 1 gives 0x92 on the
    // network and 0x82 direct, while 0 gives 0x95 and 0x85.
    const std::vector<FlagCase> cases = {
        {"ContinuousRead with ID", [](auto& c) { return c.ContinuousRead(1, 0, 4, 2, 1, 0); }, 0x0F, 0x0F},
        {"ContinuousRead without ID", [](auto& c) { return c.ContinuousRead(1, 0, 4, 2, 0, 0); }, 0x0D, 0x0D},
        {"TagReadAll with ID", [](auto& c) { return c.TagReadAll(1, 0, 1, 10, 0, 4, 500, 1); }, 0x92, 0x82},
        {"TagReadAll without ID", [](auto& c) { return c.TagReadAll(1, 0, 1, 10, 0, 4, 500, 0); }, 0x95,
         0x85},
        {"MultitagContinuousReadData with ID",
         [](auto& c) { return c.MultitagContinuousReadData(1, 0, 1, 0, 4, 2, 1, 0); }, 0x9E, 0x8E},
        {"MultitagContinuousReadData without ID",
         [](auto& c) { return c.MultitagContinuousReadData(1, 0, 1, 0, 4, 2, 0, 0); }, 0x9D, 0x8D},
        {"TagSetEasBit set", [](auto& c) { return c.TagSetEasBit(1, kId, 500, 1); }, 0xB0, 0xB0},
        {"TagSetEasBit clear", [](auto& c) { return c.TagSetEasBit(1, kId, 500, 0); }, 0xB1, 0xB1},
        {"TagSetEasBitAll set", [](auto& c) { return c.TagSetEasBitAll(1, 0, 1, 10, 500, 1); }, 0xB4, 0xB4},
        {"TagSetEasBitAll clear", [](auto& c) { return c.TagSetEasBitAll(1, 0, 1, 10, 500, 0); }, 0xB5, 0xB5},
    };
    for (const FlagCase& flag : cases) {
        SCOPED_TRACE(flag.name);
        // Each case becomes a method list of one entry, so a fatal failure inside ExpectRouting
        // ends only that case and the loop goes on with the next.
        ExpectRouting({{flag.name, flag.call, flag.networkOpcode, flag.directOpcode}},
                      {
                          {kNetworkKind, PROTOCOL_NETWORK, true, Sender::Network},
                          {kDirectKind, PROTOCOL_DIRECT, true, Sender::Direct},
                      });
    }
}

TEST_F(ConnectionCommandsTest, ContinuousReadStopFormIsLoggedAsStop) {
    for (u8 protocol : {PROTOCOL_NETWORK, PROTOCOL_DIRECT}) {
        // The cast makes the trace print a number; an unsigned char would be written as a
        // character.
        SCOPED_TRACE(int(protocol));
        CDeviceConnection& connection =
            NewDevice(protocol == PROTOCOL_DIRECT ? kDirectKind : kNetworkKind, protocol);
        // All arguments after the first are 0, and this is the form that has to be logged as a
        // stop. It must still return true and send one command.
        EXPECT_TRUE(connection.ContinuousRead(1, 0, 0, 0, 0, 0));
        const std::vector<LoggedRow> sent = Commands();
        ASSERT_EQ(sent.size(), 1u);
        // Find returns -1 when the text is absent, so any other value means the marker is
        // somewhere in the detail. The detail is printed on failure.
        EXPECT_NE(sent[0].detail.Find("(STOP)"), -1) << sent[0].detail.GetString();
    }
}

TEST_F(ConnectionCommandsTest, GetControllerInputsSendsTheFrameOfTheSelectedProtocol) {
    CDeviceConnection& direct = NewDevice(kDirectKind, PROTOCOL_DIRECT);
    EXPECT_TRUE(direct.GetControllerInputs(1));
    ASSERT_EQ(Commands().size(), 1u);
    // The direct frame is short enough to be compared whole, so a change to any of its six bytes
    // fails here, not only a change to the opcode 0x11 at index 4.
    EXPECT_EQ(Commands()[0].raw, (Bytes{0x02, 0x02, 0x00, 0x01, 0x11, 0x03}));

    // This call destroys the device behind the reference "direct", which must not be used from
    // here on. It also clears the log, so the count of one below refers to the network command
    // alone.
    CDeviceConnection& network = NewDevice(kNetworkKind, PROTOCOL_NETWORK);
    EXPECT_TRUE(network.GetControllerInputs(1));
    ASSERT_EQ(Commands().size(), 1u);
    const Bytes frame = Commands()[0].raw;
    // Index 7 is read below, so at least eight bytes must be present before the test may go on.
    // Only selected bytes of the network frame are checked, and the others may change without
    // failing this test.
    ASSERT_GE(frame.size(), 8u);
    EXPECT_EQ(frame[0], 0xFF);
    EXPECT_EQ(frame[1], 1); // destination node
    EXPECT_EQ(frame[5], 0x3B);
    EXPECT_EQ(frame[7], 1);
}

// A number too wide for its network frame field: nothing sent, false, and a Detail line; the
// largest value that fits is sent.
TEST_F(ConnectionCommandsTest, NetworkPathRefusesNumbersTooWideForTheFrame) {
    using WideCall = std::function<bool(CDeviceConnection&, u32)>;
    // The field text must match the word the refusal message uses, because the expected log line
    // is built from it. The call receives the number under test, and each row places it in a
    // different argument while the others stay in range.
    struct WideCase {
        const char* name;
        const char* field;
        WideCall call;
        u32 largestFitting;
    };
    const std::vector<WideCase> cases = {
        {"TagReadId timeout", "Timeout", [](auto& c, u32 v) { return c.TagReadId(1, v); }, 0xFFFF},
        {"TagSearch timeout", "Timeout", [](auto& c, u32 v) { return c.TagSearch(1, v); }, 0xFFFF},
        {"TagRead start", "Start", [](auto& c, u32 v) { return c.TagRead(1, v, 4, 500); }, 0xFFFF},
        {"TagRead length", "Length", [](auto& c, u32 v) { return c.TagRead(1, 0, v, 500); }, 0xFFFF},
        {"TagRead timeout", "Timeout", [](auto& c, u32 v) { return c.TagRead(1, 0, 4, v); }, 0xFFFF},
        {"TagFill length", "Length", [](auto& c, u32 v) { return c.TagFill(1, 0, v, 500, 0xAA); }, 0xFFFF},
        {"TagFill timeout", "Timeout", [](auto& c, u32 v) { return c.TagFill(1, 0, 4, v, 0xAA); }, 0xFFFF},
        {"TagWrite start", "Start", [](auto& c, u32 v) { return c.TagWrite(1, v, 4, 500, kBlock); }, 0xFFFF},
        {"TagWrite timeout", "Timeout", [](auto& c, u32 v) { return c.TagWrite(1, 0, 4, v, kBlock); },
         0xFFFF},
        {"TagLockBlocks count", "Count", [](auto& c, u32 v) { return c.TagLockBlocks(1, 0, v, 500); },
         0xFFFF},
        {"TagLockBlocks timeout", "Timeout", [](auto& c, u32 v) { return c.TagLockBlocks(1, 0, 2, v); },
         0xFFFF},
        {"TagGetBlockStatus start", "Start", [](auto& c, u32 v) { return c.TagGetBlockStatus(1, v, 2, 500); },
         0xFFFF},
        {"ContinuousRead start", "Start", [](auto& c, u32 v) { return c.ContinuousRead(1, v, 4, 2, 0, 0); },
         0xFFFF},
        {"ContinuousRead length", "Length", [](auto& c, u32 v) { return c.ContinuousRead(1, 0, v, 2, 1, 0); },
         0xFFFF},
        {"Inventory timeout", "Timeout", [](auto& c, u32 v) { return c.Inventory(1, 0, 1, 10, v); }, 0xFFFF},
        {"MultitagSearchAll timeout", "Timeout",
         [](auto& c, u32 v) { return c.MultitagSearchAll(1, 0, 1, 10, v); }, 0xFFFF},
        {"SetControllerConfiguration start", "Start",
         [](auto& c, u32 v) {
             return c.SetControllerConfiguration(1, v, 8, 5, 1, 0, 1, 2, 0, 3, 0, 0, 0, 1, 2, 0, 'A', 1);
         },
         0xFFFF},
        {"SetControllerConfiguration length", "Length",
         [](auto& c, u32 v) {
             return c.SetControllerConfiguration(1, 0, v, 5, 1, 0, 1, 2, 0, 3, 0, 0, 0, 1, 2, 0, 'A', 1);
         },
         0xFFFF},
        {"SetControllerConfiguration delay", "Delay",
         [](auto& c, u32 v) {
             // Delay has the smallest limit in the table: 255 must be sent and 256 refused, while
             // the other fields go up to 65535.
             return c.SetControllerConfiguration(1, 0, 8, v, 1, 0, 1, 2, 0, 3, 0, 0, 0, 1, 2, 0, 'A', 1);
         },
         0xFF},
    };
    for (const WideCase& wide : cases) {
        SCOPED_TRACE(wide.name);
        CDeviceConnection& connection = NewDevice(kNetworkKind, PROTOCOL_NETWORK);
        // The first value that no longer fits, 65536 for a limit of 0xFFFF. Cut to 16 bits it
        // would become 0, so a method without the range check would send a valid-looking frame
        // with the wrong number.
        const u32 tooWide = wide.largestFitting + 1;
        EXPECT_FALSE(wide.call(connection, tooWide));
        EXPECT_TRUE(Commands().empty());
        // The whole list is compared, so exactly one Detail line is allowed. For the first case it
        // reads "Command not sent: Timeout out of range (65536)".
        EXPECT_EQ(
            shell.Details(LOG_DETAIL),
            std::vector<CString>{FormatText("Command not sent: %s out of range (%u)", wide.field, tooWide)});

        // Removes the refusal line so that the second half can demand an empty Detail log. The
        // same connection is used again, which also shows that a refused number does not block the
        // next command.
        shell.Clear();
        EXPECT_TRUE(wide.call(connection, wide.largestFitting));
        EXPECT_EQ(Commands().size(), 1u);
        EXPECT_TRUE(shell.Details(LOG_DETAIL).empty());
    }
}

// The network frame carries only the check value's low 16 bits, as it is meant to.
TEST_F(ConnectionCommandsTest, FinalizeDownloadSendsTheLowWordOfTheCheckValue) {
    CDeviceConnection& connection = NewDevice(kNetworkKind, PROTOCOL_NETWORK);
    // Unlike the fields in the range test, a value above 0xFFFF is not refused here. Of 0x0012ABCD
    // the upper part 0x0012 is dropped and the call still returns true.
    EXPECT_TRUE(connection.FinalizeDownload(1, 0x0012ABCD));
    ASSERT_EQ(Commands().size(), 1u);
    const Bytes frame = Commands()[0].raw;
    // Guards the reads at index 8 and 9. The low word 0xABCD is expected high byte first, so 0xAB
    // comes before 0xCD.
    ASSERT_GE(frame.size(), 10u);
    EXPECT_EQ(frame[8], 0xAB);
    EXPECT_EQ(frame[9], 0xCD);
}

} // namespace
