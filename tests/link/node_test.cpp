/*
 * Checks the node record: its reset by Init, the texts it builds for macros, triggers and
 * controller info, the version comparison, the tag range check and the list of tag IDs. Most tests
 * take a node from MakeController, set its public fields directly and compare what one method
 * returns. Macros and triggers are numbered 1 to 8, and the number is also the array index. Where
 * a method shows a message or keeps a setting, a RecordingShell made beforehand catches it. The
 * tag list tests share a fixture that gives each of them a fresh node.
 */
#include "link/controller_records.h"
#include "link/node.h"
#include "tests/support/recording_shell.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// Gives a node that Init has already set up, with no device behind it. The address matters to
// CheckTagRange, so callers can choose it.
std::unique_ptr<CNode> MakeController(u8 address = 1) {
    auto node = std::make_unique<CNode>();
    node->Init(nullptr, address, 1, "Direct Controller", "Controller", "", LINK_COM, 1);
    return node;
}

TEST(NodeTest, NewRecordIsAbsent) {
    auto node = std::make_unique<CNode>();
    EXPECT_EQ(node->m_nKind, kNodeKindAbsent);
    EXPECT_TRUE(node->m_strName.IsEmpty());
    EXPECT_TRUE(node->m_strSoftwareVersion.IsEmpty());
    EXPECT_TRUE(node->m_aMacroName[1].IsEmpty());
    EXPECT_EQ(node->m_multitag.m_nCount, 0);
}

// The fields first get values other than their defaults, so that a reset can be told from a field
// left alone.
TEST(NodeTest, InitResetsItsFieldsAndKeepsTheRest) {
    auto node = std::make_unique<CNode>();
    node->m_nReadCount = 7;
    node->m_nErrorCount = 3;
    node->m_strLastError = "old error";
    node->m_multitag.m_nCount = 2;
    node->m_bDownloadBeginAck = 1;
    node->m_bDownloadBlockAck = 1;
    node->m_strSoftwareVersion = "3.3.0";
    node->m_strMfrId = "ABC";
    node->m_config.m_nControllerType = 11;
    node->m_config.m_nTagType = 5;
    node->m_config.m_nOptions1 = 0xFF;
    node->m_config.m_nAfi = 0x42;
    node->m_config.m_dwCrLength = 99;
    node->m_nStatus = NODE_HEALTHY;
    node->m_aRegisters[1] = 9;
    // Registers 40 and 41 mark the edge of the reset: 40 is cleared, 41 keeps its 9.
    node->m_aRegisters[40] = 9;
    node->m_aRegisters[41] = 9;
    node->m_aMacroLength[3] = 200;
    // Bytes 1 to 200, none of them zero, so a body that Init left in place would give
    // GetMacroLength a non-zero answer.
    for (int i = 0; i < 200; ++i)
        node->m_aMacroBody[3][i] = u8(i + 1);
    node->m_aMacroName[3] = "Old";
    node->m_aTrigger[2].m_nCondition = 4;

    node->Init(nullptr, 5, 99, "Long", "Short", "Node 5", LINK_SUBNET, 0);

    EXPECT_EQ(node->m_nKind, 99);
    EXPECT_EQ(node->m_nAddress, 5);
    EXPECT_EQ(node->m_nLink, LINK_SUBNET);
    EXPECT_EQ(node->m_strName, "Unnamed Node");
    EXPECT_EQ(node->m_strLabel, "Node 5");
    EXPECT_EQ(node->m_config.m_nNodeAddress, 5);
    EXPECT_EQ(node->m_config.m_nControllerType, 0);
    // Not all defaults are zero: the tag type becomes 1, and the UHF record below gets power 500
    // with protocol and inventory type 3.
    EXPECT_EQ(node->m_config.m_nTagType, 1);
    EXPECT_EQ(node->m_config.m_nOptions1, 0);
    EXPECT_EQ(node->m_config.m_dwCrLength, 0u);
    EXPECT_EQ(node->m_nStatus, NODE_INACTIVE);
    EXPECT_TRUE(node->m_strSoftwareVersion.IsEmpty());
    EXPECT_TRUE(node->m_strMfrId.IsEmpty());
    EXPECT_EQ(node->m_uhf.m_wPower, 500);
    EXPECT_EQ(node->m_uhf.m_nProtocol, 3);
    EXPECT_EQ(node->m_uhf.m_nInventoryType, 3);
    // The begin flag is cleared, but m_bDownloadBlockAck, also set above, keeps its 1.
    EXPECT_EQ(node->m_bDownloadBeginAck, 0);
    EXPECT_EQ(node->m_aRegisters[1], 0);
    EXPECT_EQ(node->m_aRegisters[40], 0);
    EXPECT_EQ(node->m_aRegisters[41], 9);

    EXPECT_EQ(node->m_aMacroLength[3], 0);
    EXPECT_EQ(node->GetMacroLength(3), 0);
    EXPECT_EQ(node->m_aMacroName[3], "?");
    EXPECT_EQ(node->m_aMacroSizeText[3], "Empty");
    EXPECT_EQ(node->m_aTrigger[2].m_nCondition, 0);
    EXPECT_EQ(node->m_aTriggerText[2], "Disabled");
    EXPECT_EQ(node->m_aTriggerText[8], "Disabled");

    // Not Init's to reset.
    EXPECT_EQ(node->m_nReadCount, 7u);
    EXPECT_EQ(node->m_nErrorCount, 3u);
    EXPECT_EQ(node->m_strLastError, "old error");
    EXPECT_EQ(node->m_multitag.m_nCount, 2);
    EXPECT_EQ(node->m_bDownloadBlockAck, 1);
    EXPECT_EQ(node->m_config.m_nAfi, 0x42);
}

