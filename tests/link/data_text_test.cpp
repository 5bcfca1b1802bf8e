// The one parser of the data texts that users type: "Hex (with Spaces)", ASCII and one-byte fields.
#include "link/data_text.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// One text for the parser, its capacity and the expected outcome. Accepted rows fill bytes and
// refused rows fill token; the test reads just the half that fits error.
struct HexCase {
    const char* name;
    const char* text;
    u32 capacity;
    DataTextError error;
    std::vector<u8> bytes; // expected when accepted
    const char* token;     // the refused token
};

// A wrong digit counts before the length: 0x1F has four characters yet is expected as NotHex,
// while 1A3, all hex digits, is TokenTooLong.
const HexCase kHexCases[] = {
    {"mixed separators", "01 2, A\tFF", 8, DataTextError::None, {0x01, 0x02, 0x0A, 0xFF}, ""},
    {"line breaks and runs of blanks", "  aa\r\nbB\n\n  c  ", 8, DataTextError::None, {0xAA, 0xBB, 0x0C}, ""},
    {"empty", "", 8, DataTextError::None, {}, ""},
    {"only separators", " , \t", 8, DataTextError::None, {}, ""},
    {"exactly the capacity", "1 2 3", 3, DataTextError::None, {1, 2, 3}, ""},
    {"one byte past the capacity", "1 2 3 4", 3, DataTextError::TooManyBytes, {}, "4"},
    {"three digits are no byte", "01 1A3", 8, DataTextError::TokenTooLong, {}, "1A3"},
    {"a letter that is no digit", "01 G1", 8, DataTextError::NotHex, {}, "G1"},
    {"a prefix is no digit", "0x1F", 8, DataTextError::NotHex, {}, "0x1F"},
    {"a sign is no digit", "-1", 8, DataTextError::NotHex, {}, "-1"},
};

class HexParse : public testing::TestWithParam<HexCase> {};

TEST_P(HexParse, AcceptsBytesAndRefusesWithoutWriting) {
    const HexCase& c = GetParam();
    std::array<u8, 16> out;
    // The 0xEE fill makes a stray write visible. The buffer holds 16 bytes and the largest
    // capacity in the table is 8, so out[parse.count] stays inside it even when a row fills its
    // capacity.
    out.fill(0xEE);
    const DataTextParse parse = ParseHexBytes(c.text, out.data(), c.capacity);
    EXPECT_EQ(parse.error, c.error);
    if (c.error == DataTextError::None) {
        ASSERT_EQ(parse.count, c.bytes.size());
        EXPECT_EQ(std::vector<u8>(out.begin(), out.begin() + long(parse.count)), c.bytes);
        EXPECT_EQ(out[parse.count], 0xEE); // nothing past the parsed bytes
    } else {
        EXPECT_EQ(parse.count, 0u);
        EXPECT_EQ(parse.token, CString(c.token));
        for (u8 byte : out)
            EXPECT_EQ(byte, 0xEE); // a refused text changes nothing
    }
}

INSTANTIATE_TEST_SUITE_P(DataText, HexParse, testing::ValuesIn(kHexCases),
                         [](const testing::TestParamInfo<HexCase>& info) {
                             // gtest allows just letters, digits and underscores in a parameter
                             // name, so the blanks become underscores. Names must still differ
                             // from each other after this replacement.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST(DataText, AsciiTakesEachCharacterUpToTheCapacity) {
    std::array<u8, 4> out{};
    DataTextParse parse = ParseAsciiBytes("AB", out.data(), 4);
    EXPECT_TRUE(parse.Ok());
    EXPECT_EQ(parse.count, 2u);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(out[1], 'B');

    parse = ParseAsciiBytes("ABCDE", out.data(), 4);
    EXPECT_EQ(parse.error, DataTextError::TooManyBytes);
    // Still zero from the initialiser: had the refused text been copied up to the capacity, C
    // would stand here.
    EXPECT_EQ(out[2], 0);
}

TEST(DataText, OneByteFieldTakesItsFirstToken) {
    u8 value = 0x55;
    EXPECT_TRUE(ParseHexByte("7", value).Ok());
    EXPECT_EQ(value, 0x07);
    // The leading blank is skipped, and the second token, 12, is not an error.
    EXPECT_TRUE(ParseHexByte(" fe 12", value).Ok());
    EXPECT_EQ(value, 0xFE);
    // An empty text leaves the value; a bad token is refused and leaves it too.
    DataTextParse parse = ParseHexByte("", value);
    EXPECT_TRUE(parse.Ok());
    // Ok with a count of 0 is what tells an empty field from a parsed byte.
    EXPECT_EQ(parse.count, 0u);
    EXPECT_EQ(value, 0xFE);
    parse = ParseHexByte("FFF", value);
    EXPECT_EQ(parse.error, DataTextError::TokenTooLong);
    EXPECT_EQ(value, 0xFE);
}

TEST(DataText, BothNotationsShowTheBytes) {
    const u8 bytes[] = {0x01, 0x41, 0x00, 0xFF};
    EXPECT_EQ(FormatDataBytes(bytes, 4, true), CString("01 41 00 FF "));
    // The literal is split because a hex escape takes in all hex digits that follow: "\x01A" would
    // be one character, 0x1A.
    EXPECT_EQ(FormatDataBytes(bytes, 2, false), CString("\x01"
                                                        "A"));
    EXPECT_EQ(FormatDataBytes(bytes, 3, false), CString("\x01"
                                                        "A")); // a zero byte adds nothing
}

} // namespace
