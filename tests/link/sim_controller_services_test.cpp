// The simulated controller's services, without a line: the exact replies and the state they leave,
// written down independently of the program's builders.
#include "tests/support/frames.h"
#include "tests/support/sim_controller.h"

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<u8>;

// Report options 0x7F, operations 0x0F, no filters: data 4 bytes from 8, lock status of blocks 0
// to 2, write AFI 0x3A, lock blocks 1 and 2; anticollision 0, timeout 1000.
const Bytes kEveryField = {0x00, 0x7F, 0x00, 0x0F, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00,
                           0x00, 0x03, 0x3A, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0xE8};

// Runs the command with every field present and checks that the record shows the tag as the
// operations left it. The record holds the two option bytes, the ID, data bytes 8 to 11, and then
// the lock status 0, 1, 1: blocks 1 and 2 already count as locked. The AFI is likewise the newly
// written 0x3A.
TEST(SimControllerServicesTest, ExtendedContinuousReadReportsTheTagAfterItsOperations) {
    SimControllerBrain brain;
    brain.state.tags[0].dsfid = 0x11;
    EXPECT_EQ(brain.Answer(ZelFrameOf(0x9F, kEveryField)), ZelFrameOf(0x9F));
    EXPECT_FALSE(brain.streamPending); // no records were asked for
    EXPECT_EQ(brain.state.extendedCr.writeAfi, 0x3A);
    EXPECT_EQ(brain.state.extendedCr.timeout, 1000);

    EXPECT_EQ(brain.ExtendedCrRecord(), ZelFrameOf(0x9F, Concat({{0x7F, 0x0F},
                                                                 brain.state.tags[0].id,
                                                                 {0x00, 0x04, 0x08, 0x09, 0x0A, 0x0B},
                                                                 {0x00, 0x03, 0x00, 0x01, 0x01},
                                                                 {0x3A, 0x00, 0x11},
                                                                 {63, 3}})));
    const SimTag& tag = brain.state.tags[0];
    EXPECT_EQ(tag.afi, 0x3A);
    EXPECT_EQ(tag.eas, 0); // set, then cleared
    EXPECT_EQ(tag.lockedBlocks[1], 1);
    EXPECT_EQ(tag.lockedBlocks[3], 0);

    // With a record count set, the same command leaves a stream pending as well as being answered.
    brain.state.extendedCrRecords = 5;
    brain.Answer(ZelFrameOf(0x9F, kEveryField));
    EXPECT_TRUE(brain.streamPending);
}

TEST(SimControllerServicesTest, ExtendedContinuousReadFiltersAndIdLength) {
    SimControllerBrain brain;
    // Report only AFI 0x22 tags; operate (set EAS) only on DSFID 5 tags; report ID and EAS.
    const Bytes command = {0x02, 0x11, 0x08, 0x01, 0x22, 0x05, 0x01, 0x00, 0x64};
    // Accepting the command does not depend on the filters. They act when a record is made, and
    // until a tag has AFI 0x22 there is none.
    EXPECT_EQ(brain.Answer(ZelFrameOf(0x9F, command)), ZelFrameOf(0x9F));
    EXPECT_EQ(brain.ExtendedCrRecord(), std::nullopt);

    brain.state.tags[0].afi = 0x22;
    EXPECT_EQ(brain.ExtendedCrRecord(),
              ZelFrameOf(0x9F, Concat({{0x11, 0x00}, brain.state.tags[0].id, {0x00}})));
    // The AFI filter decides whether a tag is reported, the DSFID filter whether it is operated
    // on. Before this line the record showed operations 0x00 and EAS 0; now it shows 0x01 and 1.
    brain.state.tags[0].dsfid = 5;
    brain.state.config[SimConfig::kOptions2] = 0x01; // reduced UIDs: 4 ID bytes
    EXPECT_EQ(brain.ExtendedCrRecord(), ZelFrameOf(0x9F, {0x11, 0x01, 0xE0, 0x04, 0x01, 0x00, 0x01}));

    brain.state.tagInField = -1;
    EXPECT_EQ(brain.ExtendedCrRecord(), std::nullopt);
    // The option and operation bits call for filter values, but the command ends before them, so
    // it gets the syntax error 0x21.
    EXPECT_EQ(brain.Answer(ZelFrameOf(0x9F, {0x02, 0x11, 0x08, 0x01})), ZelFrameOf(0xFF, {0x21}));
}