struct VersionCase {
    const char* version;
    const char* minimum;
    bool expected;
};

// The comparison goes by character, not by number: 2.10.A.1 is below 2.2.D because 1 sorts before
// 2. Text ahead of a v is skipped, so NGA-232 v1.2A.0 counts as v1.2A.0, while 1.2.0 without a v
// sorts below v1.1H.7. X sorts above the digits, and byte 0xE0 has to compare as unsigned to rank
// above D.
TEST(NodeTest, IsVersionAtLeastComparesTextFromTheV) {
    const VersionCase cases[] = {
        {"2.2.D.5", "2.2.D", true},   {"2.10.A.1", "2.2.D", false},
        {"3.3.0.1", "3.0.0", true},   {"NGA-232 v1.2A.0", "v1.1H.7", true},
        {"v1.1H.7", "v1.1H.7", true}, {"1.2.0", "v1.1H.7", false},
        {"", "3.0.0", false},         {"X.X.X.X", "3.0.0", true},
        {"2.2.\xE0", "2.2.D", true},
    };
    auto node = MakeController();
    for (const auto& c : cases) {
        node->m_strSoftwareVersion = c.version;
        EXPECT_EQ(node->IsVersionAtLeast(c.minimum), c.expected) << c.version << " vs " << c.minimum;
    }
}

// The length is the index of the last non-zero byte plus 3, capped at 255: index 10 gives 13, 252
// gives 255, and 253 stays at 255. An all-zero body gives 0, and so does a body whose byte 255 is
// set.
TEST(NodeTest, GetMacroLengthFromTheLastNonZeroByte) {
    struct Case {
        int lastNonZero; // -1: all zero
        u8 expected;
    };
    const Case cases[] = {{-1, 0},    {0, 3},     {10, 13},   {251, 254},
                          {252, 255}, {253, 255}, {254, 255}, {255, 0}};
    for (const auto& c : cases) {
        auto node = MakeController();
        if (c.lastNonZero >= 0) {
            node->m_aMacroBody[4][c.lastNonZero] = 0x5A;
            // A second non-zero byte at index 2 shows that the last one decides and that zeros in
            // between do not end the macro.
            if (c.lastNonZero > 3 && c.lastNonZero < 255) node->m_aMacroBody[4][2] = 1;
        }
        EXPECT_EQ(node->GetMacroLength(4), c.expected) << "last non-zero byte at " << c.lastNonZero;
    }
}

