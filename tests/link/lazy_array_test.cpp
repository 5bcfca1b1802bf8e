/*
 * Checks that an array which makes its storage late behaves like a plain zeroed one: elements not
 * yet written read as empty, and copies share nothing.
 */
#include "link/lazy_array.h"
#include "platform/cstring.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

using Rows = LazyArray<u8[4], 3>;
using Texts = LazyArray<CString, 3>;

TEST(LazyArray, UnwrittenElementsReadAsValueInitialised) {
    const Rows rows;
    const Texts texts;
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_TRUE(std::all_of(std::begin(rows[i]), std::end(rows[i]), [](u8 b) { return b == 0; }));
        EXPECT_TRUE(texts[i].IsEmpty());
    }
    static_assert(sizeof(Rows{}[0]) == 4, "a row keeps its size");
}

TEST(LazyArray, FirstWriteMakesZeroedStorageAndCopiesAreDeep) {
    Rows rows;
    rows[1][2] = 0x5A;
    EXPECT_EQ(rows[0][0], 0);
    EXPECT_EQ(rows[2][3], 0);

    Rows copy = rows;
    copy[1][2] = 0x11;
    EXPECT_EQ(rows[1][2], 0x5A) << "a copy has storage of its own";

    Texts texts;
    texts[0] = "read";
    // Assigns into an existing array, where the rows above were copied by construction.
    Texts textCopy;
    textCopy = texts;
    texts[0] = "changed";
    EXPECT_EQ(textCopy[0], "read");

    textCopy = Texts(); // assigning an unwritten array forgets what was written
    // The cast makes the check read through the const access, as the first test does.
    EXPECT_TRUE(static_cast<const Texts&>(textCopy)[0].IsEmpty());
}

} // namespace
