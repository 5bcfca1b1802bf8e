// The controller configuration file: its layout byte for byte, the checks that refuse a damaged
// file before anything changes, and what a load sends to the controller and in what order.
#include "link/app_state.h"
#include "link/config_file.h"
#include "link/controller_records.h"
#include "link/device.h"
#include "tests/support/frames.h"
#include "tests/support/pty_pair.h"
#include "tests/support/recording_shell.h"
#include "tests/support/sim_controller.h"
#include "tests/support/test_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<u8>;

// Gives the characters alone, with no length byte and no terminator; the callers put the length in
// front themselves.
Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes Repeat(std::size_t count, u8 byte) {
    return Bytes(count, byte);
}

// An empty macro entry and an all-zero trigger record as the file holds them.
const Bytes kNoMacro = {0x00, 0x00};
const Bytes kNoTrigger = Repeat(16, 0x00);

Bytes NoMacros(int count) {
    Bytes all;
    for (int i = 0; i < count; ++i)
        all.insert(all.end(), kNoMacro.begin(), kNoMacro.end());
    return all;
}

// A trigger takes 16 bytes in the file whether used or not, so the trigger section has the fixed
// size 8 * 16 = 128, unlike the macro section, which grows with its names and bodies.
Bytes NoTriggers(int count) {
    return Repeat(std::size_t(16 * count), 0x00);
}

// A small valid file: name "Dock 7", macro 2 named "Go" of 3 bytes, trigger 1 on controller input
// A high running macro 2; configuration with version 3.1.0.2 and type 5.
const Bytes kBlock = {0x00, 0x10, 0x00, 0x20, 0x03, 0x09, 0x00, 0x01, 0x02, 0x00,
                      0x43, 0x21, 0x01, 0x01, 0x05, 0x03, 0x01, 0x00, 0x02};