TEST(NodeTest, MacroNumbersOutsideOneToEightAreIgnored) {
    auto node = MakeController();
    EXPECT_EQ(node->GetMacroLength(0), 0);
    EXPECT_EQ(node->GetMacroLength(9), 0);
    EXPECT_EQ(node->GetMacroLength(255), 0);
    // Nothing is compared for these two calls; they just have to come back when given numbers past
    // the last slot.
    node->UpdateMacroSizeText(9);
    node->UpdateMacroSizeText(255);
    EXPECT_EQ(node->GetTriggerText(0), "");
    EXPECT_EQ(node->GetTriggerText(9), "");
    EXPECT_EQ(node->GetTriggerText(255), "");
    EXPECT_EQ(node->LoadMacroName(9), "");
}

TEST(NodeTest, UpdateMacroSizeText) {
    auto node = MakeController();
    // The text comes from m_aMacroLength: the body is still all zero, for which GetMacroLength
    // would give 0.
    node->m_aMacroLength[8] = 200;
    node->UpdateMacroSizeText(8);
    EXPECT_EQ(node->m_aMacroSizeText[8], "200 Bytes");
    node->m_aMacroLength[8] = 0;
    node->UpdateMacroSizeText(8);
    EXPECT_EQ(node->m_aMacroSizeText[8], "Empty");
}

// Fields for one TriggerRecord and the sentence expected from them. In masks and levels bit 0
// stands for A, bit 1 for B and so on; mode 0 reads as Level, 1 as Once and 2 as Edge.
struct TriggerCase {
    u8 mode;
    u8 condition;
    u16 inputMask;
    u16 inputLevels;
    u8 action;
    u16 actionParam;
    u16 outputLevels;
    const char* expected;
};

TEST(NodeTest, GetTriggerText) {
    // In the first row mask 0x5 picks A and C, and levels 0x1 make A HIGH and C LOW. Bits past D
    // are ignored, so mask 0x18 leaves just D. An empty mask with condition 1 gives ERROR, as do
    // level 2 with condition 3 and level 3 with condition 5. When no output is left to set, the
    // condition text is dropped as well, and the mode 7 row loses it too.
    const TriggerCase cases[] = {
        {1, 1, 0x5, 0x1, 0, 3, 0, "(Once) On Hub Inputs A=HIGH, C=LOW, Run Macro 3"},
        {0, 4, 0, 0, 1, 0x2, 0x2, "Continuously, Set Output B=HIGH"},
        {0, 3, 0, 2, 0, 1, 0, "ERROR"},
        {2, 5, 0, 1, 2, 0, 0, "Set No Ouputs (Do Nothing)"},
        {1, 0, 0xF, 0xF, 0, 1, 0, "Disabled"},
        {0, 1, 0, 0, 0, 1, 0, "ERROR"},
        {0, 1, 0x18, 0x8, 1, 0xF, 0x5,
         "(Level) On Hub Input D=HIGH, Set Outputs A=HIGH, B=LOW, C=HIGH, D=LOW"},
        // Action 2 has outputs A and B only; input B reads its level from bit 0.
        {2, 2, 2, 1, 2, 0xF, 0x2, "(Edge) On Controller Input B=HIGH, Set Outputs A=LOW, B=HIGH"},
        {2, 2, 1, 2, 2, 0xC, 0, "Set No Ouputs (Do Nothing)"},
        {7, 2, 3, 1, 0, 1, 0, "Run Macro 1"},
        {0, 5, 0, 0, 9, 0, 0, "(Level) On Reset=FALSE, "},
        {0, 5, 0, 3, 0, 1, 0, "ERROR"},
        {1, 3, 0, 1, 1, 0x4, 0, "(Once) On Tag Presence=TRUE, Set Output C=LOW"},
        {1, 4, 0, 5, 0, 8, 0, "Continuously, Run Macro 8"},
        {0, 6, 0, 0, 0, 2, 0, "(Level) Run Macro 2"},
    };
    auto node = MakeController();
    for (const auto& c : cases) {
        TriggerRecord& record = node->m_aTrigger[8];
        record = TriggerRecord{};
        record.m_nMode = c.mode;
        record.m_nCondition = c.condition;
        record.m_wInputMask = c.inputMask;
        record.m_wInputLevels = c.inputLevels;
        record.m_nAction = c.action;
        record.m_wActionParam = c.actionParam;
        record.m_wOutputLevels = c.outputLevels;
        EXPECT_EQ(node->GetTriggerText(8), c.expected) << "expected: " << c.expected;
    }
}

