/*
 * Checks the frames, log texts and side effects of the direct controller command builders. Tests
 * call a builder on the engine of a fixture device; its Command entry lands in the capturing
 * shell, and its raw bytes and text are compared with literal expectations. The fixture points the
 * application state and the current-device globals at its own members, so these are set before a
 * builder runs and dropped before the members die. The big table covers one frame after another;
 * the later tests cover response timeouts, the confirmation dialog, oversized data, key hiding,
 * finalize dates and the placeholder values that offline connections write into node records.
 */
#include "link/app_state.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "platform/clock.h"
#include "tests/support/frames.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// The parentheses select the count-and-value constructor; braces would ask for a list of elements
// instead.
Bytes Zeros(std::size_t count) {
    return Bytes(count, 0);
}

// The ID, the EPC and the two keys use separate value ranges with rising bytes, so a swapped,
// shifted or cut field shows up in a frame comparison.
const std::array<u8, 8> kId = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17};
const std::array<u8, 12> kEpc = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB};
// Copies as vectors, for joining into expected frames. They are initialised after the arrays above
// because they stand below them in the same source file.
const Bytes kIdBytes(kId.begin(), kId.end());
const Bytes kEpcBytes(kEpc.begin(), kEpc.end());
const std::array<u8, 6> kKeyA = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
const std::array<u8, 6> kKeyB = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};

// The shell, plus what the connection and the application looked like while each Command entry
// was written, that is, in the middle of the send.
class CapturingShell : public RecordingShell {
public:
    // Lets the base class record the row first, then samples the connection and the application
    // state. The builder is still running at this point, so values it restores after the send can
    // be seen here and nowhere else.
    void AddEntry(u8 kind, const CString& date, const CString& time, const CString& deviceKindName,
                  const CString& port, const CString& nodeLabel, const CString& detail,
                  const CString& tagData, const u8* raw, u16 rawLength) override {
        RecordingShell::AddEntry(kind, date, time, deviceKindName, port, nodeLabel, detail, tagData, raw,
                                 rawLength);
        // Other kinds of row are skipped, so the samples line up one to one with the Command
        // entries logged since the last NewDevice.
        if (kind == LOG_COMMAND && connection) {
            timeoutsDuringSend.push_back(connection->m_dResponseTimeout);
            hideFlagDuringSend.push_back(App().m_bHideRawBytes);
        }
    }
    // Not owned. NewDevice points it at the new device's connection each time, because the old
    // connection dies with its device.
    CDeviceConnection* connection = nullptr;
    std::vector<double> timeoutsDuringSend;
    std::vector<u8> hideFlagDuringSend;
};

// A direct controller slot whose connection writes nothing and waits for nothing (no transport),
// so every builder's frame is seen only as the raw bytes of its Command entry.
class ZelCommandsTest : public ::testing::Test {
protected:
    // The application state has to be in place before NewDevice and the first builder, since the
    // shell reads it through App() on each Command entry.
    ZelCommandsTest() {
        SetAppState(&state);
        state.m_bSlowDownload = 1; // Download Software frames are logged too
        NewDevice(2);
    }
    // The globals point into members of this fixture, so they are cleared here, before the members
    // are destroyed, and a later test cannot meet a dangling pointer.
    ~ZelCommandsTest() override {
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
        SetAppState(nullptr);
    }

    // Replaces the device and everything that refers to it, and empties the shell's records. A
    // test that loops over cases calls it for each one, so no record field, row or sample carries
    // over. References into the old device, such as one from Record(), are invalid afterwards.
    void NewDevice(u8 kind) {
        // The assignment destroys the previous device, so the globals and the shell's pointer are
        // stale until the lines below set them again.
        device = std::make_unique<CDevice>();
        device->SetKind(kind);
        device->m_strPort = "Com1";
        // Transport 0 keeps the send from writing to a port or waiting for a reply, while the
        // Command entry is still logged.
        device->m_connection.m_nTransport = 0;
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &device->m_aNodes[kControllerNodeAddress];
        shell.connection = &device->m_connection;
        shell.Clear();
        shell.timeoutsDuringSend.clear();
        shell.hideFlagDuringSend.clear();
    }

    CZelProtocol& Engine() { return device->m_connection.m_zel; }
    CDeviceConnection& Connection() { return device->m_connection; }
    // Reads and writes the device's own node record, so tests can preset what a builder takes from
    // it and see what a builder stores there.
    CNode& Record(u8 node = kControllerNodeAddress) { return device->m_aNodes[node]; }
    // Returns a copy of the rows, so a result kept in a variable does not grow with later
    // commands.
    std::vector<LoggedRow> Commands() const { return shell.RowsOfKind(LOG_COMMAND); }

    CapturingShell shell;
    CAppState state;
    std::unique_ptr<CDevice> device;
};

// One row of the table: build runs a builder, and the other fields say what must come out of it.
// The label appears in failure messages to tell which row broke.
struct FrameCase {
    const char* label;
    std::function<bool(CZelProtocol&)> build;
    Bytes frame;
    const char* name; // the command name the Command entry starts with
    // The parameter text in full, empty when the command has none. It is compared both with the
    // engine's own text and with the tail of the Command entry.
    const char* param;
};

// Gives nearly every field a value of its own, so the 16 data bytes show each field's place:
// trigger number, condition 02, mask 01 02, levels 03 04, mode 01, action 00, then 05 06 up to 0B
// 0C, high byte first.
TriggerRecord SampleTrigger() {
    TriggerRecord trigger;
    trigger.m_nCondition = 2;
    trigger.m_wInputMask = 0x0102;
    trigger.m_wInputLevels = 0x0304;
    trigger.m_nMode = 1;
    trigger.m_nAction = 0;
    trigger.m_wActionParam = 0x0506;
    trigger.m_wOutputLevels = 0x0708;
    trigger.m_wParam3 = 0x090A;
    trigger.m_wParam4 = 0x0B0C;
    return trigger;
}

// Two variants that differ in the fields packed into the last two bytes of the frame; the fields
// before them go out as plain bytes and are the same in both.
UhfConfigBlock SampleUhf(bool first) {
    UhfConfigBlock uhf;
    uhf.m_wPower = 0x01F4;
    uhf.m_nRegion = 2;
    uhf.m_nProtocol = 3;
    uhf.m_nQ = 4;
    uhf.m_nModulation = 6;
    uhf.m_nInventoryType = 1;
    // The packed byte holds the channel in its high four bits, selected in bit 3, target in bit 2
    // and the session in the low two. The first variant gives 13, 0, 1 and 2, so 0xD6; the second
    // gives 3, 1, 0 and 1, so 0x39.
    uhf.m_nSession = first ? 2 : 1;
    uhf.m_nChannel = first ? 13 : 3;
    uhf.m_bTarget = first ? 1 : 0;
    uhf.m_bSelected = first ? 0 : 1;
    // Hopping is bit 0 and choose-nearest is bit 1 of the last byte, so the first variant ends in
    // 03 and the second in 02.
    uhf.m_bHopping = first ? 1 : 0;
    uhf.m_bChooseNearest = 1;
    uhf.m_aEpc[0] = 0x99; // not part of the wire form
    return uhf;
}

// Turns on every option bit and numbers the fields so that their bytes rise from 01 to 18 hex in
// wire order, with the two filter blocks as separate runs. A field that is missing or out of place
// breaks the run.
void SetAllExtendedCrFields(ExtendedCrSettings& cr) {
    cr.m_nReportFilters = 0xFF;
    cr.m_nReportOptions = 0xFF;
    cr.m_nOperationFilters = 0xFF;
    cr.m_nOperations = 0xFF;
    cr.m_wDuplicateDelay = 0x0102;
    cr.m_nReportAfi = 0x03;
    cr.m_nReportEas = 0x04;
    cr.m_nReportDsfid = 0x05;
    // Fills two rows of eight in reading order: i = 9 sets [1][1] to 0x49. On the wire the block
    // is the plain run 0x40 to 0x4F.
    for (int i = 0; i < 16; ++i)
        cr.m_aReportFilter[i / 8][i % 8] = u8(0x40 + i);
    cr.m_wDataStart = 0x0607;
    cr.m_wDataLength = 0x0809;
    cr.m_wStatusStart = 0x0A0B;
    cr.m_wStatusBlocks = 0x0C0D;
    cr.m_nOperationAfi = 0x0E;
    cr.m_nOperationEas = 0x0F;
    cr.m_nOperationDsfid = 0x10;
    for (int i = 0; i < 16; ++i)
        cr.m_aOperationFilter[i / 8][i % 8] = u8(0x50 + i);
    cr.m_nWriteAfi = 0x11;
    cr.m_wLockStart = 0x1213;
    cr.m_wLockBlocks = 0x1415;
    cr.m_nAnticollisionMode = 0x16;
    cr.m_wTimeout = 0x1718;
}

// Makes count bytes that rise by one from first and wrap after 0xFF: starting at 0x20, the byte at
// index 224 is 0x00 again.
Bytes Sequence(u8 first, std::size_t count) {
    Bytes bytes(count);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i] = u8(first + i);
    return bytes;
}