// A macro entry is name length, name, body length, body: here 1 + 2 + 1 + 3 = 7 bytes. With the
// seven empty entries of 2 bytes each, the macro section of the valid file comes to 21 bytes.
const Bytes kMacro2 = Concat({{0x02}, Text("Go"), {0x03, 0xA1, 0xA2, 0xA3}});
// The file form of a trigger is the condition, a zero byte, then mask and levels as little-endian
// words, mode and action as single bytes, and four more little-endian words. Here that reads as
// condition 2, mask 0x0001, levels 0x0001, mode 0, action 0 and parameter 2, the macro to run.
const Bytes kTrigger1 = {0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
                         0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The slot number of a macro or trigger is not stored; its position gives it. One empty entry
// therefore comes before macro 2 and six after it, to make eight. The whole file is 179 bytes, and
// the offsets used by the damaged cases further down depend on that layout.
const Bytes kValidFile = Concat({{0x01, 0x06},
                                 Text("Dock 7"),
                                 kBlock,
                                 {0xFF},
                                 kNoMacro,
                                 kMacro2,
                                 NoMacros(6),
                                 {0xFE},
                                 kTrigger1,
                                 NoTriggers(7),
                                 {0xFD}});

// The words that default to 0 are the ones a trigger that runs a macro leaves unused in these
// tests, so that most calls can stop at the parameter.
TriggerRecord Trigger(u8 condition, u16 mask, u16 levels, u8 mode, u8 action, u16 param, u16 outputs = 0,
                      u16 param3 = 0, u16 param4 = 0) {
    TriggerRecord t;
    t.m_nCondition = condition;
    t.m_wInputMask = mask;
    t.m_wInputLevels = levels;
    t.m_nMode = mode;
    t.m_nAction = action;
    t.m_wActionParam = param;
    t.m_wOutputLevels = outputs;
    t.m_wParam3 = param3;
    t.m_wParam4 = param4;
    return t;
}

// The direct wire form of a trigger: condition, then big-endian words.
Bytes TriggerWire(const TriggerRecord& t) {
    // This form has 15 bytes, one less than in the file, because no zero byte follows the
    // condition; its words are also big-endian where those of the file are little-endian.
    u8 wire[kTriggerWireSize];
    EncodeTrigger(t, wire);
    return Bytes(wire, wire + kTriggerWireSize);
}

// What a node holds of a configuration file, compared before and after a refused load.
struct NodeView {
    CString name;
    CString version;
    CString interfaceName;
    Bytes config;
    u32 specialSw;
    u8 status;
    std::vector<Bytes> macros;
    std::vector<CString> macroTexts;
    std::vector<Bytes> triggers;
    std::vector<CString> triggerTexts;
    // The defaulted comparison takes in each member, so a new member is compared without further
    // work here, but it must also be filled in by ViewOf, whose initialiser lists the members in
    // the order of their declaration.
    bool operator==(const NodeView&) const = default;
};

// Copies the values out of the node instead of keeping references, so a view taken before a load
// still shows the old state afterwards and outlives the device it came from.
NodeView ViewOf(const CNode& node) {
    NodeView view{node.m_strName,
                  node.m_strSoftwareVersion,
                  node.m_strInterfaceName,
                  {},
                  node.m_nSpecialSw,
                  node.m_nStatus,
                  {},
                  {},
                  {},
                  {}};
    // Encoding the block lets the configuration be compared as plain bytes. The 0 passed here is a
    // constant because the special software value lives outside m_config and is compared through
    // its own member.
    u8 block[kControllerConfigWireSize];
    EncodeControllerConfig(node.m_config, 0, block);
    view.config.assign(block, block + sizeof block);
    // The node address goes on the end as an extra byte, so a test that expects two nodes to
    // differ in it can reach it with config.back().
    view.config.push_back(node.m_config.m_nNodeAddress);
    for (int i = 1; i <= kMacroSlots; ++i) {
        Bytes macro{node.m_aMacroLength[i]};
        // The whole body buffer is copied, not just the bytes within the length, so data left
        // behind after a shorter or emptied macro makes two views differ. Slots count from 1;
        // entry 0 of the node's arrays is left out.
        macro.insert(macro.end(), node.m_aMacroBody[i], node.m_aMacroBody[i] + kMacroBodySize);
        view.macros.push_back(macro);
        view.macroTexts.push_back(node.m_aMacroName[i]);
        view.macroTexts.push_back(node.m_aMacroSizeText[i]);
    }
    for (int i = 1; i <= kTriggerSlots; ++i) {
        view.triggers.push_back(TriggerWire(node.m_aTrigger[i]));
        view.triggerTexts.push_back(node.m_aTriggerText[i]);
    }
    return view;
}

// A temporary directory for the files of one test, removed afterwards.
class TempDir {
public:
    // mkdtemp replaces the six X characters in place and creates the directory, so the pattern
    // becomes the real path. When it fails, m_path stays empty, and the destructor then removes
    // nothing.
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ncfg-test-XXXXXX").string();
        if (mkdtemp(pattern.data())) m_path = pattern;
    }
    // The overload with an error code reports a failed removal without throwing, which matters
    // because an exception leaving a destructor would end the whole test program.
    ~TempDir() {
        std::error_code ignored;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
    }
    CString File(const std::string& name) const { return CString(m_path + "/" + name); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void WriteFile(const CString& path, const Bytes& bytes) {
    std::ofstream out(path.str(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A file that cannot be opened gives an empty vector, so a save that wrote nothing shows up as a
// failed comparison in the test and not as an exception.
Bytes ReadFile(const CString& path) {
    std::ifstream in(path.str(), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A device slot whose connection writes nothing and waits for nothing, so each command a load sends
// shows only as the raw frame of its Command entry.
class ConfigFileTest : public ::testing::Test {
protected:
    ConfigFileTest() { SetAppState(&state); }
    // The globals are reset in the destructor's body, which runs before the members are destroyed,
    // so they do not point at a dead device or state when the next test starts.
    ~ConfigFileTest() override {
        g_pCurrentDevice = nullptr;
        g_pCurrentNode = nullptr;
        SetAppState(nullptr);
    }

    // Builds a fresh device and makes the chosen node current. A second call destroys the device
    // of the first, and with it the nodes that earlier references point to; a test that still
    // needs them must move the device out of the fixture beforehand.
    CNode& NewDevice(u8 kind, u8 address) {
        device = std::make_unique<CDevice>();
        device->SetKind(kind);
        device->m_strPort = "Com1";
        device->m_connection.m_nTransport = 0;
        g_pCurrentDevice = device.get();
        g_pCurrentNode = &device->m_aNodes[address];
        return device->m_aNodes[address];
    }

    // Keeps the order in which the commands were logged, so comparing the result with a list
    // checks the sequence of a load as well as the bytes of each frame.
    std::vector<Bytes> CommandFrames() const {
        std::vector<Bytes> frames;
        for (const LoggedRow& row : shell.RowsOfKind(LOG_COMMAND))
            frames.push_back(row.raw);
        return frames;
    }

    // Loads the file through the Load command, as if the user had chosen it.
    void Load(CNode& node, const Bytes& file, const std::string& name = "in.NCFG") {
        CString path = dir.File(name);
        WriteFile(path, file);
        // The answer has to be queued before the call, because the file dialog of the recording
        // shell takes its result from this list.
        shell.fileDialogAnswers.push_back(path);
        node.LoadConfigurationFile();
    }

    CAppState state;
    RecordingShell shell;
    TempDir dir;
    // Declared last and so destroyed first, while the shell and the state that its code may use
    // still exist.
    std::unique_ptr<CDevice> device;
};

// ---- Parsing and serialising ----

NcfgImage FullImage() {
    // Fills the names and bodies to 255 bytes, the most that a one-byte length can give. Values
    // differ from slot to slot, such as names of 'a' to 'h' and bodies of 0x80 to 0x87, so an
    // entry read back into the wrong slot breaks the comparison.
    NcfgImage image;
    image.m_strName = CString(std::string(255, 'N'));
    for (std::size_t i = 0; i < image.m_aConfig.size(); ++i)
        image.m_aConfig[i] = u8(0xE0 + i);
    for (std::size_t m = 0; m < image.m_aMacro.size(); ++m) {
        image.m_aMacro[m].m_strName = CString(std::string(255, char('a' + m)));
        image.m_aMacro[m].m_body = Repeat(255, u8(0x80 + m));
    }
    for (std::size_t t = 0; t < image.m_aTrigger.size(); ++t)
        image.m_aTrigger[t] = Trigger(u8(t + 1), 0xFFFF, 0x8001, 2, 1, 0x1234, 0xABCD, 0xFEDC, 0x0102);
    return image;
}

TEST(NcfgFormat, ImagesSurviveSerialiseAndParse) {
    NcfgImage minimal;
    minimal.m_strName = "A";

    NcfgImage binaryName;
    // The explicit length 5 keeps the leading zero byte, at which a plain C string would end. The
    // 0xFF here and the 0xFE in the macro name equal the section markers, so this passes only if
    // the parser goes by the length bytes and does not search for markers.
    binaryName.m_strName = CString(std::string("\x00\xFF\x01 x", 5));
    binaryName.m_aMacro[7].m_strName = CString(std::string("\xFE\x00", 2));
    binaryName.m_aMacro[7].m_body = {0x00};
    binaryName.m_aTrigger[7] = Trigger(0, 1, 1, 1, 1, 1); // disabled, yet every field is kept

    NcfgImage nameless;
    // An empty name would not survive the round trip, since the writer puts this text in its
    // place; starting from the text itself keeps both images equal.
    nameless.m_strName = Ncfg::kUnnamedController;
    nameless.m_aMacro[0].m_body = {0x01, 0x02}; // a macro without a name

    const std::pair<const char*, NcfgImage> cases[] = {{"minimal", minimal},
                                                       {"every field at its widest", FullImage()},
                                                       {"binary texts", binaryName},
                                                       {"unnamed macro", nameless}};
    for (const auto& [label, image] : cases) {
        SCOPED_TRACE(label);
        Bytes file = SerialiseNcfg(image);
        NcfgImage parsed;
        CString error;
        ASSERT_TRUE(ParseNcfg(file, parsed, error)) << error.GetString();
        EXPECT_TRUE(parsed == image);
        // Comparing the images alone would miss a byte that the parser skips, so the parsed image
        // is also written again and must give the same file.
        EXPECT_EQ(SerialiseNcfg(parsed), file);
    }
}

TEST(NcfgFormat, LargestImageHasTheSizeOfItsFields) {
    // 1 + 1 + 255 + 19 + 1 + 8 * (1 + 255 + 1 + 255) + 1 + 128 + 1
    EXPECT_EQ(SerialiseNcfg(FullImage()).size(), 4503u);
}

// Lengths above 255 do not fit their byte and are cut, not wrapped: 300 characters stored
// unclamped would leave 300 - 256 = 44 in the length byte, and what follows would be read from the
// wrong place.
TEST(NcfgFormat, WriterClampsWhatTheLengthBytesCannotHold) {
    NcfgImage image;
    image.m_strName = CString(std::string(300, 'x'));
    image.m_aMacro[0].m_strName = CString(std::string(256, 'm'));
    image.m_aMacro[0].m_body = Repeat(400, 0x5A);
    image.m_aMacro[1].m_strName = "ghost"; // a name without a body is not written
    Bytes file = SerialiseNcfg(image);

    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[1], 255);
    NcfgImage parsed;
    CString error;
    ASSERT_TRUE(ParseNcfg(file, parsed, error)) << error.GetString();
    EXPECT_EQ(parsed.m_strName, CString(std::string(255, 'x')));
    EXPECT_EQ(parsed.m_aMacro[0].m_strName, CString(std::string(255, 'm')));
    EXPECT_EQ(parsed.m_aMacro[0].m_body, Repeat(255, 0x5A));
    EXPECT_TRUE(parsed.m_aMacro[1].m_strName.IsEmpty());
    EXPECT_TRUE(parsed.m_aMacro[1].m_body.empty());

    NcfgImage unnamed;
    Bytes unnamedFile = SerialiseNcfg(unnamed);
    // Skips the format byte and takes the length byte with the 18 characters after it, 19 bytes in
    // all.
    EXPECT_EQ(Bytes(unnamedFile.begin() + 1, unnamedFile.begin() + 2 + 18),
              Concat({{18}, Text("Unnamed controller")}));
}

TEST(NcfgFormat, NameOfLengthZeroReadsAsUnnamedController) {
    // This file is put together by hand because the writer does not produce a name length of 0: it
    // replaces an empty name with the 18-character text before writing.
    Bytes file = Concat({{0x01, 0x00}, kBlock, {0xFF}, NoMacros(8), {0xFE}, NoTriggers(8), {0xFD}});
    NcfgImage parsed;
    CString error;
    ASSERT_TRUE(ParseNcfg(file, parsed, error)) << error.GetString();
    EXPECT_EQ(parsed.m_strName, "Unnamed controller");
}

TEST(NcfgFormat, EveryTruncationIsRefused) {
    NcfgImage untouched;
    untouched.m_strName = "untouched";
    // Tries the lengths 0 to 178 of the 179-byte file, so each possible cut is covered, including
    // those that fall exactly between two sections. The whole file is parsed after the loop to
    // show that it is the cut which causes the refusal.
    for (std::size_t length = 0; length < kValidFile.size(); ++length) {
        SCOPED_TRACE(length);
        NcfgImage image = untouched;
        CString error;
        EXPECT_FALSE(
            ParseNcfg(Bytes(kValidFile.begin(), kValidFile.begin() + std::ptrdiff_t(length)), image, error));
        EXPECT_FALSE(error.IsEmpty());
        // A failed parse must leave the caller's image alone, so the parser may hand over its
        // result only once the end marker has been accepted.
        EXPECT_TRUE(image == untouched);
    }
    NcfgImage image;
    CString error;
    EXPECT_TRUE(ParseNcfg(kValidFile, image, error)) << error.GetString();
}

// ---- Loading a damaged file ----

struct MalformedCase {
    const char* label;
    Bytes file;
    const char* reason; // part of the message that says what is wrong
};

// Takes the file by value, so the change is made to a copy and kValidFile stays intact for the
// other cases.
Bytes WithByte(Bytes file, std::size_t index, u8 value) {
    file[index] = value;
    return file;
}

Bytes Prefix(std::size_t length) {
    return Bytes(kValidFile.begin(), kValidFile.begin() + std::ptrdiff_t(length));
}

// Offsets in kValidFile: name 2..7, block 8..26, 0xFF at 27, macros 28..48 (macro 2: L at 30, M at
// 33), 0xFE at 49, triggers 50..177, 0xFD at 178.
std::vector<MalformedCase> MalformedCases() {
    // A valid file padded with 0xFD to one byte over the limit, 65537 bytes. It also has bytes
    // after its end marker, yet the message must name the size, so the size has to be checked
    // before the contents.
    Bytes oversized = kValidFile;
    oversized.resize(Ncfg::kMaxFileSize + 1, 0xFD);
    // Prefix(n) keeps the offsets 0 to n - 1. Prefix(70) thus ends four bytes into trigger 2,
    // which starts at 66, and Prefix(34) ends right after the body length of macro 2. Writing 0xF0
    // at 33 asks for 240 body bytes where only 145 are left in the file.
    return {
        {"empty", {}, "the file is empty"},
        {"wrong format byte", WithByte(kValidFile, 0, 0x02), "format byte is 0x02"},
        {"no name length", Prefix(1), "ends inside the controller name"},
        {"name cut short", Prefix(5), "ends inside the controller name"},
        {"name longer than the file", Concat({{0x01, 0xFF}, Text("short")}),
         "ends inside the controller name"},
        {"block cut short", Prefix(20), "ends inside the configuration block"},
        {"no marker after the block", Prefix(27), "ends before the marker 0xFF"},
        {"wrong marker after the block", WithByte(kValidFile, 27, 0xFE), "0xFE stands where the marker 0xFF"},
        {"macro name cut short", Prefix(31), "ends inside macro 2"},
        {"macro body cut short", Prefix(34), "ends inside macro 2"},
        {"macro body longer than the file", WithByte(kValidFile, 33, 0xF0), "ends inside macro 2"},
        {"no marker after the macros", Prefix(49), "ends before the marker 0xFE"},
        {"wrong marker after the macros", WithByte(kValidFile, 49, 0xFD),
         "0xFD stands where the marker 0xFE"},
        {"trigger cut short", Prefix(70), "ends inside trigger 2"},
        {"no end marker", Prefix(178), "ends before the marker 0xFD"},
        {"wrong end marker", WithByte(kValidFile, 178, 0xFF), "0xFF stands where the marker 0xFD"},
        {"bytes after the end marker", Concat({kValidFile, {0x00}}), "a byte follows its end marker 0xFD"},
        {"a block after the end marker", Concat({kValidFile, kBlock}), "19 bytes follow its end marker 0xFD"},
        {"oversized", oversized, "larger than 65536 bytes"},
    };
}

TEST_F(ConfigFileTest, DamagedFileChangesNothingAndSendsNothing) {
    for (const MalformedCase& c : MalformedCases()) {
        SCOPED_TRACE(c.label);
        // A controller behind a gateway: there every step of a load would show (Please Wait, name,
        // macro names).
        CNode& node = NewDevice(13, 3);
        // The node gets a name, a macro and a trigger that differ from a fresh node's, so a load
        // that cleared or overwrote part of it before finding the damage would be caught by the
        // comparison of the views.
        node.m_strName = "Before";
        node.m_aMacroLength[4] = 2;
        node.m_aMacroBody[4][0] = 0x77;
        node.m_aTrigger[6] = Trigger(4, 0, 0, 0, 0, 4);
        node.m_aTriggerText[6] = node.GetTriggerText(6);
        const NodeView before = ViewOf(node);
        // The shell is shared by the cases of the loop, so its records are emptied before each
        // load; the box count of 1 below then belongs to this case alone.
        shell.Clear();

        Load(node, c.file);

        ASSERT_EQ(shell.messageBoxes.size(), 1u);
        const CString& box = shell.messageBoxes[0];
        // Find gives the position of the match: 0 means that the message begins with this text,
        // while the checks below for 0 or more accept the text anywhere in it.
        EXPECT_EQ(box.Find("Invalid configuration file format"), 0) << box.GetString();
        EXPECT_GE(box.Find(dir.File("in.NCFG").GetString()), 0) << box.GetString();
        EXPECT_GE(box.Find("is not a controller configuration file"), 0) << box.GetString();
        EXPECT_GE(box.Find(c.reason), 0) << box.GetString();
        EXPECT_TRUE(shell.rows.empty()); // no Command entry, no Misc Info line
        EXPECT_FALSE(shell.pleaseWaitOpen);
        EXPECT_TRUE(shell.refreshedPages.empty());
        EXPECT_TRUE(shell.settings.empty());
        EXPECT_TRUE(ViewOf(node) == before);
    }
}

TEST_F(ConfigFileTest, UnreadableFileIsReportedAndNothingIsSent) {
    CNode& node = NewDevice(2, 1);
    const NodeView before = ViewOf(node);
    const CString missing = dir.File("missing.NCFG");
    shell.fileDialogAnswers.push_back(missing);
    node.LoadConfigurationFile();
    // Covers a path that exists but cannot be read as a file, which a check for existence alone
    // would let through.
    shell.fileDialogAnswers.push_back(CString(dir.Path())); // a directory
    node.LoadConfigurationFile();

    ASSERT_EQ(shell.messageBoxes.size(), 2u);
    EXPECT_EQ(shell.messageBoxes[0].Find(("Unable to open " + missing).GetString()), 0)
        << shell.messageBoxes[0].GetString();
    EXPECT_EQ(shell.messageBoxes[1].Find("Unable to open"), 0) << shell.messageBoxes[1].GetString();
    EXPECT_TRUE(shell.rows.empty());
    EXPECT_TRUE(ViewOf(node) == before);
}

TEST_F(ConfigFileTest, GatewaysAndCancelledDialogsDoNothing) {
    CNode& gateway = NewDevice(13, kGatewayNodeAddress);
    // Two answers are queued although no dialog should open. They serve as a counter: a dialog
    // opened by mistake would take one of them, and the size checked below would drop under 2.
    shell.fileDialogAnswers = {dir.File("a.NCFG"), dir.File("b.NCFG")};
    gateway.SaveConfigurationFile();
    gateway.LoadConfigurationFile();
    // Node 20 of this device is refused with the same message as the gateway's own node, so the
    // check covers more than the gateway address.
    device->m_aNodes[20].LoadConfigurationFile();
    EXPECT_EQ(shell.messageBoxes,
              (std::vector<CString>{"Please select the controller whose configuration you wish to save.",
                                    "Please select the controller whose configuration you wish to load.",
                                    "Please select the controller whose configuration you wish to load."}));
    EXPECT_EQ(shell.fileDialogAnswers.size(), 2u); // no dialog was opened

    shell.Clear();
    // An empty path stands for a dialog that the user cancelled.
    shell.fileDialogAnswers = {CString(), CString()};
    device->m_aNodes[3].SaveConfigurationFile();
    device->m_aNodes[3].LoadConfigurationFile();
    EXPECT_TRUE(shell.messageBoxes.empty());
    EXPECT_TRUE(shell.rows.empty());
    EXPECT_FALSE(std::filesystem::exists(dir.File("a.NCFG").str()));
}

// ---- Saving ----

TEST_F(ConfigFileTest, SaveWritesTheLayoutByteForByte) {
    CNode& node = NewDevice(2, 1);
    node.m_strName = "Press 1";
    ControllerConfigBlock& c = node.m_config;
    c.m_dwCrStart = 0x10102; // only the low 16 bits are kept
    c.m_dwCrLength = 0x0304;
    c.m_nCrDelay = 5;
    c.m_nAfi = 0x11;    // not saved
    c.m_nAcMode = 0x07; // not saved
    c.m_dwProtocol = 0;
    c.m_nTagType = 3;
    c.m_nInterface = 0x44;
    c.m_nOptions1 = 0x01;
    c.m_nOptions2 = 0x01;
    c.m_nControllerType = 2;
    const u8 version[4] = {2, 2, 'D', 5};
    std::memcpy(c.m_aVersion, version, 4);
    node.m_nSpecialSw = 2;
    node.m_aMacroLength[3] = 5;
    const u8 body[5] = {0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    std::memcpy(node.m_aMacroBody[3], body, 5);
    node.m_aMacroBody[3][5] = 0xEE; // past the length: not saved
    node.m_aMacroName[3] = "M3";
    node.m_aMacroName[6] = "unused"; // an empty macro's name is not saved
    node.m_aTrigger[2] = Trigger(1, 0x0003, 0x0001, 0, 0, 3);
    // The words of this trigger use the bytes 0x01 to 0x0C once each, so two swapped fields or a
    // wrong byte order would show in the file.
    node.m_aTrigger[8] = Trigger(1, 0x0102, 0x0304, 2, 1, 0x0506, 0x0708, 0x090A, 0x0B0C);

    const CString path = dir.File("Press1.NCFG");
    shell.fileDialogAnswers.push_back(path);
    node.SaveConfigurationFile();

    // The block and the triggers use opposite byte orders in the same file: the length 0x0304 of
    // the block appears as 03 04, while the levels 0x0304 of trigger 8 appear as 04 03. The start
    // 0x10102 loses its upper part and is stored as 01 02.
    const Bytes expected = Concat({
        {0x01, 0x07},
        Text("Press 1"),
        {0x01, 0x02, 0x03, 0x04, 0x05, 0x01, 0x00, 0x00, 0x03, 0x00, 0x44, 0x01, 0x02, 0x01, 0x02, 0x02, 0x02,
         0x44, 0x05},
        {0xFF},
        NoMacros(2),
        {0x02, 'M', '3', 0x05, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5},
        NoMacros(5),
        {0xFE},
        kNoTrigger,
        {0x01, 0x00, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
        NoTriggers(5),
        {0x01, 0x00, 0x02, 0x01, 0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x0A, 0x09, 0x0C, 0x0B},
        {0xFD},
    });
    ASSERT_EQ(expected.size(), 182u);
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(
        shell.Details(0),
        (std::vector<CString>{"# Saving Controller Name", "# Saving Configuration Options", "# Saving Macros",
                              "# Saving Triggers", "# Controller Configuration Saved"}));
    EXPECT_EQ(shell.messageBoxes, std::vector<CString>{"The controller configuration has been saved."});
    EXPECT_TRUE(shell.RowsOfKind(LOG_COMMAND).empty());
    // Counts the directory's entries: the saved file must be the only one, so the temporary file
    // used while saving has to be gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1); // no temporary left
}

TEST_F(ConfigFileTest, EmptyNameIsSavedAsUnnamedControllerAndKeptInTheNode) {
    CNode& node = NewDevice(2, 1);
    node.m_strName.Empty();
    const CString path = dir.File("unnamed.NCFG");
    shell.fileDialogAnswers.push_back(path);
    node.SaveConfigurationFile();
    Bytes file = ReadFile(path);
    ASSERT_GE(file.size(), 20u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 20), Concat({{0x01, 18}, Text("Unnamed controller")}));
    // Saving also changes the node: the substitute name is written back, so the node and the file
    // agree afterwards.
    EXPECT_EQ(node.m_strName, "Unnamed controller");
}

TEST_F(ConfigFileTest, SaveReplacesAnExistingFileWhole) {
    CNode& node = NewDevice(2, 1);
    node.m_strName = "Short";
    const CString path = dir.File("old.NCFG");
    WriteFile(path, Repeat(5000, 0x55));
    shell.fileDialogAnswers.push_back(path);
    node.SaveConfigurationFile();
    Bytes file = ReadFile(path);
    // The parts add up to 173 bytes, far below the 5000 of the old file, so any tail of the old
    // contents left behind would show in the size.
    EXPECT_EQ(file.size(), 1u + 1 + 5 + 19 + 1 + 16 + 1 + 128 + 1);
    EXPECT_EQ(file.back(), 0xFD);
}

TEST_F(ConfigFileTest, FailedSaveIsReportedAndLeavesNoTrace) {
    CNode& node = NewDevice(2, 1);
    // A directory in the way: the finished temporary file cannot be renamed over it.
    const CString blocked = dir.File("blocked.NCFG");
    std::filesystem::create_directory(blocked.str());
    // A file inside makes the directory non-empty, so it cannot be replaced by a rename, and the
    // check at the end can tell that its contents survived.
    std::ofstream(blocked.str() + "/keep") << "kept";
    // A directory that does not exist: no temporary file can be made.
    const CString nowhere = dir.File("no/such/dir/x.NCFG");
    shell.fileDialogAnswers = {blocked, nowhere};
    node.SaveConfigurationFile();
    node.SaveConfigurationFile();

    ASSERT_EQ(shell.messageBoxes.size(), 2u);
    EXPECT_EQ(
        shell.messageBoxes[0].Find(("Unable to save the controller configuration to " + blocked).GetString()),
        0)
        << shell.messageBoxes[0].GetString();
    EXPECT_EQ(
        shell.messageBoxes[1].Find(("Unable to save the controller configuration to " + nowhere).GetString()),
        0)
        << shell.messageBoxes[1].GetString();
    EXPECT_FALSE(shell.HasRow(0, "# Controller Configuration Saved"));
    EXPECT_TRUE(std::filesystem::exists(blocked.str() + "/keep"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1); // no temporary left
}

// ---- Loading ----

// A direct controller of type 2 running 2.2.D.5 with MFR ID# 12345678, holding old macros and
// triggers that the load replaces.
CNode& PrepareDirectController(CNode& node) {
    // The MFR ID becomes part of the settings key under which a direct controller's macro names
    // are kept, here 2MACRO12345678 for macro 2.
    node.m_strMfrId = "12345678";
    node.m_config.m_nControllerType = 2;
    const u8 version[4] = {2, 2, 0x44, 5};
    std::memcpy(node.m_config.m_aVersion, version, 4);
    // AFI, AC mode and status start with values other than those the load leaves behind, so the
    // test can tell a field that was set from one that was never touched.
    node.m_config.m_nAfi = 0x33;
    node.m_config.m_nAcMode = 0x44;
    node.m_nStatus = NODE_HEALTHY;
    node.m_aMacroLength[5] = 200;
    std::memset(node.m_aMacroBody[5], 0x99, 200);
    node.m_aMacroName[5] = "old";
    node.m_aTrigger[3] = Trigger(4, 0, 0, 0, 0, 5);
    return node;
}

TEST_F(ConfigFileTest, LoadIntoDirectControllerSendsMacrosTriggersThenConfiguration) {
    CNode& node = PrepareDirectController(NewDevice(2, 1));
    Load(node, kValidFile);

    // The direct macro frame has a fixed size: four leading bytes, the slot first and the body
    // count 0xFE = 254 last, then the body filled up with zeros. The three bytes of the file's
    // macro thus travel in 4 + 254 = 258 bytes.
    Bytes macro2 = {0x02, 0x00, 0x00, 0xFE, 0xA1, 0xA2, 0xA3};
    macro2.resize(4 + 254, 0x00);
    const TriggerRecord trigger1 = Trigger(2, 1, 1, 0, 0, 2);
    // The order matters: old macros are deleted before the new one is sent and old triggers
    // disabled before the new one is set, since the other way round would wipe what was just
    // loaded. The configuration block goes last.
    const std::vector<Bytes> expected = {
        ZelFrameOf(0x70, {0x00, 0x00, 0x00, 0x00}), // Delete All Macros
        ZelFrameOf(0x70, macro2),
        ZelFrameOf(0x56, Repeat(16, 0x00)), // Disable All Triggers
        ZelFrameOf(0x56, Concat({{0x01}, TriggerWire(trigger1)})),
        // The file's block with the node's own address, AFI and AC mode from the file (0), and the
        // controller's own type and version.
        ZelFrameOf(0x36, {0x00, 0x10, 0x00, 0x20, 0x03, 0x01, 0x00, 0x01, 0x02, 0x00, 0x43, 0x21, 0x01, 0x01,
                          0x02, 0x02, 0x02, 0x44, 0x05}),
    };
    EXPECT_EQ(CommandFrames(), expected);
    EXPECT_TRUE(shell.messageBoxes.empty());
    EXPECT_FALSE(shell.pleaseWaitOpen); // direct: the replies come while each send waits

    EXPECT_EQ(node.m_strName, "Dock 7");
    EXPECT_EQ(node.m_strSoftwareVersion, "3.1.0.2"); // from the file's version bytes
    EXPECT_EQ(node.m_config.m_nControllerType, 2);
    EXPECT_EQ(node.m_config.m_aVersion[2], 0x44);
    EXPECT_EQ(node.m_config.m_nNodeAddress, 1);
    EXPECT_EQ(node.m_config.m_nAfi, 0);
    EXPECT_EQ(node.m_config.m_nAcMode, 0);
    EXPECT_EQ(node.m_config.m_nInterface, 0x43);
    EXPECT_EQ(node.m_strInterfaceName, "RS232/USB");
    EXPECT_EQ(node.m_nSpecialSw, 1u);
    EXPECT_EQ(node.m_nStatus, NODE_INACTIVE);

    EXPECT_EQ(node.m_aMacroLength[2], 3);
    EXPECT_EQ(node.m_aMacroSizeText[2], "3 Bytes");
    EXPECT_EQ(node.m_aMacroName[2], "Go");
    EXPECT_EQ(node.m_aMacroLength[5], 0);
    EXPECT_EQ(node.m_aMacroBody[5][0], 0); // no stale body behind an empty macro
    EXPECT_EQ(node.m_aMacroSizeText[5], "Empty");
    // The map holds exactly one entry: the macros without a name in the file add no setting of
    // their own.
    EXPECT_EQ(shell.settings, (std::map<std::string, CString>{{"2MACRO12345678", "Go"}}));
    EXPECT_EQ(node.m_aTriggerText[1], "(Level) On Controller Input A=HIGH, Run Macro 2");
    // The file holds an all-zero record for this slot, which replaces the old trigger and gives
    // the text Disabled.
    EXPECT_EQ(node.m_aTrigger[3].m_nCondition, 0);
    EXPECT_EQ(node.m_aTriggerText[3], "Disabled");

    EXPECT_EQ(shell.refreshedPages, std::vector<CNode*>{&node});
    EXPECT_EQ(shell.Details(0), std::vector<CString>{"# Controller Configuration loaded"});
}

TEST_F(ConfigFileTest, LoadBehindGatewaySendsNamesThroughTheNetwork) {
    CNode& node = NewDevice(13, 3);
    Load(node, kValidFile);

    const TriggerRecord trigger1 = Trigger(2, 1, 1, 0, 0, 2);
    // The last of the six header bytes is the number of data bytes, such as 6 for the name and 19
    // for the block. Macro bodies travel at their own length here, 3 bytes and not 254, and the
    // name of a macro follows its body as a separate command.
    const std::vector<Bytes> expected = {
        RuvCommandFrameOf(3, 0x40, {0, 0, 0, 0, 0, 6}, Text("Dock 7")),
        RuvCommandFrameOf(3, 0x56),
        RuvCommandFrameOf(3, 0x46, {2, 0, 0, 0, 0, 3}, {0xA1, 0xA2, 0xA3}),
        RuvCommandFrameOf(3, 0x4D, {2, 0, 0, 0, 0, 2}, Text("Go")),
        RuvCommandFrameOf(3, 0x58),
        RuvCommandFrameOf(3, 0x49, {1, 0, 0, 0, 0, 16}, Concat({{0x00}, TriggerWire(trigger1)})),
        // Behind a gateway the node holds type 0 and version 0.0.0.0 since Init; special SW goes as 0.
        RuvCommandFrameOf(3, 0x43, {0, 0, 0, 0, 0, 19},
                          {0x00, 0x10, 0x00, 0x20, 0x03, 0x03, 0x00, 0x01, 0x02, 0x00, 0x43, 0x21, 0x00, 0x01,
                           0x00, 0x00, 0x00, 0x00, 0x00}),
    };
    EXPECT_EQ(CommandFrames(), expected);
    EXPECT_TRUE(shell.pleaseWaitOpen); // left for the replies to close
    EXPECT_EQ(shell.pleaseWaitMessage, "Loading Controller Configuration... Please Wait...");
    EXPECT_TRUE(shell.settings.empty()); // macro names went to the controller
    EXPECT_EQ(node.m_config.m_nNodeAddress, 3);
}

TEST_F(ConfigFileTest, OfflineLoadBehindGatewayOpensNoPleaseWait) {
    CNode& node = NewDevice(13, 3);
    // While the connection is offline no replies will come to close a Please Wait window, so the
    // load must not open one, though it still runs to its end.
    device->m_connection.m_bOffline = 1;
    Load(node, kValidFile);
    EXPECT_FALSE(shell.pleaseWaitOpen);
    EXPECT_TRUE(shell.HasRow(0, "# Controller Configuration loaded"));
}

TEST_F(ConfigFileTest, SavedConfigurationLoadsIntoAnotherController) {
    CNode& source = NewDevice(13, 5);
    source.m_strName = "Source";
    source.m_config.m_dwCrStart = 0x0A0B;
    source.m_config.m_nTagType = 4;
    source.m_config.m_nOptions1 = 0x21;
    source.m_nSpecialSw = 2;
    // Fills the slots 1, 4 and 7 with 10, 40 and 70 bytes and leaves the others empty, so the copy
    // covers used and unused slots side by side.
    for (u8 i = 1; i <= kMacroSlots; i += 3) {
        source.m_aMacroLength[i] = u8(10 * i);
        std::memset(source.m_aMacroBody[i], 0x40 + i, source.m_aMacroLength[i]);
        source.m_aMacroName[i] = FormatText("macro %d", i);
        source.UpdateMacroSizeText(i);
    }
    for (u8 i = 2; i <= kTriggerSlots; i += 2) {
        source.m_aTrigger[i] = Trigger(1, i, 1, 1, 0, i);
        source.m_aTriggerText[i] = source.GetTriggerText(i);
    }
    const CString path = dir.File("copy.NCFG");
    shell.fileDialogAnswers.push_back(path);
    source.SaveConfigurationFile();
    // What a load derives besides the saved fields: texts from the block, and no name for an
    // empty macro.
    source.m_strSoftwareVersion = FormatSoftwareVersion(source.m_config);
    source.m_strInterfaceName = GetHostInterfaceName(source.m_config.m_nInterface);
    for (u8 i = 1; i <= kMacroSlots; ++i)
        if (source.m_aMacroLength[i] == 0) source.m_aMacroName[i].Empty();
    NodeView saved = ViewOf(source);
    // Takes the first device out of the fixture, where the next NewDevice call would destroy it
    // while source still refers to one of its nodes.
    std::unique_ptr<CDevice> first = std::move(device);

    CNode& target = NewDevice(13, 7);
    shell.fileDialogAnswers.push_back(path);
    target.LoadConfigurationFile();
    NodeView loaded = ViewOf(target);
    // Everything but the node's own address and the status the load clears.
    EXPECT_EQ(loaded.config.back(), 7);
    // The address appears twice in the view, once as byte 5 of the encoded block and once as the
    // byte appended by ViewOf, so both have to be made equal before the views are compared.
    loaded.config.back() = saved.config.back();
    loaded.config[5] = saved.config[5];
    loaded.status = saved.status;
    EXPECT_TRUE(loaded == saved);
}

// ---- End to end: two simulated controllers on real pseudo-terminals ----

TEST(ConfigFileEndToEnd, FileSavedFromOneControllerConfiguresAnother) {
    SimController simA;
    SimController simB;
    ASSERT_TRUE(simA.IsOpen() && simB.IsOpen());
    // A: its own block with an AFI (byte 6), an AC mode (byte 9) and special SW 2 (byte 12); macros
    // 2 and 7; triggers 1 and 5.
    simA.Update([](SimControllerState& s) {
        s.config = {0x00, 0x40, 0x00, 0x10, 0x02, 0x01, 0x22, 0x00, 0x03, 0x05,
                    0x44, 0x21, 0x02, 0x01, 0x02, 0x02, 0x02, 'D',  0x05};
        // The simulator's arrays count from 0 while the protocol's slots count from 1, so
        // macros[1] is macro 2 and triggers[4] is trigger 5.
        s.macros[1].fill(0);
        s.macros[1][0] = 0x10;
        s.macros[1][1] = 0x20;
        s.macros[1][2] = 0x30;
        // A direct Set Macro carries at most 254 body bytes.
        std::fill(s.macros[6].begin(), s.macros[6].begin() + 200, 0x6E);
        // The simulator holds triggers in the direct wire form of 15 bytes, with big-endian words
        // and without the zero byte that the file puts after the condition.
        s.triggers[0] = {0x02, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00,
                         0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
        s.triggers[4] = {0x04, 0x00, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00,
                         0x03, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78};
    });
    // B: another type and version, and a macro and a trigger of its own that the load replaces.
    simB.Update([](SimControllerState& s) {
        s.config[SimConfig::kControllerType] = 12;
        s.config[SimConfig::kVersion + 0] = 3;
        s.config[SimConfig::kVersion + 1] = 3;
        s.config[SimConfig::kVersion + 2] = 0;
        s.config[SimConfig::kVersion + 3] = 1;
        s.macros[3].fill(0x33);
        s.triggers[7] = {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                         0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    });

    // The order of the paths decides the port numbers: the first one is opened as port 1 and
    // belongs to A, the second as port 2 to B.
    SetSerialPortsEnv({CString(simA.SlavePath()), CString(simB.SlavePath())});
    RecordingShell shell;
    TestLoop loop(shell, false, 2);
    CDevice& a = loop.Slot(0);
    CDevice& b = loop.Slot(1);
    a.SetKind(2);
    a.m_strPort = "Com1";
    b.SetKind(2);
    b.m_strPort = "Com2";
    ASSERT_TRUE(a.m_connection.OpenCom(1, 115200));
    ASSERT_TRUE(b.m_connection.OpenCom(2, 115200));

    // Read A whole, as the pages do, and save it.
    CNode& source = a.m_aNodes[1];
    source.m_strName = "Line A";
    a.m_connection.GetControllerConfiguration(1);
    for (u8 m = 1; m <= kMacroSlots; ++m) {
        // Set before the request goes out, because on a direct connection the reply is handled
        // while the call is still waiting and not after it returns.
        source.m_nMacroInProgress = m;
        a.m_connection.GetMacro(1, m);
    }
    for (u8 t = 1; t <= kTriggerSlots; ++t) {
        source.m_nTriggerInProgress = t;
        a.m_connection.GetTrigger(1, t);
    }
    // The macro names are set by hand, as the reads above fetch only the bodies; for a direct
    // controller the names are kept in the settings and not in the device.
    source.m_aMacroName[2] = "Fill";
    source.m_aMacroName[7] = "Run";
    TempDir dir;
    const CString path = dir.File("LineA.NCFG");
    shell.fileDialogAnswers.push_back(path);
    source.SaveConfigurationFile();
    ASSERT_EQ(shell.messageBoxes, std::vector<CString>{"The controller configuration has been saved."});

    // B knows its own type and version before the load.
    CNode& target = b.m_aNodes[1];
    b.m_connection.GetControllerConfiguration(1);
    // Copies taken before the load: B's gives the type and version it must keep, and A's gives the
    // macros and triggers that B must end up with.
    const SimControllerState before = simB.State();
    const SimControllerState original = simA.State();
    shell.Clear();
    shell.fileDialogAnswers.push_back(path);
    target.LoadConfigurationFile();

    const SimControllerState after = simB.State();
    EXPECT_TRUE(shell.RowsOfKind(LOG_TIMEOUT).empty());
    EXPECT_TRUE(shell.RowsOfKind(LOG_ERROR).empty());
    // Comparing whole arrays also proves that B's own macro 4 and trigger 8 were replaced by what
    // A holds in those slots, and that macro 7 arrived with its full 200 bytes.
    EXPECT_EQ(after.macros, original.macros);
    EXPECT_EQ(after.triggers, original.triggers);
    std::array<u8, 19> expected = original.config;
    expected[5] = 1; // B's own address
    expected[6] = 0; // the AFI is not saved
    expected[9] = 0; // nor the AC mode
    for (std::size_t i = SimConfig::kControllerType; i < expected.size(); ++i)
        expected[i] = before.config[i]; // B keeps its type and version
    EXPECT_EQ(after.config, expected);
    EXPECT_EQ(target.m_strName, "Line A");
    // The keys use the MFR ID held in the target node, so the names are stored for B and not for
    // the controller the file was saved from.
    EXPECT_EQ(shell.settings["2MACRO" + target.m_strMfrId.str()], "Fill");
    EXPECT_EQ(shell.settings["7MACRO" + target.m_strMfrId.str()], "Run");
    EXPECT_TRUE(shell.HasRow(0, "# Controller Configuration loaded"));
}

} // namespace