struct TagRangeCase {
    u8 controllerType;
    u8 address;
    u8 tagType;
    u8 options1;
    u8 options2;
    u32 start;
    u32 length;
    u8 operation;
    const char* message; // nullptr: allowed without a message
};

constexpr const char* kReadOverrun112 =
    "The start address and length specified for the read overrun the end of the "
    "selected tag type (112 bytes max)";

TEST(NodeTest, CheckTagRange) {
    // Two limits apply. Start plus length may not pass the tag size: with 112 bytes, 100 + 12 is
    // allowed and 100 + 13 is refused. Tag types 2, 3 and 6 also show a packet limit of 247 bytes
    // for reads, and type 3 one of 242 for writes. IDs in a continuous read take 8 of the 247,
    // leaving 239, or 4 when reduced, leaving 243. The rows with controller type 2 and address 30
    // pass although they overrun the tag.
    const TagRangeCase cases[] = {
        {0, 1, 1, 0, 0, 100, 20, TAG_RANGE_READ, kReadOverrun112},
        {2, 1, 1, 0, 0, 100, 20, TAG_RANGE_READ, nullptr},
        {0, 30, 1, 0, 0, 100, 20, TAG_RANGE_READ, nullptr},
        {0, 1, 1, 0, 0, 100, 12, TAG_RANGE_WRITE, nullptr},
        {0, 1, 1, 0, 0, 100, 13, TAG_RANGE_WRITE,
         "The start address and length specified for the write overrun the end of the selected tag type (112 "
         "bytes max)"},
        {0, 1, 1, 0, 0, 0, 113, TAG_RANGE_CONTINUOUS_READ,
         "The start address and length specified for continuous read overrun the end of the selected tag "
         "type "
         "(112 bytes max)"},
        {0, 1, 2, 0, 0, 0, 250, TAG_RANGE_READ,
         "The specified Read length exceeds the maximum for a single quadrel packet (247 bytes max)"},
        {0, 1, 2, 0, 0, 0, 247, TAG_RANGE_READ, nullptr},
        {0, 1, 3, 0, 0, 0, 242, TAG_RANGE_WRITE, nullptr},
        {0, 1, 3, 0, 0, 0, 243, TAG_RANGE_WRITE,
         "The specified Write length exceeds the maximum for a single quadrel packet (242 bytes max)"},
        {0, 1, 3, kOption1IdsInContinuousRead, 0, 0, 240, TAG_RANGE_CONTINUOUS_READ,
         "The specified Continuous Read length exceeds the maximum for a single quadrel packet (239 bytes "
         "max, "
         "with the selected ID options)"},
        {0, 1, 3, kOption1IdsInContinuousRead, 0, 0, 239, TAG_RANGE_CONTINUOUS_READ, nullptr},
        {0, 1, 3, kOption1IdsInContinuousRead, kOption2ReducedUids, 0, 243, TAG_RANGE_CONTINUOUS_READ,
         nullptr},
        {0, 1, 3, kOption1IdsInContinuousRead, kOption2ReducedUids, 0, 244, TAG_RANGE_CONTINUOUS_READ,
         "The specified Continuous Read length exceeds the maximum for a single quadrel packet (243 bytes "
         "max, "
         "with the selected ID options)"},
        {0, 1, 3, 0, kOption2ReducedUids, 0, 247, TAG_RANGE_CONTINUOUS_READ, nullptr},
        // Reduced UIDs alone changes nothing for a plain read.
        {0, 1, 3, kOption1IdsInContinuousRead, kOption2ReducedUids, 0, 247, TAG_RANGE_READ, nullptr},
        {0, 1, 5, 0, 0, 3400, 41, TAG_RANGE_READ,
         "The start address and length specified for the read overrun the end of the selected tag type (3440 "
         "bytes max)"},
        {0, 1, 6, 0, 0, 0, 2048, TAG_RANGE_READ,
         "The specified Read length exceeds the maximum for a single quadrel packet (247 bytes max)"},
        // Tag types 1 and 4 have no packet limit; types without a size are not checked.
        {0, 1, 4, 0, 0, 0, 48, TAG_RANGE_READ, nullptr},
        {0, 1, 0, 0, 0, 0, 5000, TAG_RANGE_READ, nullptr},
        {0, 1, 7, 0, 0, 0, 5000, TAG_RANGE_WRITE, nullptr},
        // A start near the top of the range must not wrap round the sum and pass.
        {0, 1, 1, 0, 0, 0xFFFFFFF0u, 0x20, TAG_RANGE_READ, kReadOverrun112},
        {0, 1, 1, 0, 0, 0x80000000u, 1, TAG_RANGE_READ, kReadOverrun112},
    };
    for (const auto& c : cases) {
        // A new shell for each row, so messageBoxes holds just what this call showed.
        RecordingShell shell;
        auto node = MakeController(c.address);
        node->m_config.m_nControllerType = c.controllerType;
        node->m_config.m_nTagType = c.tagType;
        node->m_config.m_nOptions1 = c.options1;
        node->m_config.m_nOptions2 = c.options2;
        // For the row that starts at 0xFFFFFFF0, adding 0x20 in 32 bits would give 0x10, which is
        // below 112, so the refusal depends on a comparison that does not wrap.
        const bool allowed = node->CheckTagRange(c.start, c.length, c.operation);
        SCOPED_TRACE(testing::Message() << "tag type " << int(c.tagType) << " start " << c.start << " length "
                                        << c.length << " operation " << int(c.operation));
        if (c.message) {
            EXPECT_FALSE(allowed);
            ASSERT_EQ(shell.messageBoxes.size(), 1u);
            EXPECT_EQ(shell.messageBoxes[0], c.message);
        } else {
            EXPECT_TRUE(allowed);
            EXPECT_TRUE(shell.messageBoxes.empty());
        }
    }
}