// Holds 1 to 255, one byte more than a macro frame carries. The table expects 254 of them, so the
// final 0xFF must be missing from the frame.
const Bytes kMacroBody255 = Sequence(1, 255);
// Long enough to push the length field past one byte: opcode 1, fixed fields 8, ID 8 and data 240
// make 257, sent as 01 01.
const Bytes kTagData240 = Sequence(0x20, 240);

// Builds the table of expectations. A frame is 02 02, a two-byte length, the opcode, the data and
// 03, where the length counts the opcode and the data. Some rows spell out the whole frame instead
// of using ZelFrameOf, which keeps the length and the end byte checked against plain literals. The
// node argument does not show in the frame: the download rows pass 5 and still begin with 02 02.
std::vector<FrameCase> FrameCases() {
    // The lambdas capture these pointers by value. They point at arrays that live as long as the
    // program, so the rows stay valid after this function returns.
    const u8* id = kId.data();
    const u8* epc = kEpc.data();
    // 1000 is 0x03E8 and goes out high byte first, as the other 16-bit values in these frames do.
    const Bytes t1000 = {0x03, 0xE8};
    return {
        // Commands without data.
        {"inputs", [](CZelProtocol& e) { return e.GetControllerInputs(1); },
         {0x02, 0x02, 0x00, 0x01, 0x11, 0x03}, "Get Controller Inputs", ""},
        {"outputs", [](CZelProtocol& e) { return e.GetControllerOutputs(1); }, ZelFrameOf(0x12),
         "Get Controller Outputs", ""},
        {"reset", [](CZelProtocol& e) { return e.ResetController(1); }, ZelFrameOf(0x35), "Reset Controller", ""},
        {"reset rc632", [](CZelProtocol& e) { return e.ResetRc632(1); }, ZelFrameOf(0x59), "Reset RC6362", ""},
        {"reset counter", [](CZelProtocol& e) { return e.ResetTagCounter(1); }, ZelFrameOf(0x5F),
         "Reset Tag Counter", ""},
        {"bt mac", [](CZelProtocol& e) { return e.GetBluetoothMacAddress(1); }, ZelFrameOf(0x74),
         "Get Bluetooth MAC Address", ""},
        {"power off", [](CZelProtocol& e) { return e.PowerOff(1); }, ZelFrameOf(0x77), "Power Off", ""},
        {"bt config", [](CZelProtocol& e) { return e.GetBluetoothConfiguration(1); }, ZelFrameOf(0x78),
         "Get Bluetooth Configuration", ""},
        {"ip", [](CZelProtocol& e) { return e.GetControllerIpAddress(1); }, ZelFrameOf(0xA8), "Get IP Address", ""},
        {"uhf get", [](CZelProtocol& e) { return e.GetUhfConfiguration(1); }, ZelFrameOf(0xC1), "Get UHF Config",
         ""},
        {"save regs", [](CZelProtocol& e) { return e.SaveRegisterValues(1); }, ZelFrameOf(0xDC),
         "Save Register Value(s)", ""},
        {"restore regs", [](CZelProtocol& e) { return e.RestoreDefaultRegistersValues(1); }, ZelFrameOf(0xDD),
         "Restore Default Register Values", ""},
        {"info", [](CZelProtocol& e) { return e.GetControllerInfo(1); }, ZelFrameOf(0x38), "Get Controller Info",
         ""},
        {"devicenet get", [](CZelProtocol& e) { return e.GetControllerDevicenetInfo(1); }, ZelFrameOf(0x5B),
         "Get Devicenet Info", ""},
        {"profibus get", [](CZelProtocol& e) { return e.GetControllerProfibusInfo(1); }, ZelFrameOf(0x5D),
         "Get Profibus Info", ""},
        {"profinet get", [](CZelProtocol& e) { return e.GetProfinetInfo(1); }, ZelFrameOf(0x6E),
         "Get Profinet Info", ""},

        // Configuration, macros, triggers.
        {"config get",
         [](CZelProtocol& e) {
             // The request carries the controller type held in the record, so it must be set
             // before the call. It is set inside the lambda because each row gets a new device
             // first.
             e.Record().m_config.m_nControllerType = 4;
             return e.GetControllerConfiguration(1);
         },
         ZelFrameOf(0x37, {0x04}), "Get Controller Configuration", ""},
        {"config set",
         [](CZelProtocol& e) {
             // Arguments wider than their field lose the high part: 0x12345 goes out as 23 45 and
             // 0x103 as 03. Two 16-bit fields and 15 single bytes make 19 data bytes, so the
             // length is 20, or 0x14. Options 1 is 0x21 here, without bit 0x40, so no dialog comes
             // up.
             return e.SetControllerConfiguration(1, 0x12345, 0x0010, 0x103, 1, 0xAA, 4, 5, 6, 0x43, 0x21, 2, 0x01,
                                                 11, 3, 2, 0x44, 5);
         },
         {0x02, 0x02, 0x00, 0x14, 0x36, 0x23, 0x45, 0x00, 0x10, 0x03, 0x01, 0xAA, 0x04, 0x05,
          0x06, 0x43, 0x21, 0x02, 0x01, 0x0B, 0x03, 0x02, 0x44, 0x05, 0x03},
         "Set Controller Configuration", ""},
        {"macro get", [](CZelProtocol& e) { return e.GetMacro(1, 3); }, ZelFrameOf(0x71, {0x03, 0x00, 0x00, 0xFF}),
         "Get Macro", "(Macro=3)"},
        {"macro set",
         [](CZelProtocol& e) {
             // A short macro is padded with zeros to the full 254 bytes, and the size byte is FE
             // whatever size was passed. Four leading bytes, 254 body bytes and the opcode make a
             // length of 259, or 01 03. The delete rows send size 00 and no body.
             const u8 body[] = {0xA1, 0xA2, 0xA3};
             return e.SetMacro(1, 2, 3, body);
         },
         Concat({{0x02, 0x02, 0x01, 0x03, 0x70, 0x02, 0x00, 0x00, 0xFE, 0xA1, 0xA2, 0xA3}, Zeros(251), {0x03}}),
         "Set Macro", "(Macro=2)"},
        {"macro set 255 sends 254", [](CZelProtocol& e) { return e.SetMacro(1, 5, 255, kMacroBody255.data()); },
         ZelFrameOf(0x70, Concat({{0x05, 0x00, 0x00, 0xFE}, Sequence(1, 254)})), "Set Macro", "(Macro=5)"},
        {"macro delete", [](CZelProtocol& e) { return e.DeleteMacro(1, 4); },
         ZelFrameOf(0x70, {0x04, 0x00, 0x00, 0x00}), "Set Macro", "(Macro=4)"},
        {"macro delete all", [](CZelProtocol& e) { return e.DeleteAllMacros(1); }, ZelFrameOf(0x70, Zeros(4)),
         "Set Macro", "(Delete All Macros)"},
        {"macro execute", [](CZelProtocol& e) { return e.ExecuteMacro(1, 6); }, ZelFrameOf(0x72, {0x06}),
         "Execute Macro", "(Macro=6)"},
        {"trigger get", [](CZelProtocol& e) { return e.GetTrigger(1, 2); }, ZelFrameOf(0x57, {0x02}),
         "Get Trigger", "(Trigger=2)"},
        {"trigger set", [](CZelProtocol& e) { return e.SetTrigger(1, 3, SampleTrigger()); },
         ZelFrameOf(0x56, {0x03, 0x02, 0x01, 0x02, 0x03, 0x04, 0x01, 0x00, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                           0x0C}),
         "Set Trigger", "(Trigger=3)"},
        {"trigger disable", [](CZelProtocol& e) { return e.DisableTrigger(1, 5); },
         ZelFrameOf(0x56, Concat({{0x05}, Zeros(15)})), "Set Trigger", "(Trigger=5)"},
        {"trigger disable all", [](CZelProtocol& e) { return e.DisableAllTriggers(1); },
         ZelFrameOf(0x56, Zeros(16)), "Set Trigger", "(Disable All Triggers)"},

        // The tag in the field; u32 numbers go out as their low 16 bits.
        {"read id", [](CZelProtocol& e) { return e.TagReadId(1, 0x11234); }, ZelFrameOf(0x07, {0x12, 0x34}),
         "Tag Read ID", "(Timeout=70196)"},
        {"read tid", [](CZelProtocol& e) { return e.TagReadTid(1, 500); }, ZelFrameOf(0x07, {0x01, 0xF4}),
         "Tag Read ID", "(Timeout=500)"},
        {"read tid on a UHF reader",
         [](CZelProtocol& e) {
             // The type changes only the name in the log: the frame is still opcode 07 with the
             // timeout, as in the row before.
             e.Record().m_config.m_nControllerType = kControllerTypeUhf;
             return e.TagReadTid(1, 500);
         },
         ZelFrameOf(0x07, {0x01, 0xF4}), "Tag Read TID", "(Timeout=500)"},
        {"search", [](CZelProtocol& e) { return e.TagSearch(1, 1000); }, ZelFrameOf(0x08, t1000), "Tag Search",
         "(Timeout=1000)"},
        {"read epc", [](CZelProtocol& e) { return e.TagReadEpc(1, 300); }, ZelFrameOf(0xC2, {0x01, 0x2C}),
         "Tag Read EPC", "(Timeout=300)"},
        {"epc inventory", [](CZelProtocol& e) { return e.TagReadEpcAll(1, 200); }, ZelFrameOf(0xC4, {0x00, 0xC8}),
         "EPC Inventory", "(Timeout=200)"},
        {"read", [](CZelProtocol& e) { return e.TagRead(1, 0x10010, 0x20, 1500); },
         ZelFrameOf(0x05, {0x00, 0x10, 0x00, 0x20, 0x05, 0xDC}), "Tag Read",
         "(Start=65552, Length=32, Timeout=1500)"},
        {"fill", [](CZelProtocol& e) { return e.TagFill(1, 4, 8, 1000, 0xAB); },
         ZelFrameOf(0x04, {0x00, 0x04, 0x00, 0x08, 0x03, 0xE8, 0xAB}), "Tag Fill",
         "(Start=4, Length=8, Timeout=1000, Data=AB)"},
        {"write",
         [](CZelProtocol& e) {
             // Start, length and timeout take two bytes each, and the data follows them directly,
             // with exactly the number of bytes that the length argument gives.
             const u8 data[] = {1, 2, 3};
             return e.TagWrite(1, 2, 3, 1000, data);
         },
         ZelFrameOf(0x06, {0x00, 0x02, 0x00, 0x03, 0x03, 0xE8, 0x01, 0x02, 0x03}), "Tag Write",
         "(Start=2, Length=3, Timeout=1000)"},
        {"lock blocks", [](CZelProtocol& e) { return e.TagLockBlocks(1, 1, 2, 1000); },
         ZelFrameOf(0x27, {0x01, 0x02, 0x03, 0xE8}), "Tag Lock Blocks", "(Start=1, Length=2, Timeout=1000)"},
        {"block status", [](CZelProtocol& e) { return e.TagGetBlockStatus(1, 0x101, 3, 1000); },
         ZelFrameOf(0x29, {0x01, 0x03, 0x03, 0xE8}), "Tag Get Block Status", "(Start=257, Length=3, Timeout=1000)"},
        {"read flash", [](CZelProtocol& e) { return e.ReadFlash(1, 0x1234, 16); },
         ZelFrameOf(0xA6, {0x12, 0x34, 0x00, 0x10}), "Read Flash", "(Address 4660, Length 16)"},

        // Continuous reads.
        {"continuous stop", [](CZelProtocol& e) { return e.ContinuousRead(1, 0, 0, 5, 0, 9); },
         ZelFrameOf(0x0D, {0x00, 0x00, 0x00, 0x00, 0x05}), "Start/Stop Continuous Read Mode", "(STOP)"},
        {"continuous with id", [](CZelProtocol& e) { return e.ContinuousRead(1, 8, 4, 2, 1, 0x33); },
         ZelFrameOf(0x0F, {0x00, 0x08, 0x00, 0x04, 0x02, 0x33}), "Continuous Read ID and Data",
         "(Start=8, Length=4, Delay=2)"},
        {"multitag continuous", [](CZelProtocol& e) { return e.MultitagContinuousReadData(1, 0xAF, 1, 2, 4, 3, 0, 0); },
         ZelFrameOf(0x8D, {0xAF, 0x01, 0x00, 0x02, 0x00, 0x04, 0x03}), "Multitag Continuous Read",
         "(AFI=AF, AntoCollision Mode=1, Start=2, Length=4, Delay=3)"},
        {"multitag continuous id, mode FF",
         [](CZelProtocol& e) { return e.MultitagContinuousReadData(1, 0xAF, 0xFF, 2, 4, 3, 1, 7); },
         ZelFrameOf(0x8E, {0xAF, 0xFF, 0x00, 0x02, 0x00, 0x04, 0x03, 0x07}), "Multitag Continuous Read ID and Data",
         "(Start=2, Length=4, Delay=3)"},
        {"multitag continuous id stop",
         [](CZelProtocol& e) { return e.MultitagContinuousReadData(1, 0xAF, 1, 2, 4, 3, 1, 0); },
         ZelFrameOf(0x8E, {0xAF, 0x01, 0x00, 0x02, 0x00, 0x04, 0x03, 0x00}), "Multitag Continuous Read ID and Data",
         "(STOP)"},
        {"multitag continuous stop", [](CZelProtocol& e) { return e.MultitagContinuousReadData(1, 0, 1, 2, 0, 3, 0, 7); },
         ZelFrameOf(0x8D, {0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x03}), "Multitag Continuous Read", "(STOP)"},
        {"extended cr, no options",
         [](CZelProtocol& e) {
             // With no option bits set, the four leading option bytes are zero and only the
             // anticollision mode and the timeout follow: 7 data bytes and the opcode give length
             // 8.
             e.Record().m_extCr.m_nAnticollisionMode = 2;
             e.Record().m_extCr.m_wTimeout = 0x0102;
             e.Record().m_extCr.m_wDuplicateDelay = 0x7777; // absent without its bit
             return e.ExtendedContinuousRead(1);
         },
         {0x02, 0x02, 0x00, 0x08, 0x9F, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x02, 0x03}, "Extended Continuous Read",
         ""},
        {"extended cr, every field",
         [](CZelProtocol& e) {
             // All option bits are on, so each optional field appears. The data is 4 option bytes,
             // 5 bytes, the 16-byte report filter, 11 bytes, the 16-byte operation filter and 8
             // bytes, 60 in all.
             SetAllExtendedCrFields(e.Record().m_extCr);
             return e.ExtendedContinuousRead(1);
         },
         ZelFrameOf(0x9F, Concat({{0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04, 0x05},
                               Sequence(0x40, 16),
                               {0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x10},
                               Sequence(0x50, 16),
                               {0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18}})),
         "Extended Continuous Read", ""},

        // All tags in the field.
        {"inventory", [](CZelProtocol& e) { return e.Inventory(1, 0xAF, 1, 10, 0x12345); },
         ZelFrameOf(0x87, {0xAF, 0x01, 0x0A, 0x23, 0x45}), "Tag Inventory",
         "(AFI=AF, Anticollision Mode=1, Taglimit=10, Timeout=74565)"},
        {"search all", [](CZelProtocol& e) { return e.MultitagSearchAll(1, 0, 2, 5, 1000); },
         ZelFrameOf(0x88, {0x00, 0x02, 0x05, 0x03, 0xE8}), "Tag Search",
         "(AFI=00, Anticollision Mode=2, Taglimit=5, Timeout=1000)"},
        {"info all", [](CZelProtocol& e) { return e.TagGetInfoAll(1, 1, 0, 4, 1000); },
         ZelFrameOf(0xBD, {0x01, 0x00, 0x04, 0x03, 0xE8}), "Tag Get Info ALL",
         "(AFI=01, Anticollision Mode=0, Taglimit=4, Timeout=1000)"},
        {"set eas all", [](CZelProtocol& e) { return e.TagSetEasBitAll(1, 1, 0, 4, 1000, 7); },
         ZelFrameOf(0xB4, {0x01, 0x00, 0x04, 0x03, 0xE8}), "Tag Set EAS Bit ALL",
         "(AFI=01, Anticollision Mode=0, Taglimit=4, Timeout=1000)"},
        {"clear eas all", [](CZelProtocol& e) { return e.TagSetEasBitAll(1, 1, 0, 4, 1000, 0); },
         ZelFrameOf(0xB5, {0x01, 0x00, 0x04, 0x03, 0xE8}), "Tag Clear EAS Bit ALL",
         "(AFI=01, Anticollision Mode=0, Taglimit=4, Timeout=1000)"},
        {"lock eas all", [](CZelProtocol& e) { return e.TagLockEasBitAll(1, 1, 0, 4, 1000); },
         ZelFrameOf(0xB6, {0x01, 0x00, 0x04, 0x03, 0xE8}), "Tag Lock EAS Bit ALL",
         "(AFI=01, Anticollision Mode=0, Taglimit=4, Timeout=1000)"},
        {"eas alarm all", [](CZelProtocol& e) { return e.TagEasAlarmAll(1, 1, 0, 4, 1000); },
         ZelFrameOf(0xB7, {0x01, 0x00, 0x04, 0x03, 0xE8}), "Tag EAS Alarm ALL",
         "(AFI=01, Anticollision Mode=0, Taglimit=4, Timeout=1000)"},
        {"write afi all", [](CZelProtocol& e) { return e.TagWriteAfiAll(1, 0xAF, 1, 10, 1000, 0x33); },
         ZelFrameOf(0xBA, {0xAF, 0x01, 0x0A, 0x03, 0xE8, 0x33}), "Tag Write AFI ALL",
         "(Anticollision Mode=1, Taglimit=10,Timeout=1000, New AFI=33)"},
        {"lock afi all", [](CZelProtocol& e) { return e.TagLockAfiAll(1, 0xAF, 1, 10, 1000); },
         ZelFrameOf(0xBB, {0xAF, 0x01, 0x0A, 0x03, 0xE8}), "Tag Lock AFI ALL",
         "(Anticollision Mode=1, Taglimit=10,Timeout=1000)"},
        {"fill all", [](CZelProtocol& e) { return e.TagFillAll(1, 0xAF, 1, 10, 2, 4, 1000, 0x5A); },
         ZelFrameOf(0x84, {0xAF, 0x01, 0x0A, 0x00, 0x02, 0x00, 0x04, 0x03, 0xE8, 0x5A}), "Tag Fill ALL",
         "(Data=5A, AFI=AF, Anticollision Mode=1, Taglimit=10, Start=2, Length=4, Timeout=1000)"},
        {"read all", [](CZelProtocol& e) { return e.TagReadAll(1, 0xAF, 1, 10, 2, 4, 1000, 0); },
         ZelFrameOf(0x85, {0xAF, 0x01, 0x0A, 0x00, 0x02, 0x00, 0x04, 0x03, 0xE8}), "Tag Read ALL",
         "(AFI=AF, Anticollision Mode=1, Taglimit=10, Start=2, Length=4, Timeout=1000)"},
        {"read all with id", [](CZelProtocol& e) { return e.TagReadAll(1, 0xAF, 1, 10, 2, 4, 1000, 1); },
         ZelFrameOf(0x82, {0xAF, 0x01, 0x0A, 0x00, 0x02, 0x00, 0x04, 0x03, 0xE8}), "Tag Read ID And Data ALL",
         "(AFI=AF, Anticollision Mode=1, Taglimit=10, Start=2, Length=4, Timeout=1000)"},
        {"write all",
         [](CZelProtocol& e) {
             // The length 0x0D is the opcode, 9 bytes from AFI to timeout, and the 3 data bytes.
             const u8 data[] = {7, 8, 9};
             return e.TagWriteAll(1, 0xAF, 1, 10, 2, 3, 1000, data);
         },
         {0x02, 0x02, 0x00, 0x0D, 0x86, 0xAF, 0x01, 0x0A, 0x00, 0x02, 0x00, 0x03, 0x03, 0xE8, 0x07, 0x08, 0x09, 0x03},
         "Tag Write ALL", "(AFI=AF, Anticollision Mode=1, Taglimit=10, Start=2, Length=3, Timeout=1000)"},
        {"lock blocks all", [](CZelProtocol& e) { return e.TagLockBlocksAll(1, 0xAF, 1, 10, 3, 2, 1000); },
         ZelFrameOf(0x81, {0xAF, 0x01, 0x0A, 0x03, 0x02, 0x03, 0xE8}), "Tag Lock Blocks ALL",
         "(AFI=AF, Anticollision Mode=1, Taglimit=10, Start Block=3, Num Blocks=2, Timeout=1000)"},
        {"block status all", [](CZelProtocol& e) { return e.TagGetBlockStatusAll(1, 0xAF, 1, 10, 3, 2, 1000); },
         ZelFrameOf(0x80, {0xAF, 0x01, 0x0A, 0x03, 0x02, 0x03, 0xE8}), "Tag Get Block Status ALL",
         "(AFI=AF, Anticollision Mode=1, Taglimit=10, Start Block=3, Num Blocks=2, Timeout=1000)"},

        // By tag ID or EPC.
        {"fill by id", [id](CZelProtocol& e) { return e.TagFillDataById(1, id, 2, 4, 1000, 0x5A); },
         ZelFrameOf(0x94, Concat({{0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x03, 0xE8}, kIdBytes, {0x5A}})),
         "Tag Fill By ID", "(ID=1011121314151617), Start=2, Length=4, Timeout=1000, Data=5A )"},
        {"fill by epc", [epc](CZelProtocol& e) { return e.TagFillDataByEpc(1, epc, 2, 4, 1000, 0x5A); },
         ZelFrameOf(0x94, Concat({{0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x03, 0xE8}, kEpcBytes, {0x5A}})),
         "Tag Fill By ID", "(ID=E0E1E2E3E4E5E6E7E8E9EAEB, Start=2, Length=4, Timeout=1000, Data=5A )"},
        {"read by id", [id](CZelProtocol& e) { return e.TagReadDataById(1, id, 2, 4, 1000); },
         ZelFrameOf(0x95, Concat({{0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x03, 0xE8}, kIdBytes})), "Tag Read Data By ID",
         "(ID=1011121314151617 Start=2, Length=4, Timeout=1000)"},
        {"read by epc", [epc](CZelProtocol& e) { return e.TagReadDataByEpc(1, epc, 2, 4, 1000); },
         ZelFrameOf(0x95, Concat({{0x00, 0x00, 0x00, 0x02, 0x00, 0x04, 0x03, 0xE8}, kEpcBytes})),
         "Tag Read Data By ID", "(ID=E0E1E2E3E4E5E6E7E8E9EAEB Start=2, Length=4, Timeout=1000)"},
        {"write by id",
         [id](CZelProtocol& e) {
             // The tag ID stands between the timeout and the data. Unlike the plain write, these
             // forms have 00 00 ahead of the two start bytes.
             const u8 data[] = {0xC1, 0xC2};
             return e.TagWriteDataById(1, id, 2, 2, 1000, data);
         },
         ZelFrameOf(0x96, Concat({{0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x03, 0xE8}, kIdBytes, {0xC1, 0xC2}})),
         "Tag Write Data By ID", "(ID=1011121314151617 Start=2, Length=2, Timeout=1000)"},
        {"write 240 bytes by id has LEN 257",
         [id](CZelProtocol& e) { return e.TagWriteDataById(1, id, 0, 240, 1000, kTagData240.data()); },
         Concat({{0x02, 0x02, 0x01, 0x01, 0x96, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x03, 0xE8}, kIdBytes, kTagData240,
              {0x03}}),
         "Tag Write Data By ID", "(ID=1011121314151617 Start=0, Length=240, Timeout=1000)"},
        {"write by epc shows 8 bytes",
         [epc](CZelProtocol& e) {
             // All 12 EPC bytes go out in the frame, but this builder's text prints just the first
             // 8, while the read by EPC prints all 12. The expectation pins that difference.
             const u8 data[] = {0xC1, 0xC2};
             return e.TagWriteDataByEpc(1, epc, 2, 2, 1000, data);
         },
         ZelFrameOf(0x96, Concat({{0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x03, 0xE8}, kEpcBytes, {0xC1, 0xC2}})),
         "Tag Write Data By ID", "(ID=E0E1E2E3E4E5E6E7 Start=2, Length=2, Timeout=1000)"},
        {"read tid by epc", [epc](CZelProtocol& e) { return e.TagReadTidByEpc(1, epc, 1000); },
         ZelFrameOf(0x97, Concat({{0x00, 0x00, 0x03, 0xE8}, kEpcBytes})), "Tag Read TID By EPC",
         "(ID=E0E1E2E3E4E5E6E7E8E9EAEB, Timeout=1000)"},
        {"info by id", [id](CZelProtocol& e) { return e.TagGetInfoById(1, id, 1000); },
         ZelFrameOf(0xBC, Concat({{0x03, 0xE8, 0x01}, kIdBytes})), "Tag Get Info By ID",
         "(ID=1011121314151617  Timeout=1000)"},
        {"lock blocks by id", [id](CZelProtocol& e) { return e.TagLockBlocksById(1, id, 3, 2, 1000); },
         ZelFrameOf(0x91, Concat({{0x00, 0x00, 0x03, 0x02, 0x03, 0xE8}, kIdBytes})), "Tag Lock Blocks By ID",
         "(ID=1011121314151617) Start Block=3, Num Blocks=2, Timeout=1000"},
        {"block status by id", [id](CZelProtocol& e) { return e.TagGetBlockStatusById(1, id, 3, 2, 1000); },
         ZelFrameOf(0x90, Concat({{0x00, 0x00, 0x03, 0x02, 0x03, 0xE8}, kIdBytes})), "Tag Get Block Status By ID",
         "(ID=1011121314151617) Start Block=3, Num Blocks=2, Timeout=1000"},
        {"write epc", [epc](CZelProtocol& e) { return e.TagWriteEpc(1, epc, 1000); },
         ZelFrameOf(0xC3, Concat({kEpcBytes, {0x03, 0xE8}})), "Tag Write EPC",
         "(EPC ID=E0E1E2E3E4E5E6E7E8E9EAEB) Timeout=1000"},

        // By ID or on the tag in the field.
        {"write afi by id", [id](CZelProtocol& e) { return e.TagWriteAfi(1, id, 1000, 0x33); },
         ZelFrameOf(0xB8, Concat({{0x03, 0xE8, 0x01}, kIdBytes, {0x33}})), "Tag Write AFI",
         "(ID=1011121314151617, New AFI=33, Timeout=1000)"},
        {"write afi", [](CZelProtocol& e) { return e.TagWriteAfi(1, nullptr, 1000, 0x33); },
         ZelFrameOf(0xB8, Concat({{0x03, 0xE8, 0x00}, Zeros(8), {0x33}})), "Tag Write AFI",
         "(New AFI=33, Timeout=1000)"},
        {"lock afi by id", [id](CZelProtocol& e) { return e.TagLockAfi(1, id, 1000); },
         ZelFrameOf(0xB9, Concat({{0x03, 0xE8, 0x01}, kIdBytes})), "Tag Lock AFI",
         "(ID=1011121314151617, Timeout=1000)"},
        {"lock afi", [](CZelProtocol& e) { return e.TagLockAfi(1, nullptr, 1000); },
         ZelFrameOf(0xB9, Concat({{0x03, 0xE8, 0x00}, Zeros(8)})), "Tag Lock AFI", "(Timeout=1000)"},
        {"write dsfid by id", [id](CZelProtocol& e) { return e.TagWriteDsfid(1, id, 1000, 0x44); },
         ZelFrameOf(0xBE, Concat({{0x03, 0xE8, 0x01}, kIdBytes, {0x44}})), "Tag Write DSFID",
         "(ID=1011121314151617, New DSFID=44, Timeout=1000)"},
        {"write dsfid", [](CZelProtocol& e) { return e.TagWriteDsfid(1, nullptr, 1000, 0x44); },
         ZelFrameOf(0xBE, Concat({{0x03, 0xE8, 0x00}, Zeros(8), {0x44}})), "Tag Write DSFID",
         "(New DSFID=44, Timeout=1000)"},
        {"lock dsfid", [](CZelProtocol& e) { return e.TagLockDsfid(1, nullptr, 1000); },
         ZelFrameOf(0xBF, Concat({{0x03, 0xE8, 0x00}, Zeros(8)})), "Tag Lock DSFID", "(Timeout=1000)"},
        {"set eas by id", [id](CZelProtocol& e) { return e.TagSetEasBit(1, id, 1000, 1); },
         ZelFrameOf(0xB0, Concat({{0x03, 0xE8, 0x01}, kIdBytes})), "Tag Set EAS Bit",
         "(ID=1011121314151617, Timeout=1000)"},
        {"clear eas", [](CZelProtocol& e) { return e.TagSetEasBit(1, nullptr, 1000, 0); },
         ZelFrameOf(0xB1, Concat({{0x03, 0xE8, 0x00}, Zeros(8)})), "Tag Clear EAS Bit", "(Timeout=1000)"},
        {"lock eas", [](CZelProtocol& e) { return e.TagLockEasBit(1, nullptr, 1000); },
         ZelFrameOf(0xB2, Concat({{0x03, 0xE8, 0x00}, Zeros(8)})), "Tag Lock EAS Bit", "(Timeout=1000)"},
        {"eas alarm by id", [id](CZelProtocol& e) { return e.TagEasAlarm(1, id, 1000); },
         ZelFrameOf(0xB3, Concat({{0x03, 0xE8, 0x01}, kIdBytes})), "Tag EAS Alarm",
         "(ID=1011121314151617, Timeout=1000)"},

        // Tag counters: the low c bytes of the step, most significant first.
        {"increment by id, 2 bytes",
         [id](CZelProtocol& e) { return e.TagIncrementMemory(1, id, 0x10, 2, 0x01020304, 1000); },
         ZelFrameOf(0xD0, Concat({{0x00, 0x00, 0x00, 0x10, 0x02, 0x03, 0xE8, 0x01}, kIdBytes, {0x03, 0x04}})),
         "Tag Increment Memory", "(ID=1011121314151617, Address=16, 2 Bytes, Step=16909060, Timeout=1000)"},
        {"increment, 4 bytes",
         [](CZelProtocol& e) { return e.TagIncrementMemory(1, nullptr, 0x10, 4, 0x01020304, 1000); },
         ZelFrameOf(0xD0, Concat({{0x00, 0x00, 0x00, 0x10, 0x04, 0x03, 0xE8, 0x00}, Zeros(8), {0x01, 0x02, 0x03, 0x04}})),
         "Tag Increment Memory", "(Address=16, 4 Bytes, Step=16909060, Timeout=1000)"},
        {"decrement", [](CZelProtocol& e) { return e.TagDecrementMemory(1, nullptr, 0x20, 1, 5, 1000); },
         ZelFrameOf(0xD1, Concat({{0x00, 0x00, 0x00, 0x20, 0x01, 0x03, 0xE8, 0x00}, Zeros(8), {0x05}})),
         "Tag Decrement Memory", "(Address=32, 1 Bytes, Step=-5, Timeout=1000)"},
        {"decrement by id", [id](CZelProtocol& e) { return e.TagDecrementMemory(1, id, 0x20, 1, 5, 1000); },
         ZelFrameOf(0xD1, Concat({{0x00, 0x00, 0x00, 0x20, 0x01, 0x03, 0xE8, 0x01}, kIdBytes, {0x05}})),
         "Tag Decrement Memory", "(ID=1011121314151617, Address=32, 1 Bytes, Step=-5, Timeout=1000)"},

        // Inputs, outputs, fieldbus and network settings.
        {"outputs set", [](CZelProtocol& e) { return e.SetControllerOutputs(1, 0x0103, 0x0201); },
         ZelFrameOf(0x10, {0x03, 0x01}), "Set Controller Outputs", "(Mask=0103, Values=0201)"},
        {"time", [](CZelProtocol& e) { return e.SetControllerTime(1, 2016, 3, 5, 14, 30, 59); },
         ZelFrameOf(0x51, {0x07, 0xE0, 0x03, 0x05, 0x0E, 0x1E, 0x3B}), "Set Controller Time", ""},
        {"devicenet default baud", [](CZelProtocol& e) { return e.SetControllerDevicenetInfo(1, 3, 17); },
         ZelFrameOf(0x5A, {0x11, 0xFF}), "Set Devicenet Info", "(ID=17, Baud=Default)"},
        {"devicenet 250000", [](CZelProtocol& e) { return e.SetControllerDevicenetInfo(1, 1, 63); },
         ZelFrameOf(0x5A, {0x3F, 0x01}), "Set Devicenet Info", "(ID=63, Baud=250000)"},
        {"devicenet default id", [](CZelProtocol& e) { return e.SetControllerDevicenetInfo(1, 2, 64); },
         ZelFrameOf(0x5A, {0xFF, 0x02}), "Set Devicenet Info", "(ID=Default, Baud=500000)"},
        {"devicenet 125000", [](CZelProtocol& e) { return e.SetControllerDevicenetInfo(1, 0, 0); },
         ZelFrameOf(0x5A, {0x00, 0x00}), "Set Devicenet Info", "(ID=0, Baud=125000)"},
        {"profibus set", [](CZelProtocol& e) { return e.SetControllerProfibusInfo(1, 0x7D, 0x0140, 0x0120); },
         ZelFrameOf(0x5C, {0x7D, 0x40, 0x20}), "Set Profibus Info", "(ID=125, Input Size=320, Output Size=288)"},
        {"profinet set",
         [](CZelProtocol& e) {
             const u8 ip[] = {192, 168, 1, 10}, mask[] = {255, 255, 255, 0}, gateway[] = {192, 168, 1, 1};
             // The initialiser leaves the rest of the array zero. The full 32 bytes are sent, so
             // the 7 letters are followed by 25 zeros in the frame.
             u8 station[32] = {'s', 't', 'a', 't', 'i', 'o', 'n'};
             return e.SetProfinetInfo(0x0102, 0x0304, 5, ip, mask, gateway, station, 1);
         },
         ZelFrameOf(0x6F, Concat({{0x01, 0x02, 0x03, 0x04, 0x05, 0x01, 192, 168, 1, 10, 255, 255, 255, 0, 192, 168, 1, 1,
                                's', 't', 'a', 't', 'i', 'o', 'n'},
                               Zeros(25)})),
         "Set Profinet Info", "(Input Size=258, Output Size=772)"},
        {"ip set", [](CZelProtocol& e) { return e.SetIpAddress(1, 192, 168, 0, 5, 255, 255, 0, 0); },
         ZelFrameOf(0xA7, {192, 168, 0, 5, 255, 255, 0, 0}), "Set IP Address",
         "(IP:=192:168:0:5, Subnet Mask=255:255:0:0)"},
        {"ip get with value", [](CZelProtocol& e) { return e.GetIpAddress(1, 0x77); }, ZelFrameOf(0xA8, {0x77}),
         "Get IP Address", "(Value=77)"},
        {"uhf set", [](CZelProtocol& e) { return e.SetUhfConfiguration(1, SampleUhf(true)); },
         ZelFrameOf(0xC0, {0x01, 0xF4, 0x02, 0x03, 0x04, 0x06, 0x01, 0xD6, 0x03}), "Set UHF Config", ""},
        {"uhf set, other bits", [](CZelProtocol& e) { return e.SetUhfConfiguration(1, SampleUhf(false)); },
         ZelFrameOf(0xC0, {0x01, 0xF4, 0x02, 0x03, 0x04, 0x06, 0x01, 0x39, 0x02}), "Set UHF Config", ""},
        {"registers get", [](CZelProtocol& e) { return e.GetRegisters(1); }, ZelFrameOf(0x21, {0x11, 0x2D}),
         "Get Registers", ""},
        {"registers set", [](CZelProtocol& e) { return e.SetRegisters(1, 0x1A, 0x2B); },
         ZelFrameOf(0x20, {0x1A, 0x01, 0x2B}), "Set Registers", "(Address=1A, Value=2B)"},
        {"bt mac set",
         [](CZelProtocol& e) {
             const u8 mac[] = {0x00, 0x1B, 0xDC, 0x0F, 0xA1, 0xB2};
             return e.SetBluetoothMacAddress(1, mac);
         },
         ZelFrameOf(0x73, {0x00, 0x1B, 0xDC, 0x0F, 0xA1, 0xB2}), "Set Bluetooth MAC Address",
         "(Mac Address=001BDC0FA1B2)"},
        {"bt mac tag",
         [](CZelProtocol& e) {
             const u8 mac[] = {0x00, 0x1B, 0xDC, 0x0F, 0xA1, 0xB2};
             return e.CreateBluetoothMacTag(1, mac);
         },
         ZelFrameOf(0x75, {0x00, 0x1B, 0xDC, 0x0F, 0xA1, 0xB2}), "Create Bluetooth MAC Tag",
         "(Mac Address=001BDC0FA1B2)"},
        {"bt config yes", [](CZelProtocol& e) { return e.SetBluetoothConfiguration(1, 300, 1); },
         ZelFrameOf(0x76, Concat({{0x01, 0x2C, 0x01}, Zeros(5)})), "Set Bluetooth Configuration",
         "(Poweroff Timeout=300 Seconds, Packet Prootocol=Yes)"},
        {"bt config no", [](CZelProtocol& e) { return e.SetBluetoothConfiguration(1, 60, 0); },
         ZelFrameOf(0x76, Concat({{0x00, 0x3C, 0x00}, Zeros(5)})), "Set Bluetooth Configuration",
         "(Poweroff Timeout=60 Seconds, Packet Prootocol=No)"},
        {"beep",
         [](CZelProtocol& e) {
             // The two arrays are interleaved, one pair for each note: the count 02, then 0100
             // with 0010, then 0200 with 0020. Both arrays must hold at least as many values as
             // the count says.
             const u16 first[] = {0x0100, 0x0200}, second[] = {0x0010, 0x0020};
             return e.Beep(1, 2, first, second);
         },
         ZelFrameOf(0xF8, {0x02, 0x01, 0x00, 0x00, 0x10, 0x02, 0x00, 0x00, 0x20}), "Beep", "(notes=2)"},

        // Download and keys; the download forms carry node record 1's controller type.
        {"clear flash block",
         [](CZelProtocol& e) {
             // The controller type comes first, then the block number with its top bit set: block
             // 5 goes out as 0x85.
             e.Record().m_config.m_nControllerType = 2;
             return e.DownloadSoftwareClearFlashBlock(5, 5);
         },
         ZelFrameOf(0xA0, {0x02, 0x85}), "Download Software", "(Clear Flash Block 5)"},
        {"download",
         [](CZelProtocol& e) {
             // Type 12 goes out as 0C, followed by the 07 argument and the data. The length 7 is
             // the opcode, those two bytes and 4 data bytes.
             e.Record().m_config.m_nControllerType = 12;
             const u8 data[] = {1, 2, 3, 4};
             return e.DownloadSoftware(5, 0x07, data, 4);
         },
         {0x02, 0x02, 0x00, 0x07, 0xA0, 0x0C, 0x07, 0x01, 0x02, 0x03, 0x04, 0x03}, "Download Software", ""},
        {"finalize",
         [](CZelProtocol& e) {
             // Type 2 takes the form without a date, so the frame holds only the low 16 bits of
             // the argument: 0x12A3B becomes 2A 3B.
             e.Record().m_config.m_nControllerType = 2;
             return e.FinalizeDownload(1, 0x12A3B);
         },
         ZelFrameOf(0xA2, {0x2A, 0x3B}), "Finalize Update", ""},
        {"load key", [](CZelProtocol& e) { return e.LoadMifareKey(1, 4, 1000, 0x60, kKeyA.data(), 0x61, kKeyB.data()); },
         {0x02, 0x02, 0x00, 0x12, 0xA4, 0x04, 0x03, 0xE8, 0x60, 0x61, 0xA0, 0xA1, 0xA2,
          0xA3, 0xA4, 0xA5, 0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5, 0x03},
         "Load Mifare Key", "(Sector=4)"},
        {"test key", [](CZelProtocol& e) { return e.TestMifareKey(1, 7, 500, 0x60, kKeyA.data()); },
         {0x02, 0x02, 0x00, 0x0B, 0xA5, 0x07, 0x01, 0xF4, 0x60, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0x03},
         "Test Mifare Key", "(Sector=7)"},
    };
}