TEST(SimControllerServicesTest, CountersCountInTagMemory) {
    SimControllerBrain brain;
    // 00 00, address, byte count, timeout, ID flag, ID, step.
    auto counter = [](u8 opcode, u16 address, const Bytes& step, const Bytes& id = {}) {
        Bytes data{0x00, 0x00, u8(address >> 8),      u8(address), u8(step.size()),
                   0x03, 0xE8, u8(id.empty() ? 0 : 1)};
        // The ID field is sent even when the flag is 0, as eight zero bytes, so the step starts at
        // the same offset in both forms.
        Bytes idBytes = id.empty() ? Bytes(8, 0) : id;
        return ZelFrameOf(opcode, Concat({data, idBytes, step}));
    };
    // Memory of tag 0 counts 0, 1, 2, ...: bytes 0x10 0x11 are the counter 0x1011.
    EXPECT_EQ(brain.Answer(counter(0xD0, 0x10, {0x00, 0x05})), ZelFrameOf(0xD0, {0x10, 0x16}));
    // The previous command left 0x1016 in memory; taking away 0x1017 gives 0xFFFF in 16 bits.
    EXPECT_EQ(brain.Answer(counter(0xD1, 0x10, {0x10, 0x17})), ZelFrameOf(0xD1, {0xFF, 0xFF})); // wraps
    EXPECT_EQ(brain.state.tags[0].memory[0x10], 0xFF);
    // The ID picks tag 1, whose first four bytes are zero, so the result is 0x00000100. Tag 0
    // holds 00 01 02 03 there and would have given 00 01 03 03.
    EXPECT_EQ(brain.Answer(counter(0xD0, 0x00, {0x00, 0x00, 0x01, 0x00}, brain.state.tags[1].id)),
              ZelFrameOf(0xD0, {0x00, 0x00, 0x01, 0x00}));
    // The refusals: two bytes from 0xFF would run past the 256 bytes of tag memory, a counter of
    // five bytes is too wide, and no tag has the ID of 0x77 bytes.
    EXPECT_EQ(brain.Answer(counter(0xD0, 0xFF, {0x01, 0x01})), ZelFrameOf(0xFF, {0x69}));
    EXPECT_EQ(brain.Answer(counter(0xD0, 0x00, Bytes(5, 1))), ZelFrameOf(0xFF, {0x72}));
    EXPECT_EQ(brain.Answer(counter(0xD0, 0x00, {0x01}, Bytes(8, 0x77))), ZelFrameOf(0xFF, {0x07}));
}

// Read Flash reports the loader's flash: what a download wrote, erased flash elsewhere.
TEST(SimControllerServicesTest, ReadFlashShowsTheLoadersFlash) {
    SimControllerBrain brain;
    // No download runs here, so the flash is given its size and its erased value of 0xFF by hand
    // before bytes 4 and 5 are set. The read starts at 4 and takes 3 bytes, the last one still
    // erased.
    brain.state.download.flash.assign(SimDownload::kFlashSize, 0xFF);
    brain.state.download.flash[4] = 0xAA;
    brain.state.download.flash[5] = 0xBB;
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xA6, {0x00, 0x04, 0x00, 0x03})), ZelFrameOf(0xA6, {0xAA, 0xBB, 0xFF}));
}

TEST(SimControllerServicesTest, KeysAddressAndSettingsAreKept) {
    SimControllerBrain brain;
    const Bytes keys = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Stores two six-byte keys in one command, the first half for 0x60 and the second for 0x61.
    // The checks after it pass with the right half, then fail with 0x6E for one wrong last byte
    // and for a correct key under 0x05, where nothing was stored.
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xA4, Concat({{0x04, 0x03, 0xE8, 0x60, 0x61}, keys}))),
              ZelFrameOf(0xA4));
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xA5, {0x04, 0x03, 0xE8, 0x61, 7, 8, 9, 10, 11, 12})),
              ZelFrameOf(0xA5));
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xA5, {0x04, 0x03, 0xE8, 0x60, 1, 2, 3, 4, 5, 7})),
              ZelFrameOf(0xFF, {0x6E}));
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xA5, {0x05, 0x03, 0xE8, 0x60, 1, 2, 3, 4, 5, 6})),
              ZelFrameOf(0xFF, {0x6E}));

    EXPECT_EQ(brain.Answer(ZelFrameOf(0xA7, {10, 1, 2, 3, 255, 255, 255, 0})), ZelFrameOf(0xA7));
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xA8, {0x01})), ZelFrameOf(0xA8, {10, 1, 2, 3, 255, 255, 255, 0}));
    // Eight bytes are set, but the query returns the first three.
    EXPECT_EQ(brain.Answer(ZelFrameOf(0x76, {0x00, 0x3C, 0x01, 0, 0, 0, 0, 0})), ZelFrameOf(0x76));
    EXPECT_EQ(brain.Answer(ZelFrameOf(0x78)), ZelFrameOf(0x78, {0x00, 0x3C, 0x01}));

    // A copy, so the change on the next line does not reach it. 0xDC saves the changed registers,
    // while 0xDD brings back the defaults and not the saved image, which holds 0x42 at 0x20.
    const auto defaults = brain.state.registers;
    brain.state.registers[0x20] = 0x42;
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xDC)), ZelFrameOf(0xDC));
    EXPECT_EQ(brain.state.savedRegisters[0x20], 0x42);
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xDD)), ZelFrameOf(0xDD));
    EXPECT_EQ(brain.state.registers, defaults);
    EXPECT_EQ(brain.Answer(ZelFrameOf(0xF3)), ZelFrameOf(0xF3));
}

} // namespace