TEST(NodeTest, NamesAreKeptUnderTheMfrId) {
    RecordingShell shell;
    auto node = MakeController();
    // With no MFR ID and nothing stored, the name falls back to a fixed text; a macro without a
    // stored name gives an empty text instead.
    EXPECT_EQ(node->LoadName(), "No Controller Name");

    node->m_strMfrId = "A1B2";
    node->SaveName("Dock 4");
    EXPECT_EQ(shell.settings["NAMEA1B2"], "Dock 4");
    EXPECT_EQ(node->LoadName(), "Dock 4");

    node->SaveMacroName(3, "Sort");
    // The macro number leads the key, so the macros of one controller stay apart.
    EXPECT_EQ(shell.settings["3MACROA1B2"], "Sort");
    node->m_aMacroLength[3] = 10;
    EXPECT_EQ(node->LoadMacroName(3), "Sort");
    node->m_aMacroLength[4] = 10;
    EXPECT_EQ(node->LoadMacroName(4), "");
}

TEST(NodeTest, LoadMacroNameOfAnEmptyMacroIsEmpty) {
    RecordingShell shell;
    auto node = MakeController();
    node->m_strMfrId = "X9";
    // The name is put straight into the settings, so the empty answer that follows comes from the
    // zero length and not from a missing name.
    shell.settings["2MACROX9"] = "Stored";
    EXPECT_EQ(node->LoadMacroName(2), "");
    node->m_aMacroLength[2] = 1;
    EXPECT_EQ(node->LoadMacroName(2), "Stored");
}

// Gives each test a node with an empty tag list. The IDs are 8 bytes long and differ just in the
// last one, so byte 7 of an entry tells which ID it holds.
class NodeTagListTest : public testing::Test {
protected:
    static std::array<u8, 8> Id(u8 n) { return {0xE0, 0x04, 0, 0, 0, 0, 0, n}; }
    u8 Add(u8 n) {
        auto id = Id(n);
        return node->AddTagId(8, id.data());
    }
    void Remove(u8 n) {
        auto id = Id(n);
        node->RemoveTagId(8, id.data());
    }

    std::unique_ptr<CNode> node = MakeController();
};

// AddTagId returns the index of the entry, whether found or new, so adding 2 again gives 1 and the
// count stays 3.
TEST_F(NodeTagListTest, AddFindsOrAppends) {
    EXPECT_EQ(Add(1), 0);
    EXPECT_EQ(Add(2), 1);
    EXPECT_EQ(Add(3), 2);
    EXPECT_EQ(Add(2), 1);
    EXPECT_EQ(node->m_multitag.m_nCount, 3);
    EXPECT_EQ(node->m_multitag.m_aTagId[2][7], 3);
}