// Runs each table row on a new kind 2 device and checks the return value, the frame and both
// texts. A new builder needs only a new row here.
TEST_F(ZelCommandsTest, EveryBuilderSendsItsFrameAndParameterText) {
    for (const FrameCase& row : FrameCases()) {
        SCOPED_TRACE(row.label);
        NewDevice(2);
        EXPECT_TRUE(row.build(Engine()));
        auto commands = Commands();
        // Stops the test when the count is wrong, because commands[0] below would not exist.
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(shell.rows.size(), 1u) << "no other log line";
        EXPECT_EQ(commands[0].raw, row.frame);
        EXPECT_EQ(Engine().m_strParamText, row.param);
        // The space after the name is there even when the parameter text is empty, so such an
        // entry ends in a space.
        EXPECT_EQ(commands[0].detail, std::string(row.name) + " " + row.param);
    }
}

// For these two requests the direct engine has no command to send. They still return true, so a
// caller cannot read the result as proof that a frame went out.
TEST_F(ZelCommandsTest, BuildersWithoutDirectCommandSendNothing) {
    EXPECT_TRUE(Engine().GetControllerStatus(1));
    EXPECT_TRUE(Engine().GetMacroList(1));
    EXPECT_TRUE(shell.rows.empty());
}

// Builders that pass a tag timeout replace the connection's response timeout while they send and
// put the old one back afterwards. The shell samples the value during each send, since it cannot
// be seen once the call has returned.
TEST_F(ZelCommandsTest, TagTimeoutWidensTheResponseTimeoutForThatSendOnly) {
    Connection().m_dResponseTimeout = 3.5;
    EXPECT_TRUE(Engine().TagRead(1, 0, 4, 5000));
    EXPECT_TRUE(Engine().TagReadId(1, 0x11234));                         // the whole u32 counts for the wait
    EXPECT_TRUE(Engine().ReadFlash(1, 0, 4));                            // plain send
    EXPECT_TRUE(Engine().TestMifareKey(1, 1, 9000, 0x60, kKeyA.data())); // plain send despite its timeout
    EXPECT_TRUE(Engine().Inventory(1, 0, 0, 1, 250));
    // The wait is the tag timeout in seconds plus 2: 5000 ms gives 7.0, 70196 ms gives 72.196 and
    // 250 ms gives 2.25. The last is below the preset 3.5, so the value is replaced and not raised
    // to a minimum. The two plain sends keep 3.5.
    const double expected[] = {7.0, 72.196, 3.5, 3.5, 2.25};
    ASSERT_EQ(shell.timeoutsDuringSend.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_DOUBLE_EQ(shell.timeoutsDuringSend[i], expected[i]);
    // Checked after the last send, which did change the timeout, so the old value must have been
    // put back.
    EXPECT_EQ(Connection().m_dResponseTimeout, 3.5);
}

// Bit 0x40 of options 1 makes the builder ask the user before it sends. A cancel has to leave
// everything as it was: no log row, no new parameter text, and a false result.
TEST_F(ZelCommandsTest, TagPresenceDetectAsksFirstAndCancelSendsNothing) {
    // Keeps the other arguments fixed, so that options 1 alone decides whether the dialog appears.
    auto configure = [this](u8 options1) {
        return Engine().SetControllerConfiguration(1, 0, 10, 1, 1, 0, 0, 1, 0, 0x43, options1, 0, 0, 2, 3, 2,
                                                   0x44, 5);
    };
    Engine().m_strParamText = "before";
    shell.tagPresenceAnswer = IDCANCEL;
    EXPECT_FALSE(configure(0x40));
    EXPECT_EQ(shell.tagPresenceDialogs, 1);
    EXPECT_TRUE(shell.rows.empty());
    EXPECT_EQ(Engine().m_strParamText, "before");

    shell.tagPresenceAnswer = IDOK;
    EXPECT_TRUE(configure(0x41));
    EXPECT_EQ(shell.tagPresenceDialogs, 2);
    ASSERT_EQ(Commands().size(), 1u);
    // The frame has 5 bytes before its data, and options 1 is the data byte at index 11, after two
    // 16-bit fields and seven single bytes.
    EXPECT_EQ(Commands()[0].raw[5 + 11], 0x41); // options 1 as given

    EXPECT_TRUE(configure(0xBF)); // every bit but Tag Presence Detect: no question
    EXPECT_EQ(shell.tagPresenceDialogs, 2);
    EXPECT_EQ(Commands().size(), 2u);
}

// A builder has to check the size before it touches anything: too much data leaves the transmit
// frame and the parameter text unchanged, logs one detail row and returns false. The second half
// of the test shows the largest sizes that still go out.
TEST_F(ZelCommandsTest, OversizedDataSendNothingAndSaySo) {
    static u8 data[ZelFrame::kMaxDataCount] = {};
    // Far shorter than the lengths passed with it, so a builder that copied before checking would
    // read beyond its end.
    u8 tiny[4] = {};
    Engine().m_strParamText = "before";
    // The first 16 bytes cover the header and the fixed fields, so a frame that was started and
    // then given up would show here.
    u8 frameBefore[16];
    std::memcpy(frameBefore, Engine().m_aTxFrame, sizeof frameBefore);

    // 6 bytes before the data; 2118 data bytes fill the frame buffer exactly.
    EXPECT_FALSE(Engine().TagWrite(1, 0, 2113, 1000, data));
    EXPECT_FALSE(Engine().TagWrite(1, 0, 0xFFFFFFFF, 1000, tiny)); // the source is not read at all
    // This form has 9 bytes before the data, and 9 + 65535 is the 65544 in its message.
    EXPECT_FALSE(Engine().TagWriteAll(1, 0, 0, 1, 0, 0xFFFF, 1000, tiny));
    // By ID there are 16 bytes before the data and by EPC 20, so 2103 and 2099 both come to 2119,
    // one over the limit.
    EXPECT_FALSE(Engine().TagWriteDataById(1, kId.data(), 0, 2103, 1000, data));
    EXPECT_FALSE(Engine().TagWriteDataByEpc(1, kEpc.data(), 0, 2099, 1000, data));

    EXPECT_TRUE(Commands().empty());
    // One row for each refused call, in call order. The second count is 4294967295 + 6, which does
    // not fit in 32 bits, so the sum has to be made in a wider type; a wrapped result of 5 would
    // pass the check.
    EXPECT_EQ(shell.Details(LOG_DETAIL),
              (std::vector<CString>{"Command data too long for one frame (2119 bytes)",
                                    "Command data too long for one frame (4294967301 bytes)",
                                    "Command data too long for one frame (65544 bytes)",
                                    "Command data too long for one frame (2119 bytes)",
                                    "Command data too long for one frame (2119 bytes)"}));
    EXPECT_EQ(Engine().m_strParamText, "before");
    EXPECT_EQ(std::memcmp(frameBefore, Engine().m_aTxFrame, sizeof frameBefore), 0);

    // The largest sizes that fit: 2112 + 6 and 2102 + 16 are both 2118.
    EXPECT_TRUE(Engine().TagWrite(1, 0, 2112, 1000, data));
    EXPECT_TRUE(Engine().TagWriteDataById(1, kId.data(), 0, 2102, 1000, data));
    auto commands = Commands();
    ASSERT_EQ(commands.size(), 2u);
    // 4 header bytes, the 2119 counted by the length field (0x0847) and the end byte fill the
    // buffer to its last byte.
    EXPECT_EQ(commands[0].raw.size(), kFrameBufferSize);
    EXPECT_EQ(commands[0].raw[2], 0x08); // LEN 2119
    EXPECT_EQ(commands[0].raw[3], 0x47);
    EXPECT_EQ(commands[1].raw.size(), kFrameBufferSize);
}

// Writes a key as upper-case hex with the separator between the bytes, which is how a log text
// might show it.
std::string Hex(const std::array<u8, 6>& key, const char* separator) {
    std::string text;
    for (u8 byte : key) {
        // Room for two digits and the terminating zero that snprintf adds.
        char part[4];
        std::snprintf(part, sizeof part, "%02X", byte);
        text += part;
        text += separator;
    }
    // The loop puts a separator after the last byte too; this cuts it off. With an empty separator
    // nothing is removed.
    return text.substr(0, text.size() - std::strlen(separator));
}

// Key commands turn on the application's hide-raw-bytes flag and must not put a key into any text.
// The flag is shared state and no later command here turns it off again.
TEST_F(ZelCommandsTest, KeyCommandsHideRawBytesAndKeepKeysOutOfTexts) {
    ASSERT_EQ(state.m_bHideRawBytes, 0);
    EXPECT_TRUE(Engine().TestMifareKey(1, 7, 500, 0x60, kKeyA.data()));
    // The shell sampled the flag while the entry was being written. Setting it after the send
    // would be too late for that row.
    EXPECT_EQ(shell.hideFlagDuringSend, (std::vector<u8>{1})); // set before the Command entry
    EXPECT_TRUE(Engine().LoadMifareKey(1, 4, 1000, 0x60, kKeyA.data(), 0x61, kKeyB.data()));
    EXPECT_EQ(state.m_bHideRawBytes, 1);
    Engine().GetControllerInputs(1);
    EXPECT_EQ(state.m_bHideRawBytes, 1); // stays set

    // Looks for both keys, with and without spaces, in the parameter text and in each row logged
    // so far. The raw bytes are not searched, because they are the frame itself and a key command
    // has to carry its key there.
    for (const auto& key : {kKeyA, kKeyB}) {
        for (const char* separator : {"", " "}) {
            std::string text = Hex(key, separator);
            EXPECT_EQ(Engine().m_strParamText.str().find(text), std::string::npos);
            for (const LoggedRow& row : shell.rows) {
                EXPECT_EQ(row.detail.str().find(text), std::string::npos) << row.detail.str();
                EXPECT_EQ(row.tagData.str().find(text), std::string::npos);
            }
        }
    }
    // No copy of a key is left in the transmit frame once the key command has been sent.
    EXPECT_TRUE(Engine().TestMifareKey(1, 7, 500, 0x60, kKeyA.data()));
    const u8* frame = Engine().m_aTxFrame;
    // std::search returns the end of the range when it finds nothing, so equality with the end
    // means the key is absent. The whole buffer is searched, not only the length of the last
    // frame.
    EXPECT_EQ(std::search(frame, frame + kFrameBufferSize, kKeyA.begin(), kKeyA.end()),
              frame + kFrameBufferSize);
}

// The finalize command has three outcomes by controller type: types 3 and 9 add the date, the
// types in the second loop are refused with no log row, and type 2, covered in the table, sends
// the frame without a date.
TEST_F(ZelCommandsTest, FinalizeCarriesTheDateForTypes3And9AndNothingForOthers) {
    // Built as local time, so the date should come out the same in any time zone; noon keeps it
    // well away from midnight. tm counts years from 1900 and months from 0, so this is 5 March
    // 2016.
    std::tm local{};
    local.tm_year = 2016 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 12;
    // A negative value lets mktime work out whether daylight saving time applies.
    local.tm_isdst = -1;
    VirtualClock clock(std::mktime(&local));
    SetClock(&clock);
    for (u8 type : {3, 9}) {
        SCOPED_TRACE(int(type));
        NewDevice(2);
        Record().m_config.m_nControllerType = type;
        EXPECT_TRUE(Engine().FinalizeDownload(1, 0x2A3B));
        ASSERT_EQ(Commands().size(), 1u);
        // After the 16-bit argument come the day, the month and the year, high byte first: 05, 03
        // and 07 E0 for 2016.
        EXPECT_EQ(Commands()[0].raw, ZelFrameOf(0xA2, {0x2A, 0x3B, 0x05, 0x03, 0x07, 0xE0}));
    }
    // False and an empty log together show that the refusal comes before anything is sent.
    for (u8 type : {5, 6, 7, 8, 10, 15}) {
        NewDevice(2);
        Record().m_config.m_nControllerType = type;
        EXPECT_FALSE(Engine().FinalizeDownload(1, 0x2A3B)) << int(type);
        EXPECT_TRUE(shell.rows.empty());
    }
    // The clock is a local of this test, so it must be uninstalled before it goes out of scope.
    SetClock(nullptr);
}

// Offline there is no controller to answer, so asking for the configuration fills the record with
// fixed values and picks the controller type from the device kind. Each case starts from a new
// device.
TEST_F(ZelCommandsTest, OfflineConfigurationFillsPlaceholdersAndTypeByKind) {
    struct KindType {
        u8 kind;
        u8 type;
    };
    // Kind 6 keeps the held type (7 here).
    const KindType cases[] = {{0, 3},   {1, 4},   {2, 2},   {3, 2},   {4, 2},  {5, 2},   {8, 2},   {9, 11},
                              {10, 11}, {97, 11}, {98, 11}, {20, 12}, {21, 1}, {22, 14}, {23, 13}, {6, 7}};
    for (const KindType& c : cases) {
        SCOPED_TRACE(int(c.kind));
        NewDevice(c.kind);
        Connection().m_bOffline = 1;
        Connection().m_nTransport = TRANSPORT_COM; // the offline send writes nothing even on a port
        ControllerConfigBlock& config = Record().m_config;
        // Starts from a default block and then sets the fields to values that differ from the
        // placeholders, so that a field the builder fails to write is noticed. The reference is
        // into the current device and ends with this round of the loop.
        config = ControllerConfigBlock{};
        config.m_dwCrStart = 9;
        config.m_dwCrLength = 9;
        config.m_nCrDelay = 9;
        config.m_nAfi = 9;
        config.m_dwProtocol = 9;
        config.m_nTagType = 9;
        config.m_nAcMode = 9;
        config.m_nOptions1 = 9;
        config.m_nOptions2 = 9;
        // The interface is not among the placeholders: this value has to survive the call.
        config.m_nInterface = 0x43;
        config.m_nControllerType = 7;

        EXPECT_TRUE(Engine().GetControllerConfiguration(1));
        EXPECT_EQ(config.m_dwCrStart, 0u);
        EXPECT_EQ(config.m_dwCrLength, 10u);
        EXPECT_EQ(config.m_nCrDelay, 1);
        EXPECT_EQ(config.m_nAfi, 0);
        EXPECT_EQ(config.m_dwProtocol, 0u);
        EXPECT_EQ(config.m_nTagType, 1);
        EXPECT_EQ(config.m_nAcMode, 0);
        EXPECT_EQ(config.m_nOptions1, 0);
        EXPECT_EQ(config.m_nOptions2, 0);
        EXPECT_EQ(config.m_nInterface, 0x43);
        // The version bytes and the version text are separate placeholders; the text is not made
        // from the bytes.
        EXPECT_EQ(Bytes(config.m_aVersion, config.m_aVersion + 4), (Bytes{1, 0, 0x58, 0}));
        EXPECT_EQ(Record().m_strSoftwareVersion, "X.X.X.X");
        EXPECT_EQ(config.m_nControllerType, c.type);
        ASSERT_EQ(Commands().size(), 1u);
        // The frame already carries the new type, so the record has to be filled before the frame
        // is built.
        EXPECT_EQ(Commands()[0].raw, ZelFrameOf(0x37, {c.type}));
        EXPECT_EQ(Connection().m_nBytesWritten, 0u);
    }
}

TEST_F(ZelCommandsTest, OfflineKind9ConfigurationSendsType11) {
    NewDevice(9);
    Connection().m_bOffline = 1;
    EXPECT_TRUE(Engine().GetControllerConfiguration(1));
    // Written out in full, so the check does not lean on ZelFrameOf: length 2 for the opcode and
    // the type, and type 11 as 0B.
    EXPECT_EQ(Commands()[0].raw, (Bytes{0x02, 0x02, 0x00, 0x02, 0x37, 0x0B, 0x03}));
}

// On an online connection the same builders must not write placeholders, or they would overwrite
// what is known about the controller before it has answered.
TEST_F(ZelCommandsTest, OnlineBuildersLeaveTheRecordAlone) {
    Record().m_config.m_nControllerType = 7;
    Record().m_config.m_dwCrLength = 99;
    Record().m_strMfrId = "CAFE0001";
    Record().m_nDevicenetMacId = 5;
    Engine().GetControllerConfiguration(1);
    Engine().GetControllerInfo(1);
    Engine().GetControllerDevicenetInfo(1);
    EXPECT_EQ(Record().m_config.m_nControllerType, 7);
    EXPECT_EQ(Record().m_config.m_dwCrLength, 99u);
    EXPECT_EQ(Record().m_strMfrId, "CAFE0001");
    EXPECT_EQ(Record().m_nDevicenetMacId, 5);
    // The offline info request logs device type and version lines under kind 0; online, none may
    // appear from the request itself.
    EXPECT_TRUE(shell.RowsOfKind(0).empty());
}

// Offline, the info request fills in type, versions, checksum, manufacturer ID and name, and logs
// three lines about them. Its mapping from kind to type is not the one used for the configuration,
// so a change to one must not be copied blindly to the other.
TEST_F(ZelCommandsTest, OfflineInfoFillsIdentityAndWritesMiscInfo) {
    struct KindType {
        u8 kind;
        u8 type;
        const char* name;
    };
    // Unlike the configuration placeholder, kind 4 keeps the held type and kinds 11 and 12 are UHF.
    const KindType cases[] = {{0, 3, "Vexa R-21"},
                              {4, 7, "Vexa R-22"},
                              {11, 11, "Vexa S-4X"},
                              {12, 11, "Vexa S-4X"},
                              {23, 13, "Vexa R-55-PN"}};
    for (const KindType& c : cases) {
        SCOPED_TRACE(int(c.kind));
        NewDevice(c.kind);
        Connection().m_bOffline = 1;
        // Type 7 is held beforehand, so that kind 4 can show that it keeps it where the
        // configuration request would set 2.
        Record().m_config.m_nControllerType = 7;
        // Set to something, so that the IsEmpty check shows the field is cleared and was not
        // simply empty from the start.
        Record().m_strEthernetModule = "QTM-A007";

        EXPECT_TRUE(Engine().GetControllerInfo(1));
        EXPECT_EQ(Record().m_config.m_nControllerType, c.type);
        EXPECT_EQ(Bytes(Record().m_config.m_aVersion, Record().m_config.m_aVersion + 4),
                  (Bytes{1, 0, 0x58, 0}));
        EXPECT_EQ(Record().m_strFirmwareCrc, "1234");
        EXPECT_EQ(Record().m_strSoftwareVersion, "X.X.X.X");
        EXPECT_EQ(Record().m_strLoaderVersion, "X.X.X.X");
        EXPECT_TRUE(Record().m_strEthernetModule.IsEmpty());
        EXPECT_EQ(Record().m_strMfrId, "12345678");
        EXPECT_EQ(Record().m_strShortKindName, c.name);
        // The three lines must come in this order, and the first uses the same name that was
        // stored in the record.
        EXPECT_EQ(shell.Details(0),
                  (std::vector<CString>{CString("# Device Type: ") + c.name, "# S/W Version: X.X.X.X",
                                        "# Loader Version: X.X.X.X"}));
        ASSERT_EQ(Commands().size(), 1u);
        // This request has no data bytes, so the type chosen above stays in the record and is not
        // sent.
        EXPECT_EQ(Commands()[0].raw, ZelFrameOf(0x38));
    }
}

// The three fieldbus requests share one pair of size fields in the record, and each fills both
// with 0x40 offline. The sizes are zeroed between the calls, so each call has to prove that it
// writes them itself.
TEST_F(ZelCommandsTest, OfflineFieldbusPlaceholders) {
    Connection().m_bOffline = 1;
    EXPECT_TRUE(Engine().GetControllerDevicenetInfo(1));
    EXPECT_EQ(Record().m_nDevicenetMacId, 0x3F);
    EXPECT_EQ(Record().m_nDevicenetBaud, 0);
    EXPECT_EQ(Record().m_wProfibusInputSize, 0x40);
    EXPECT_EQ(Record().m_wProfibusOutputSize, 0x40);

    Record().m_wProfibusInputSize = Record().m_wProfibusOutputSize = 0;
    EXPECT_TRUE(Engine().GetControllerProfibusInfo(1));
    EXPECT_EQ(Record().m_nProfibusAddress, 0x7D);
    EXPECT_EQ(Record().m_wProfibusInputSize, 0x40);
    EXPECT_EQ(Record().m_wProfibusOutputSize, 0x40);

    Record().m_wProfibusInputSize = Record().m_wProfibusOutputSize = 0;
    // A value other than the Profibus placeholder 0x7D; the Profinet request must leave it alone.
    Record().m_nProfibusAddress = 3;
    EXPECT_TRUE(Engine().GetProfinetInfo(1));
    EXPECT_EQ(Record().m_wProfibusInputSize, 0x40);
    EXPECT_EQ(Record().m_wProfibusOutputSize, 0x40);
    EXPECT_EQ(Record().m_nProfibusAddress, 3);
    // Filling in placeholders does not replace the command: each of the three requests is still
    // logged.
    EXPECT_EQ(Commands().size(), 3u);
}

// The node argument selects the record that is filled and the type that is sent. Record 1 is given
// type 7 first, so that a write to the wrong record would be seen.
TEST_F(ZelCommandsTest, PlaceholdersFillTheAddressedRecord) {
    Connection().m_bOffline = 1;
    Record(1).m_config.m_nControllerType = 7;
    EXPECT_TRUE(Engine().GetControllerConfiguration(5));
    EXPECT_EQ(Record(5).m_config.m_dwCrLength, 10u);
    // Record 5 gets type 2 from the fixture's device kind 2, while record 1 keeps its 7.
    EXPECT_EQ(Record(5).m_config.m_nControllerType, 2);
    EXPECT_EQ(Record(1).m_config.m_nControllerType, 7);
    EXPECT_EQ(Commands()[0].raw, ZelFrameOf(0x37, {0x02}));

    // An address beyond the records falls back to record 1.
    EXPECT_TRUE(Engine().GetControllerConfiguration(200));
    // Record 1 held 7 until now, so the 2 can only come from the call with address 200.
    EXPECT_EQ(Record(1).m_config.m_nControllerType, 2);

    // Online, the addressed record's type is what goes out.
    Connection().m_bOffline = 0;
    Record(5).m_config.m_nControllerType = 9;
    EXPECT_TRUE(Engine().GetControllerConfiguration(5));
    // Index 2 is the third command of this test, after the ones for addresses 5 and 200.
    EXPECT_EQ(Commands()[2].raw, ZelFrameOf(0x37, {0x09}));
}

// The placeholder type is taken from the kind of the global current device, which need not be the
// device that owns the engine. The record that is filled still belongs to the engine's own device.
TEST_F(ZelCommandsTest, PlaceholderTypeFollowsTheCurrentDevice) {
    auto other = std::make_unique<CDevice>();
    other->SetKind(9);
    Connection().m_bOffline = 1;
    // From here the engine's device has kind 2 and the current one kind 9. Type 11 in the record
    // shows that the current device decided, as kind 2 would give 2.
    g_pCurrentDevice = other.get();
    Engine().GetControllerConfiguration(1);
    EXPECT_EQ(Record().m_config.m_nControllerType, 11);

    // Clearing the global also drops the pointer to the local device before that device is
    // destroyed at the end of the test.
    g_pCurrentDevice = nullptr; // no current device: the engine's own kind (2)
    Engine().GetControllerConfiguration(1);
    EXPECT_EQ(Record().m_config.m_nControllerType, 2);
}

} // namespace