TEST_F(NodeTagListTest, RemoveMovesEntriesAndTextsDown) {
    for (u8 n = 1; n <= 4; ++n) {
        const u8 index = Add(n);
        node->m_multitag.m_aReadResult[index] = FormatText("read %d", n);
        node->m_multitag.m_aWriteResult[index] = FormatText("write %d", n);
    }
    // ID 2 at index 1 goes, 3 and 4 move to indexes 1 and 2, and index 3 loses its texts, or the
    // next tag added there would show them.
    Remove(2);
    ASSERT_EQ(node->m_multitag.m_nCount, 3);
    EXPECT_EQ(node->m_multitag.m_aTagId[1][7], 3);
    EXPECT_EQ(node->m_multitag.m_aTagId[2][7], 4);
    EXPECT_EQ(node->m_multitag.m_aReadResult[1], "read 3");
    EXPECT_EQ(node->m_multitag.m_aWriteResult[2], "write 4");
    EXPECT_TRUE(node->m_multitag.m_aReadResult[3].IsEmpty());
    EXPECT_TRUE(node->m_multitag.m_aWriteResult[3].IsEmpty());
    EXPECT_EQ(Add(3), 1);

    Remove(9);
    EXPECT_EQ(node->m_multitag.m_nCount, 3);
    EXPECT_EQ(node->m_multitag.m_aReadResult[0], "read 1");

    // The last entry has nothing behind it to move down, yet its texts still have to be cleared.
    Remove(4);
    EXPECT_EQ(node->m_multitag.m_nCount, 2);
    EXPECT_TRUE(node->m_multitag.m_aReadResult[2].IsEmpty());
}

TEST_F(NodeTagListTest, RemoveMovesTheWholeEntryDown) {
    // Entries of 12 bytes, as Tag Inventory lists them, removed by an 8-byte ID.
    for (u8 n = 1; n <= 3; ++n) {
        const u8 index = Add(n);
        // Add passes just 8 bytes, so the rest are filled in here with values that name the ID: n
        // * 16 + i gives 40 for ID 2 at byte 8. Moving 8 bytes alone would leave the 24 of ID 1
        // there.
        for (int i = 8; i < kTagIdMaxLength; ++i)
            node->m_multitag.m_aTagId[index][i] = u8(n * 16 + i);
    }
    Remove(1);
    ASSERT_EQ(node->m_multitag.m_nCount, 2);
    for (int entry = 0; entry < 2; ++entry) {
        const u8 n = u8(entry + 2);
        EXPECT_EQ(node->m_multitag.m_aTagId[entry][7], n);
        for (int i = 8; i < kTagIdMaxLength; ++i)
            EXPECT_EQ(node->m_multitag.m_aTagId[entry][i], u8(n * 16 + i)) << entry << " " << i;
    }
}

TEST_F(NodeTagListTest, FullListMakesNoNewEntry) {
    for (int n = 0; n < kMultitagEntries; ++n)
        ASSERT_EQ(Add(u8(n)), n);
    // 200 must not be among the IDs added above, so this test needs kMultitagEntries to be at most
    // 200; finding 57 below needs it to be above 57.
    EXPECT_EQ(Add(200), CNode::kNoTagEntry);
    EXPECT_EQ(node->m_multitag.m_nCount, kMultitagEntries);
    EXPECT_EQ(Add(57), 57);
    Remove(0);
    // Removing ID 0 moved the others down and left one free entry at the end.
    EXPECT_EQ(Add(200), kMultitagEntries - 1);
}

TEST_F(NodeTagListTest, OverlongIdLengthStaysInsideTheEntry) {
    u8 id[255] = {};
    for (int i = 0; i < 255; ++i)
        id[i] = u8(i + 1);
    EXPECT_EQ(node->AddTagId(255, id), 0);
    // The bytes count up from 1, so the last byte kept equals kTagIdMaxLength, and a longer copy
    // would show as a non-zero byte in entry 1.
    EXPECT_EQ(node->m_multitag.m_aTagId[0][kTagIdMaxLength - 1], kTagIdMaxLength);
    EXPECT_EQ(node->m_multitag.m_aTagId[1][0], 0);
    // The search has to cut the length in the same way, or the same ID would be added a second
    // time.
    EXPECT_EQ(node->AddTagId(255, id), 0);
    node->RemoveTagId(255, id);
    EXPECT_EQ(node->m_multitag.m_nCount, 0);
}

TEST(NodeTest, ControllerTypeAndInterfaceNames) {
    EXPECT_STREQ(GetControllerTypeName(0), "Unknown Controller");
    EXPECT_STREQ(GetControllerTypeName(11), "Vexa S-4X");
    EXPECT_STREQ(GetControllerTypeName(14), "Vexa R-55-PB");
    EXPECT_STREQ(GetControllerTypeName(kTagTypeNameBase + 1), "Vexa T-5XX-R");
    EXPECT_STREQ(GetControllerTypeName(31), "Quadrel");
    EXPECT_STREQ(GetControllerTypeName(32), "Unknown Controller");
    EXPECT_STREQ(GetControllerTypeName(255), "Unknown Controller");
    EXPECT_STREQ(GetControllerTypeName(-1), "Unknown Controller");
    // The two top bits choose the name: 0x3F has neither set although its other six are, 0x44
    // gives 1, 0x80 gives 2 and 0xC4 gives 3.
    EXPECT_STREQ(GetHostInterfaceName(0x3F), "RS422");
    EXPECT_STREQ(GetHostInterfaceName(0x44), "RS232/USB");
    EXPECT_STREQ(GetHostInterfaceName(0x80), "RS485");
    EXPECT_STREQ(GetHostInterfaceName(0xC4), "DeviceNet/Ethernet");
}

TEST(NodeTest, GetInfoText) {
    auto node = MakeController();
    node->m_config.m_nControllerType = 3;
    node->m_strSoftwareVersion = "2.1.0";
    node->m_strEthernetModule = "QTM-A001";
    node->m_strLoaderVersion = "1.4";
    node->m_strFirmwareCrc = "BEEF";
    node->m_strMfrId = "0042";
    EXPECT_EQ(node->GetInfoText(), "Controller Type:\tVexa R-21\n"
                                   "S/W Version:\t2.1.0 QTM-A001\n"
                                   "Loader Version:\t1.4\n"
                                   "Firmware CRC:\tBEEF\n"
                                   "MFR ID#:\t0042\n"
                                   "\n");
}

TEST(NodeTest, GetInfoTextShowsTheLoaderByTypeAndVersion) {
    struct Case {
        u8 type;
        const char* version;
        u8 major;
        u8 minor;
        const char* ethernetModule;
        bool showsLoader;
    };
    // Type 2 shows the loader at 3.0 but not at 2.9, and type 4 at 0.0 but not at 0.1. Type 12
    // shows it with module Compatible3, type 14 does not with QTM-A001, and types 0 and 9 show it
    // at the low versions given.
    const Case cases[] = {
        {0, "", 2, 1, "", true},
        {9, "1.0.0", 1, 0, "", true},
        {2, "2.9.9", 2, 9, "", false},
        {2, "3.0.0.1", 3, 0, "", true},
        {4, "0.0", 0, 0, "", true},
        {4, "0.1", 0, 1, "", false},
        {12, "2.0.0", 2, 0, "Compatible3", true},
        {14, "2.0.0", 2, 0, "QTM-A001", false},
        {5, "3.3.0", 0, 0, "Compatible3", false},
        {10, "3.3.0", 3, 3, "", false},
        {200, "3.3.0", 3, 3, "", false},
    };
    for (const auto& c : cases) {
        auto node = MakeController();
        node->m_config.m_nControllerType = c.type;
        // The version goes in twice, as text and as two numbers. Neither is derived from the
        // other, so a new row has to give both.
        node->m_strSoftwareVersion = c.version;
        node->m_config.m_aVersion[0] = c.major;
        node->m_config.m_aVersion[1] = c.minor;
        node->m_strEthernetModule = c.ethernetModule;
        node->m_strLoaderVersion = "L9";
        const CString text = node->GetInfoText();
        EXPECT_EQ(text.Find("Loader Version:\tL9\n") >= 0, c.showsLoader)
            << "type " << int(c.type) << " version " << c.version;
    }
}

} // namespace
